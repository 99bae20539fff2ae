/*
 * Marks notifications as read in the app database, one by its id or all of the current business,
 * by running the DAO call inside db->run() and waiting for it.
 */
#include "features/notifications/data/notification_actions.h"

#include "core/database/app_database.h"
#include "core/database/daos/notification_log_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"

namespace kivora {

QCoro::Task<void> markNotificationRead(ProviderContainer& container, QString id)
{
    AppDatabase* db = container.read(appDatabaseProvider);
    const NotificationLogDao* dao = &db->notificationLogDao();
    co_await db->run([dao, id](Connection& c) { dao->markAsRead(c, id); });
}

QCoro::Task<void> markAllNotificationsRead(ProviderContainer& container)
{
    // A missing value counts as an empty id, and without a business nothing is written.
    const QString businessId = container.read(currentBusinessIdProvider).valueOr(QString());
    if (businessId.isEmpty())
        co_return;
    AppDatabase* db = container.read(appDatabaseProvider);
    const NotificationLogDao* dao = &db->notificationLogDao();
    co_await db->run([dao, businessId](Connection& c) { dao->markAllAsRead(c, businessId); });
}

} // namespace kivora
