#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace kivora {

class ProviderContainer;

// Marks one notice read. Throws when the database refuses, so a caller opens nothing then.
QCoro::Task<void> markNotificationRead(ProviderContainer& container, QString id);
// Marks every notice of the current business read; nothing while no business is known.
QCoro::Task<void> markAllNotificationsRead(ProviderContainer& container);

} // namespace kivora
