/*
 * Covers the two halves of leaving an account: flush runs one sync and counts what is left in the
 * outbox, and signOut clears the cached role, lets the caller navigate and ends the cloud session.
 * Neither calls the other, so the caller runs flush first and decides what a count above zero
 * means.
 */
#include "features/settings/data/switch_account_flow.h"

#include "core/database/app_database.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_exception.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/role_cache_service.h"
#include "core/state/provider_container.h"
#include "core/sync/outbox_status.h"
#include "core/sync/sync_providers.h"
#include "core/sync/sync_service.h"

#include <QLoggingCategory>
#include <QPointer>

namespace kivora {

namespace {
Q_LOGGING_CATEGORY(lcSwitch, "kivora.settings.switch")

QString codeOf(const std::exception& e)
{
    if (const auto* cloud = dynamic_cast<const CloudException*>(&e))
        return cloud->code();
    return QStringLiteral("error");
}
} // namespace

QCoro::Task<qint64> SwitchAccountFlow::flush() const
{
    const std::shared_ptr<SyncService> engine = container_.read(syncServiceProvider);
    AppDatabase* db = container_.read(appDatabaseProvider);
    // Without an engine nothing is pushed, but the rows are still counted.
    if (engine)
        co_await engine->syncNow();
    if (!db)
        co_return 0;
    const qint64 left = co_await db->run([](Connection& c) {
        // Rows of the three statuses are added up: 2 pending, 1 processing and 1 conflicting give
        // 4.
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status IN (?, ?, ?)"),
                    { outboxStatusText(OutboxStatus::Pending),
                        outboxStatusText(OutboxStatus::Processing),
                        outboxStatusText(OutboxStatus::Conflict) })
            .toInt();
    });
    co_return left;
}

QCoro::Task<bool> SwitchAccountFlow::signOut(std::function<void()> leave) const
{
    const RoleCacheService cache = container_.read(roleCacheServiceProvider);
    const QPointer<CloudAuth> auth = container_.read(cloudAuthProvider);
    try {
        co_await cache.clear();
    } catch (const std::exception& e) {
        // The cache is keyed by uid, so the next account never reads this one's.
        qCWarning(lcSwitch, "The role cache could not be cleared (%s).", qPrintable(codeOf(e)));
    }
    // Runs even when there is no auth object or the sign-out fails later, so a false result does
    // not mean the page stayed where it was.
    if (leave)
        leave();
    if (!auth)
        co_return false;
    try {
        co_await auth->signOut();
    } catch (const std::exception& e) {
        qCWarning(lcSwitch, "Signing out failed (%s).", qPrintable(codeOf(e)));
        co_return false;
    }
    co_return true;
}

} // namespace kivora
