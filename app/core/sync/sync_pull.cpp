#include "core/sync/sync_pull.h"

#include "core/data/preferences_store.h"
#include "core/database/app_database.h"
#include "core/database/daos/settings_dao.h"
#include "core/platform/cloud_exception.h"

#include <exception>

namespace kivora {

SyncPull::SyncPull(AppDatabase& db, CloudDocuments cloud, PreferencesStore& preferences,
    const EngineQueue& queue, EntitySyncList kinds, SyncPullOptions options, MicrosClock clock)
    : db_(db)
    , cloud_(std::move(cloud))
    , preferences_(preferences)
    , queue_(queue)
    , kinds_(std::move(kinds))
    , options_(std::move(options))
    , clock_(std::move(clock))
{
}

QString SyncPull::sinceKey(const QString& kind, const QString& businessId)
{
    return QStringLiteral("sync_pull_since_") + kind + QLatin1Char('_') + businessId;
}

QString SyncPull::scopeKey(const QString& kind, const QString& businessId)
{
    return QStringLiteral("sync_") + kind + QStringLiteral("_scope_") + businessId;
}

QString SyncPull::inventoryScopeKey(const QString& businessId)
{
    return scopeKey(QStringLiteral("inventory"), businessId);
}

QCoro::Task<void> SyncPull::run()
{
    pulled_ = 0;
    std::vector<Kind> kinds;
    for (const auto& sync : kinds_) {
        for (PullKind& pull : sync->pullKinds(options_.scope)) {
            kinds.push_back({ std::move(pull), sync });
        }
    }

    // Every kind starts at once; they interleave at their waits.
    std::vector<QCoro::Task<std::optional<qint64>>> running;
    running.reserve(kinds.size());
    for (const Kind& kind : kinds) {
        running.push_back(guarded(kind));
    }
    std::exception_ptr firstError;
    bool skipped = false;
    qint64 newest = 0;
    for (auto& task : running) {
        try {
            const std::optional<qint64> result = co_await task;
            if (!result) {
                skipped = true;
            } else {
                newest = std::max(newest, *result);
            }
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
    if (!skipped && newest > 0) {
        const SettingsDao* settings = &db_.settingsDao();
        auto store = [settings, newest](Connection& c) {
            const auto row = settings->getUserSettings(c);
            if (!row || row->lastSyncAt.value_or(0) < newest) {
                settings->updateLastSyncAt(c, newest);
            }
        };
        co_await db_.run(std::move(store));
    }
}

QCoro::Task<std::optional<qint64>> SyncPull::guarded(const Kind& kind)
{
    // The kind is copied in: the caller's list may not outlive the first wait.
    const Kind k = kind;
    try {
        co_return co_await pullKind(k);
    } catch (const CloudException& e) {
        if (e.code() == QLatin1String("permission-denied")) {
            co_return 0;
        }
        throw;
    }
}

QCoro::Task<qint64> SyncPull::sinceFor(const Kind& kind, bool restart)
{
    const QString key = sinceKey(kind.pull.name, options_.businessId);
    std::optional<qint64> stored;
    try {
        stored = preferences_.getInt(key);
    } catch (const std::exception&) {
        stored.reset();
    }
    if (!stored || restart) {
        co_return 0;
    }
    // A mark without rows of the business (a wiped or new database) is not trusted.
    const QString table = kind.pull.table;
    const QString businessId = options_.businessId;
    auto hasRows = [table, businessId](Connection& c) {
        return !c.scalar(QStringLiteral("SELECT 1 FROM \"") + table
                       + QStringLiteral("\" WHERE business_id = ? LIMIT 1"),
                    { businessId })
                    .isNull();
    };
    const bool trusted = co_await db_.run(std::move(hasRows));
    co_return trusted ? *stored : 0;
}

QCoro::Task<std::optional<qint64>> SyncPull::pullKind(const Kind& kind)
{
    bool restart = false;
    const std::optional<QString> scopeText = kind.sync->pullScopeMark(kind.pull, options_);
    const QString scopeMarkKey = scopeKey(kind.pull.name, options_.businessId);
    if (scopeText) {
        try {
            restart = preferences_.getString(scopeMarkKey) != scopeText;
        } catch (const std::exception&) {
            restart = false;
        }
    }
    const qint64 since = co_await sinceFor(kind, restart);
    std::vector<RemoteDocument> documents = co_await fetch(kind, since);
    pulled_ += static_cast<int>(documents.size());
    qint64 newest = 0;
    for (const RemoteDocument& d : documents) {
        newest = std::max(newest, remote::timestampMs(d.data.value(QStringLiteral("updatedAt"))));
    }
    co_await write(kind, std::move(documents));
    const QString key = sinceKey(kind.pull.name, options_.businessId);
    try {
        if (scopeText) {
            preferences_.setString(scopeMarkKey, *scopeText);
        }
        if (newest > since) {
            preferences_.setInt(key, newest);
        } else if (!preferences_.contains(key)) {
            preferences_.setInt(key, since);
        }
    } catch (const std::exception&) {
        // The next pull reads the same window again; rewriting unchanged rows is harmless.
    }
    co_return newest;
}

QCoro::Task<std::vector<RemoteDocument>> SyncPull::fetch(const Kind& kind, qint64 since)
{
    co_return co_await kind.sync->fetchSince(cloud_, options_, kind.pull, since);
}

QCoro::Task<void> SyncPull::write(const Kind& kind, std::vector<RemoteDocument> documents)
{
    if (documents.empty()) {
        co_return;
    }
    const QString businessId = options_.businessId;
    const qint64 now = microsToMillis(clock_());
    const EngineQueue* queue = &queue_;
    AppDatabase* db = &db_;
    auto work = [db, queue, kind, businessId, now, documents = std::move(documents)](
                    Connection& c) {
        const PulledRows rows { *db, *queue, businessId, now,
            queue->openRecords(c, kind.pull.entityType) };
        kind.sync->writePulled(c, rows, kind.pull, documents);
    };
    co_await db_.transaction(std::move(work));
}

} // namespace kivora
