#pragma once

#include "core/services/notification_prefs.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace kivora {

class AppDatabase;

// The one writer of the notification switches in settings row 1.
class NotificationPrefsController {
public:
    using Change = std::function<NotificationPrefs(const NotificationPrefs&)>;
    // The signed-in uid and the current business id, empty when not known; read when a change
    // has to create row 1.
    using TextProvider = std::function<QString()>;

    NotificationPrefsController(
        AppDatabase& db, TextProvider currentUid, TextProvider currentBusinessId);

    // Reads row 1, applies `change` and writes the result, in one transaction so that two quick
    // changes never lose one. Database errors reach the caller.
    QCoro::Task<NotificationPrefs> update(Change change);

private:
    AppDatabase& db_;
    TextProvider currentUid_;
    TextProvider currentBusinessId_;
};

} // namespace kivora
