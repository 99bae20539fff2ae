/*
 * Brings the cloud's changed documents of each readable kind into the local database, resuming
 * each kind from a mark kept in preferences. A run first removes the rows of kinds outside the
 * member's scope, then starts the readable kinds together and awaits them all. Each kind goes
 * through choosing its start time, fetching, leaving out documents already applied, writing in one
 * transaction, and only then moving its marks. That order means a failure before the commit leaves
 * the marks alone, so the same documents are asked for again.
 */
#include "core/sync/sync_pull.h"

#include "core/data/preferences_store.h"
#include "core/database/app_database.h"
#include "core/database/daos/settings_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_timestamp.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

namespace kivora {

namespace {

// A document's exact update time as text: a timestamp to the nanosecond.
QString exactTime(const QVariant& updatedAt)
{
    // The nanoseconds are not zero-padded: 5 ns after second 17 gives "17.5", half a second gives
    // "17.500000000". The text serves to test for equality, not to sort or to do arithmetic.
    if (const auto t = CloudTimestamp::fromVariant(updatedAt)) {
        return QString::number(t->seconds()) + QLatin1Char('.') + QString::number(t->nanoseconds());
    }
    return QString::number(remote::timestampMs(updatedAt));
}

// The update time is part of the identity, so a document changed twice within one millisecond
// still counts as new the second time. The null character keeps id and time apart and is what
// writeSeen splits on.
QString pairOf(const RemoteDocument& d)
{
    return d.id + QChar(0) + exactTime(d.data.value(QStringLiteral("updatedAt")));
}

// Text that is not a JSON array gives an empty set, which costs no more than applying some
// documents again.
QSet<QString> readSeen(const std::optional<QString>& text)
{
    QSet<QString> seen;
    if (!text) {
        return seen;
    }
    for (const QJsonValue& v : QJsonDocument::fromJson(text->toUtf8()).array()) {
        const QJsonArray pair = v.toArray();
        seen.insert(pair.at(0).toString() + QChar(0) + pair.at(1).toString());
    }
    return seen;
}

QString writeSeen(const QSet<QString>& seen)
{
    QJsonArray list;
    for (const QString& pair : seen) {
        list.append(QJsonArray { pair.section(QChar(0), 0, 0), pair.section(QChar(0), 1) });
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace

// Database, preferences and queue are held by reference and must outlive a run; the other
// arguments are kept as members.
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

// For kind "inventory" and business "b1" the key is "sync_pull_since_inventory_b1". Stored marks
// are found by this exact text, so a changed format makes every kind start from 0.
QString SyncPull::sinceKey(const QString& kind, const QString& businessId)
{
    return QStringLiteral("sync_pull_since_") + kind + QLatin1Char('_') + businessId;
}

QString SyncPull::seenKey(const QString& kind, const QString& businessId)
{
    return sinceKey(kind, businessId) + QStringLiteral("_seen");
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
    std::vector<Kind> unreadable;
    // Kinds are compared by name within one entity sync: a name offered for the full scope but not
    // for the member's goes to the unreadable list.
    for (const auto& sync : kinds_) {
        QSet<QString> names;
        for (PullKind& pull : sync->pullKinds(options_.scope)) {
            names.insert(pull.name);
            kinds.push_back({ std::move(pull), sync });
        }
        for (PullKind& pull : sync->pullKinds(SyncPullScope::all())) {
            if (!names.contains(pull.name)) {
                unreadable.push_back({ std::move(pull), sync });
            }
        }
    }
    // What the member may no longer read goes before anything new comes in.
    for (const Kind& kind : unreadable) {
        co_await drop(kind);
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
    // Each task is awaited even after one has failed, because the tasks use this object's members
    // and must not outlive it. The error kept is the first in list order, not the first in time.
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
    // Results of 1000, 0 and 1500 store 1500 as the last sync time, unless the settings already
    // hold a later one. It is an update time from the cloud, not the device's clock.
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

QCoro::Task<void> SyncPull::drop(const Kind& kind)
{
    const Kind k = kind;
    const QString businessId = options_.businessId;
    const qint64 now = microsToMillis(clock_());
    const EngineQueue* queue = &queue_;
    AppDatabase* db = &db_;
    auto work = [db, queue, k, businessId, now](Connection& c) {
        const PulledRows rows { *db, *queue, businessId, now,
            queue->openRecords(c, k.pull.entityType) };
        return static_cast<int>(k.sync->dropUnreadable(c, rows, k.pull).size());
    };
    co_await db_.transaction(std::move(work));
    // Read again from the start should the right come back.
    try {
        // The marks go after the rows are committed; if the transaction throws, they stay and the
        // run ends before any kind is pulled.
        preferences_.remove(sinceKey(k.pull.name, businessId));
        preferences_.remove(seenKey(k.pull.name, businessId));
        preferences_.remove(scopeKey(k.pull.name, businessId));
    } catch (const std::exception&) {
        // A mark without rows of the business is not trusted anyway.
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
            // A refused kind does not fail the others. It has moved no mark, and 0 cannot raise
            // the run's newest time.
            co_return 0;
        }
        throw;
    }
}

// Gives the time to fetch from; 0 means the whole kind, used when the mark is absent or
// unreadable, a restart is asked for, or the table has no row of the business.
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
            // An absent scope mark also differs from the present text, so a narrowed kind without
            // one is read from the start.
            restart = preferences_.getString(scopeMarkKey) != scopeText;
        } catch (const std::exception&) {
            restart = false;
        }
    }
    const qint64 since = co_await sinceFor(kind, restart);
    const QString key = sinceKey(kind.pull.name, options_.businessId);
    const QString seenMark = seenKey(kind.pull.name, options_.businessId);
    QSet<QString> seen;
    if (since > 0) {
        try {
            seen = readSeen(preferences_.getString(seenMark));
        } catch (const std::exception&) {
            seen.clear(); // written again below: at worst the last millisecond is applied again
        }
    }
    const std::vector<RemoteDocument> fetched = co_await fetch(kind, since);
    std::vector<RemoteDocument> documents;
    qint64 newest = 0;
    for (const RemoteDocument& d : fetched) {
        newest = std::max(newest, remote::timestampMs(d.data.value(QStringLiteral("updatedAt"))));
        if (!seen.contains(pairOf(d))) {
            documents.push_back(d);
        }
    }
    // Counted before the write, so documents later held back are included. The kinds share this
    // total, hence the addition.
    pulled_ += static_cast<int>(documents.size());
    // The pairs of the new mark's last millisecond; the old ones still count while it stays.
    const qint64 mark = std::max(newest, since);
    // With since 1000, a newest time of 1000 or an empty answer keeps the old pairs and adds to
    // them; a newest of 1005 starts an empty set, since pairs from 1000 no longer matter.
    QSet<QString> lastMs = mark == since ? seen : QSet<QString>();
    QSet<QString> watched;
    for (const RemoteDocument& d : documents) {
        if (remote::timestampMs(d.data.value(QStringLiteral("updatedAt"))) == mark) {
            watched.insert(d.id);
        }
    }
    // Copied because the full list is moved into the write, while the pairs can be settled only
    // once the held ids are known.
    std::vector<RemoteDocument> lastDocuments;
    for (const RemoteDocument& d : documents) {
        if (watched.contains(d.id)) {
            lastDocuments.push_back(d);
        }
    }
    const QSet<QString> held = co_await write(kind, std::move(documents), watched);
    for (const RemoteDocument& d : lastDocuments) {
        if (!held.contains(d.id)) {
            lastMs.insert(pairOf(d));
        }
    }
    // Reached only after the write has committed. Moving a mark earlier could pass over documents
    // that were never stored.
    try {
        if (scopeText) {
            preferences_.setString(scopeMarkKey, *scopeText);
        }
        if (newest > since) {
            preferences_.setInt(key, newest);
        } else if (!preferences_.contains(key)) {
            // A first pull that received nothing records its start of 0, so the key exists from
            // then on.
            preferences_.setInt(key, since);
        }
        preferences_.setString(seenMark, writeSeen(lastMs));
    } catch (const std::exception&) {
        // The next pull reads the same window again; rewriting unchanged rows is harmless.
    }
    co_return newest;
}

QCoro::Task<std::vector<RemoteDocument>> SyncPull::fetch(const Kind& kind, qint64 since)
{
    co_return co_await kind.sync->fetchSince(cloud_, options_, kind.pull, since);
}

QCoro::Task<QSet<QString>> SyncPull::write(
    const Kind& kind, std::vector<RemoteDocument> documents, QSet<QString> watched)
{
    if (documents.empty()) {
        co_return QSet<QString>();
    }
    const QString businessId = options_.businessId;
    const qint64 now = microsToMillis(clock_());
    const EngineQueue* queue = &queue_;
    AppDatabase* db = &db_;
    // The lambda owns copies of what it needs. Open records, row status and the write share one
    // transaction, so all are judged against the same local state.
    auto work = [db, queue, kind, businessId, now, watched, documents = std::move(documents)](
                    Connection& c) {
        const PulledRows rows { *db, *queue, businessId, now,
            queue->openRecords(c, kind.pull.entityType) };
        // Read before the write: whose rows keep their own change.
        QSet<QString> held = kind.sync->heldBack(c, rows, kind.pull);
        for (const QString& id : watched) {
            if (rows.open.contains(id)) {
                held.insert(id);
                continue;
            }
            // A missing row gives a null status and is not held: there is no local change to
            // protect.
            const SqlValue status = c.scalar(QStringLiteral("SELECT sync_status FROM \"")
                    + kind.pull.table + QStringLiteral("\" WHERE id = ? AND business_id = ?"),
                { id, businessId });
            if (status.isText() && !pulled::mayReplace(status.toText())) {
                held.insert(id);
            }
        }
        kind.sync->writePulled(c, rows, kind.pull, documents);
        return held;
    };
    co_return co_await db_.transaction(std::move(work));
}

} // namespace kivora
