/*
 * Streams the current business's notices and their unread count from the notice log. Both
 * providers watch the business id, so a switch of business builds them again on the new business's
 * query.
 */
#include "features/notifications/data/notification_providers.h"

#include "core/database/app_database.h"
#include "core/database/daos/notification_log_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"

namespace kivora {

const StreamProvider<qint64> unreadNotificationCountProvider(
    QStringLiteral("unreadNotificationCountProvider"), [](Ref ref, StreamSink<qint64> sink) {
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        if (businessId.isEmpty()) {
            // A value is sent even without a business, so watchers get a definite 0 instead of
            // waiting in the loading state.
            sink.add(0);
            return;
        }
        pipeWatch(ref.watch(appDatabaseProvider)->notificationLogDao().watchUnreadCount(businessId), sink);
    });

const StreamProvider<std::vector<NotificationLogTableData>> notificationLogListProvider(
    QStringLiteral("notificationLogListProvider"),
    [](Ref ref, StreamSink<std::vector<NotificationLogTableData>> sink) {
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        if (businessId.isEmpty()) {
            // The empty list is real data here, which lets a watcher tell "no notices" from "still
            // loading".
            sink.add({});
            return;
        }
        pipeWatch(ref.watch(appDatabaseProvider)->notificationLogDao().watchAll(businessId), sink);
    });

} // namespace kivora
