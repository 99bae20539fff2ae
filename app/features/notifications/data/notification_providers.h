#pragma once

#include "core/database/tables/notification_log_table.h"
#include "core/state/providers.h"

#include <vector>

namespace kivora {

// The current business's unread notices; 0 without a business.
extern const StreamProvider<qint64> unreadNotificationCountProvider;
// The current business's notices, read and unread, newest first; empty without a business.
extern const StreamProvider<std::vector<NotificationLogTableData>> notificationLogListProvider;

} // namespace kivora
