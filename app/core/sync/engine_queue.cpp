/*
 * Holds the SQL for the sync_queue table: which entries may be pushed now, and how their statuses
 * move. readDue() picks a batch in id order, takeNext() claims entries for a push, and an outcome
 * method then records completion, failure, conflict or a retry through transition(), which changes
 * a row only from a status its event allows. Entries of one record keep their id order, so a
 * create goes before later changes to it. No queue state is held in memory between calls; the
 * caller passes the connection and so decides what shares a transaction.
 */
#include "core/sync/engine_queue.h"

#include "core/database/app_database.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_status.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>

#include <algorithm>
#include <array>
#include <iterator>
#include <span>

namespace kivora {

namespace {

const QString kConflictMessage = QStringLiteral("Server version is newer");

// One bound JSON text stands for the whole set and is unpacked by json_each(), so the SQL stays
// the same for any number of ids. An empty set gives [], which unpacks to no rows.
QString jsonList(const QSet<qint64>& ids)
{
    QJsonArray list;
    for (qint64 id : ids) {
        list.append(id);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// "(?, ?)" over the statuses, with their texts bound.
QString statusList(std::span<const OutboxStatus> statuses, SqlValues& binds)
{
    // Values are added to binds while the text is built, so those for earlier placeholders must
    // already be in the list and those for later ones must follow.
    QString sql = QStringLiteral("(");
    for (size_t i = 0; i < statuses.size(); ++i) {
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        binds.emplace_back(outboxStatusText(statuses[i]));
    }
    return sql + QLatin1Char(')');
}

// Entries still to reach the cloud, failed ones included: the pull keeps their records' rows.
constexpr std::array kOpen { OutboxStatus::Pending, OutboxStatus::Processing,
    OutboxStatus::Failed };
// Entries a later one of their record waits for. A failed entry is not among them: it waits on
// the sync page for Retry or Discard and holds nothing back.
constexpr std::array kAhead { OutboxStatus::Pending, OutboxStatus::Processing };

// Types without a row table have no row to name their business, so readDue() accepts their entries
// without comparing it.
bool hasRowTable(const QString& entityType)
{
    return !outbox::rowTable(entityType).isEmpty();
}

// Moves one entry by an event and tells whether it moved. The WHERE clause lists the statuses the
// event may start from, so an entry that has since gone to another status stays as it is and the
// result is false.
bool transition(Connection& c, qint64 id, OutboxEvent event, const QString& setSql,
    SqlValues setBinds)
{
    SqlValues binds = std::move(setBinds);
    binds.emplace_back(id);
    const QString sql = QStringLiteral("UPDATE sync_queue SET status = ?, ") + setSql
        + QStringLiteral(" WHERE id = ? AND status IN ")
        + statusList(outboxEventSources(event), binds);
    // The target status fills the first placeholder but is put in last, once the set values, the
    // id and the source statuses stand in their own order.
    binds.insert(binds.begin(), outboxStatusText(outboxEventTarget(event)));
    return c.execute(sql, binds) > 0;
}

} // namespace

EngineQueue::EngineQueue(AppDatabase& db)
    : db_(db)
{
}

bool EngineQueue::stampedForAnother(const SyncQueueTableData& entry, const QString& uid)
{
    // Only a create is checked for its author's stamp, and an empty uid turns the check off.
    if (uid.isEmpty() || entry.operation != outbox::op::create)
        return false;
    const QJsonObject payload = QJsonDocument::fromJson(entry.payload.toUtf8()).object();
    // One differing stamp is enough: createdBy u1 with uid u2 gives true even when the other keys
    // are missing. A payload that cannot be parsed becomes an empty object and gives false.
    for (const char* key : { "createdBy", "performedBy", "recordedBy" }) {
        const QJsonValue stamp = payload.value(QLatin1String(key));
        if (stamp.isString() && !stamp.toString().isEmpty() && stamp.toString() != uid)
            return true;
    }
    return false;
}

// Sorts the due entries into ready, with `after` naming the entry that must go first where there
// is one, and setAside, those that cannot go because of their record's first entry or their own
// business or author. A due entry may end in neither list; it then just waits for a later read.
DueBatch EngineQueue::readDue(Connection& c, qint64 now, int limit, const QString& businessId,
    const QSet<qint64>& skip, const QString& pusherUid) const
{
    DueBatch batch;
    // Two reads in write order, merged: the entries never retried (next_retry_at 0) come in id
    // order straight off the (status, next_retry_at) index, so a long queue is not sorted
    // whole for each batch; the few waiting out a back-off are sorted on their own.
    const QString skipped = jsonList(skip);
    const QString pending = outboxStatusText(OutboxStatus::Pending);
    // The skipped ids are left out before LIMIT applies, so they take no room in the batch.
    std::vector<SyncQueueTableData> due = c.select(db_.syncQueueTable(),
        QStringLiteral("WHERE status = ? AND next_retry_at = 0 AND id NOT IN "
                       "(SELECT value FROM json_each(?)) ORDER BY id ASC LIMIT ?"),
        { pending, skipped, limit });
    {
        std::vector<SyncQueueTableData> retried = c.select(db_.syncQueueTable(),
            QStringLiteral("WHERE status = ? AND next_retry_at > 0 AND next_retry_at <= ? AND "
                           "id NOT IN (SELECT value FROM json_each(?)) ORDER BY id ASC LIMIT ?"),
            { pending, now, skipped, limit });
        if (!retried.empty()) {
            std::vector<SyncQueueTableData> merged;
            merged.reserve(due.size() + retried.size());
            std::merge(std::make_move_iterator(due.begin()), std::make_move_iterator(due.end()),
                std::make_move_iterator(retried.begin()), std::make_move_iterator(retried.end()),
                std::back_inserter(merged),
                [](const SyncQueueTableData& a, const SyncQueueTableData& b) { return a.id < b.id; });
            // Each read may give limit rows, so the merge may hold twice that. With limit 3, ids
            // 2, 5, 9 and 4, 6 merge to 2, 4, 5, 6, 9 and only 2, 4, 5 are kept. std::max stops a
            // negative limit from turning into a huge size.
            merged.resize(std::min(merged.size(), static_cast<size_t>(std::max(limit, 0))));
            due = std::move(merged);
        }
    }
    // Measured on the rows read, before any are set aside, so it tells whether more due rows may
    // remain in the table even if few of these turn out ready.
    batch.full = static_cast<int>(due.size()) >= limit;
    if (due.empty()) {
        return batch;
    }

    // The first open entry of each record of the batch, in write order (the id: a change of
    // the device clock must not put a delete before its create): only it may be pushed.
    // Each (type, id) pair once, read through the sync_queue(entity_type, entity_id) index.
    QJsonArray pairs;
    QSet<QString> keys;
    for (const auto& e : due) {
        // The null character keeps type and id apart; without it type ab with id c and type a with
        // id bc would share a key.
        const QString key = e.entityType + QChar(0) + e.entityId;
        if (!keys.contains(key)) {
            keys.insert(key);
            pairs.append(QJsonArray { e.entityType, e.entityId });
        }
    }
    QHash<QString, qint64> first;
    SqlValues binds;
    // The status values are bound before the pair list because IN stands ahead of json_each(?) in
    // the statement.
    const QString open = statusList(kAhead, binds);
    binds.emplace_back(QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact)));
    // The first of each pair's open entries straight off the index, in id order.
    const QString sql = QStringLiteral("SELECT json_extract(k.value, '$[0]'), "
                                       "json_extract(k.value, '$[1]'), (SELECT q.id FROM "
                                       "sync_queue AS q WHERE q.entity_type = "
                                       "json_extract(k.value, '$[0]') AND q.entity_id = "
                                       "json_extract(k.value, '$[1]') AND q.status IN ")
        + open + QStringLiteral(" ORDER BY q.id LIMIT 1) FROM json_each(?) AS k");
    c.query(sql, binds, [&](const Row& row) {
        const SqlValue id = row.value(2);
        if (!id.isNull()) {
            first.insert(row.value(0).toText() + QChar(0) + row.value(1).toText(), id.toInt());
        }
    });
    // A later entry of a record whose entries before it are all ready in this batch goes after
    // them in the same batch; any other waits for a later read, not the pass.
    QHash<QString, qint64> lastReady;
    QSet<qint64> readyIds;
    for (const auto& e : due) {
        const QString key = e.entityType + QChar(0) + e.entityId;
        const qint64 f = first.value(key, e.id);
        if (f != e.id) {
            // The nearest open entry before this one must be the one last made ready. With entries
            // 4, 6 and 9 of one record and 6 waiting out a back-off, previousOpen() gives 6 for 9
            // while the last ready one is 4, so 9 may not follow in this batch.
            const auto previous = lastReady.constFind(key);
            // Ids that repeat across businesses share a record key: the business is asked again.
            if (previous != lastReady.constEnd() && previousOpen(c, e) == *previous
                && (!hasRowTable(e.entityType) || businessOf(c, e) == businessId)) {
                batch.ready.push_back(e);
                batch.after.insert(e.id, *previous);
                lastReady.insert(key, e.id);
                readyIds.insert(e.id);
            } else if (!readyIds.contains(f)) {
                // Set aside only when the record's first open entry is not ready in this batch. In
                // the example above 4 is ready, so 9 goes in neither list and can be read again
                // once 6 is out of the way.
                batch.setAside.push_back(e.id);
            }
            continue;
        }
        // An entry whose business cannot be told is not ours either, since an empty optional does
        // not equal businessId.
        const bool ours
            = (!hasRowTable(e.entityType) || businessOf(c, e) == businessId)
            && !stampedForAnother(e, pusherUid);
        if (ours) {
            batch.ready.push_back(e);
            lastReady.insert(key, e.id);
            readyIds.insert(e.id);
        } else {
            batch.setAside.push_back(e.id);
        }
    }
    return batch;
}

// Looks back from the entry by id, over pending and processing entries only, so a failed one in
// between is passed over. Gives 0 when there is none.
qint64 EngineQueue::previousOpen(Connection& c, const SyncQueueTableData& entry) const
{
    SqlValues binds { entry.entityType, entry.entityId, entry.id };
    const QString sql = QStringLiteral("SELECT id FROM sync_queue WHERE entity_type = ? AND "
                                       "entity_id = ? AND id < ? AND status IN ")
        + statusList(kAhead, binds) + QStringLiteral(" ORDER BY id DESC LIMIT 1");
    const SqlValue id = c.scalar(sql, binds);
    return id.isNull() ? 0 : id.toInt();
}

std::optional<QString> EngineQueue::businessOf(
    Connection& c, const SyncQueueTableData& entry) const
{
    const QString table = outbox::rowTable(entry.entityType);
    if (table.isEmpty()) {
        return std::nullopt;
    }
    const bool sharedIds = entry.entityType == outbox::entity::cashAccount
        || entry.entityType == outbox::entity::reconciliation;
    // These types can use the same id in several businesses, so the entry's own payload is asked
    // before the table; a payload that names no business falls through to the rows.
    if (sharedIds) {
        const SqlValue named = c.scalar(
            QStringLiteral("SELECT CASE WHEN json_valid(payload) THEN json_extract(payload, ?) "
                           "END FROM sync_queue WHERE id = ?"),
            { QStringLiteral("$.businessId"), entry.id });
        if (named.isText() && !named.toText().isEmpty()) {
            return named.toText();
        }
    }
    QStringList owners;
    // Two owners are enough to show that the id is shared, so the read stops there. No owner and
    // two owners both give nullopt, which readDue() takes as not ours but completedOf() as ours.
    c.query(QStringLiteral("SELECT DISTINCT business_id FROM \"") + table
            + QStringLiteral("\" WHERE id = ? LIMIT 2"),
        { entry.entityId }, [&](const Row& row) { owners.append(row.value(0).toText()); });
    if (owners.size() != 1) {
        return std::nullopt;
    }
    return owners.front();
}

bool EngineQueue::markProcessing(Connection& c, qint64 id, qint64 now) const
{
    return transition(c, id, OutboxEvent::Take, QStringLiteral("updated_at = ?"), { now });
}

// Claims up to count entries in list order and returns their positions in next, not their ids. An
// `after` of 0 means the entry waits for nothing; `unsettled`, when not 0, is an entry treated as
// still under way.
std::vector<int> EngineQueue::takeNext(Connection& c, const std::vector<NextEntry>& next,
    const QSet<qint64>& completed, qint64 now, int count, qint64 unsettled) const
{
    std::vector<int> taken;
    QSet<qint64> open;
    if (unsettled != 0) {
        open.insert(unsettled);
    }
    for (size_t i = 0; i < next.size() && static_cast<int>(taken.size()) < count; ++i) {
        const qint64 after = next[i].after;
        // An entry that waits for one still under way ends the search, also for unrelated entries
        // behind it. With 10, then 11 after 10, then 12 waiting for nothing, a first call takes
        // only 10, so 12 does not overtake 11.
        if (after != 0 && open.contains(after)) {
            break;
        }
        // Here the entry waited for is neither under way nor completed, so only this one is passed
        // over and the search goes on.
        if (after != 0 && !completed.contains(after)) {
            continue;
        }
        // An entry whose status no longer allows it to be taken is left out of open too, so
        // entries that wait for it do not end the search.
        if (markProcessing(c, next[i].id, now)) {
            taken.push_back(static_cast<int>(i));
            open.insert(next[i].id);
        }
    }
    return taken;
}

bool EngineQueue::markCompleted(Connection& c, qint64 id, qint64 now) const
{
    return transition(c, id, OutboxEvent::Complete, QStringLiteral("updated_at = ?"), { now });
}

// Completes the older failed saves of a record that a newer save stands in for: for save 12, a
// failed update 7 is completed, while a failed change of another operation or a failed save 15
// stays as it is. The businesses are compared with IS, which treats two nulls as equal, so
// payloads that name no business still match each other; with = they would not.
void EngineQueue::supersedeFailedSaves(
    Connection& c, const SyncQueueTableData& save, qint64 now) const
{
    if (save.operation != outbox::op::create && save.operation != outbox::op::update) {
        return;
    }
    // Where ids repeat across businesses, only the same business's saves.
    c.execute(QStringLiteral("UPDATE sync_queue SET status = ?, updated_at = ? WHERE entity_type = ? "
                             "AND entity_id = ? AND id < ? AND status = ? AND operation IN (?, ?) "
                             "AND (CASE WHEN json_valid(payload) THEN json_extract(payload, "
                             "'$.businessId') END) IS (SELECT CASE WHEN json_valid(payload) THEN "
                             "json_extract(payload, '$.businessId') END FROM sync_queue WHERE id = ?)"),
        { outboxStatusText(OutboxStatus::Completed), now, save.entityType, save.entityId, save.id,
            outboxStatusText(OutboxStatus::Failed), outbox::op::create, outbox::op::update,
            save.id });
}

// Goes from pending straight to completed, so an entry already taken for a push is left alone and
// the result is false.
bool EngineQueue::completePending(Connection& c, qint64 id, qint64 now) const
{
    return c.execute(QStringLiteral("UPDATE sync_queue SET status = ?, updated_at = ? WHERE id = ? "
                                    "AND status = ?"),
               { outboxStatusText(OutboxStatus::Completed), now, id,
                   outboxStatusText(OutboxStatus::Pending) })
        > 0;
}

bool EngineQueue::markFailed(Connection& c, const SyncQueueTableData& entry,
    const QString& message, qint64 now) const
{
    // The entry is moved first: when it can no longer fail, the record's row must not be marked
    // failed either.
    if (!transition(c, entry.id, OutboxEvent::Fail,
            QStringLiteral("error_message = ?, updated_at = ?"), { message, now })) {
        return false;
    }
    const QString table = outbox::rowTable(entry.entityType);
    // For a payload that names no business, COALESCE compares business_id with itself, so the id
    // alone picks the rows.
    if (!table.isEmpty()) {
        // Where ids repeat across businesses the payload names the row's business.
        c.execute(QStringLiteral("UPDATE \"") + table
                + QStringLiteral("\" SET sync_status = ? WHERE id = ? AND business_id = "
                                 "COALESCE((SELECT CASE WHEN json_valid(payload) THEN "
                                 "json_extract(payload, '$.businessId') END FROM sync_queue "
                                 "WHERE id = ?), business_id)"),
            { outbox::rowStatus::failed, entry.entityId, entry.id });
    }
    return true;
}

bool EngineQueue::markConflict(Connection& c, qint64 id, qint64 now) const
{
    return transition(c, id, OutboxEvent::Conflict,
        QStringLiteral("error_message = ?, updated_at = ?"), { kConflictMessage, now });
}

// attempts is stored as given, so the caller does the counting. nextRetryAt must be above 0,
// because readDue() reads 0 as never retried and would take the entry at once.
bool EngineQueue::scheduleRetry(Connection& c, qint64 id, qint64 attempts, qint64 nextRetryAt,
    const QString& message, qint64 now) const
{
    return transition(c, id, OutboxEvent::Retry,
        QStringLiteral("attempts = ?, next_retry_at = ?, error_message = ?, updated_at = ?"),
        { attempts, nextRetryAt, message, now });
}

// Looks strictly past now, since readDue() already takes entries due at or before it: with now
// 1000 and times 0, 900, 1500 and 2000 the answer is 1500. MIN over no rows is null, which becomes
// nullopt.
std::optional<qint64> EngineQueue::nextRetryAfter(Connection& c, qint64 now) const
{
    const SqlValue at = c.scalar(QStringLiteral("SELECT MIN(next_retry_at) FROM sync_queue WHERE "
                                                "status = ? AND next_retry_at > ?"),
        { outboxStatusText(OutboxStatus::Pending), now });
    if (at.isNull()) {
        return std::nullopt;
    }
    return at.toInt();
}

bool EngineQueue::putBack(Connection& c, qint64 id, qint64 now) const
{
    return transition(c, id, OutboxEvent::RecoverStale, QStringLiteral("updated_at = ?"), { now });
}

// The operations narrow what is cancelled: a customer conflict passes create and update, so queued
// balance changes stay. An empty list cancels nothing.
void EngineQueue::cancelRecordEntries(Connection& c, const QString& entityType,
    const QString& entityId, const QStringList& operations, qint64 now) const
{
    SqlValues binds { outboxStatusText(OutboxStatus::Cancelled), now, entityType, entityId,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(operations))
                              .toJson(QJsonDocument::Compact)) };
    const QString sql = QStringLiteral("UPDATE sync_queue SET status = ?, updated_at = ? WHERE "
                                       "entity_type = ? AND entity_id = ? AND operation IN "
                                       "(SELECT value FROM json_each(?)) AND status IN ")
        + statusList(outboxEventSources(OutboxEvent::Cancel), binds);
    c.execute(sql, binds);
}

void EngineQueue::deleteCompleted(Connection& c) const
{
    c.execute(QStringLiteral("DELETE FROM sync_queue WHERE status = ?"),
        { outboxStatusText(OutboxStatus::Completed) });
}

std::vector<SyncQueueTableData> EngineQueue::completedOf(
    Connection& c, const QString& businessId) const
{
    std::vector<SyncQueueTableData> ours;
    for (SyncQueueTableData& e : c.select(db_.syncQueueTable(),
             QStringLiteral("WHERE status = ? ORDER BY id ASC"),
             { outboxStatusText(OutboxStatus::Completed) })) {
        const std::optional<QString> owner = businessOf(c, e);
        // An entry with no known owner is included whatever the business asked for; otherwise it
        // would show up in no business's list.
        if (!owner || *owner == businessId) {
            ours.push_back(std::move(e));
        }
    }
    return ours;
}

// The status is tested again, so an id whose entry is no longer completed is kept. An empty list
// deletes nothing.
void EngineQueue::deleteCompleted(Connection& c, const std::vector<qint64>& ids) const
{
    QSet<qint64> set(ids.begin(), ids.end());
    c.execute(QStringLiteral("DELETE FROM sync_queue WHERE status = ? AND id IN (SELECT value "
                             "FROM json_each(?))"),
        { outboxStatusText(OutboxStatus::Completed), jsonList(set) });
}

// Moves only the time of the given entries, and only where they are still completed.
void EngineQueue::settleCompleted(Connection& c, const std::vector<qint64>& ids, qint64 now) const
{
    QSet<qint64> set(ids.begin(), ids.end());
    c.execute(QStringLiteral("UPDATE sync_queue SET updated_at = ? WHERE status = ? AND id IN "
                             "(SELECT value FROM json_each(?))"),
        { now, outboxStatusText(OutboxStatus::Completed), jsonList(set) });
}

// Returns every processing entry to pending, whatever its business or age, so it must not run
// while a push is under way: that entry could then be read and taken a second time. Attempts and
// retry times are kept.
void EngineQueue::recoverStaleProcessing(Connection& c, qint64 now) const
{
    c.execute(QStringLiteral("UPDATE sync_queue SET status = ?, updated_at = ? WHERE status = ?"),
        { outboxStatusText(OutboxStatus::Pending), now,
            outboxStatusText(OutboxStatus::Processing) });
}

// Only debts go back to pending. Their next_retry_at becomes now and not 0, so readDue() finds
// them in its second read, due at once.
void EngineQueue::requeueConflicts(Connection& c, qint64 now) const
{
    c.execute(QStringLiteral("UPDATE sync_queue SET status = ?, next_retry_at = ?, updated_at = "
                             "?, error_message = '' WHERE entity_type = ? AND status = ?"),
        { outboxStatusText(OutboxStatus::Pending), now, now, outbox::entity::debt,
            outboxStatusText(OutboxStatus::Conflict) });
}

// TOTAL gives 0.0 over no rows, where SUM would give null, and it passes over the nulls of
// payloads that are not JSON: 5, -2 and a broken payload make 3. Only pending entries are summed.
double EngineQueue::pendingSum(Connection& c, const QString& entityType,
    const QString& entityId, const QString& operation, const QString& jsonPath) const
{
    return c.scalar(QStringLiteral("SELECT TOTAL(CASE WHEN json_valid(payload) THEN "
                                   "json_extract(payload, ?) END) FROM sync_queue WHERE "
                                   "entity_type = ? AND entity_id = ? AND operation = ? AND "
                                   "status = ?"),
                 { jsonPath, entityType, entityId, operation,
                     outboxStatusText(OutboxStatus::Pending) })
        .toReal();
}

// Id order lets resolveInventoryConflict() push the stock changes in the order they were queued.
std::vector<SyncQueueTableData> EngineQueue::pendingEntries(Connection& c,
    const QString& entityType, const QString& entityId, const QString& operation) const
{
    return c.select(db_.syncQueueTable(),
        QStringLiteral("WHERE entity_type = ? AND entity_id = ? AND operation = ? AND status = ? "
                       "ORDER BY id ASC"),
        { entityType, entityId, operation, outboxStatusText(OutboxStatus::Pending) });
}

QSet<QString> EngineQueue::openRecords(Connection& c, const QString& entityType) const
{
    QSet<QString> ids;
    SqlValues binds { entityType };
    const QString sql
        = QStringLiteral("SELECT DISTINCT entity_id FROM sync_queue WHERE entity_type = ? AND "
                         "status IN ")
        + statusList(kOpen, binds);
    c.query(sql, binds, [&](const Row& row) { ids.insert(row.value(0).toText()); });
    return ids;
}

QSet<QString> EngineQueue::accountsOfOpenCashTransactions(Connection& c) const
{
    QSet<QString> ids;
    SqlValues binds { QStringLiteral("$.fromAccountId"), QStringLiteral("$.toAccountId"),
        outbox::entity::cashTransaction };
    const QString sql = QStringLiteral("SELECT json_extract(payload, ?), json_extract(payload, ?) "
                                       "FROM sync_queue WHERE entity_type = ? AND "
                                       "json_valid(payload) AND status IN ")
        + statusList(kOpen, binds);
    c.query(sql, binds, [&](const Row& row) {
        // Both ends of a transfer count. A payload that names one account gives null for the
        // other, which the text test leaves out.
        for (int i = 0; i < 2; ++i) {
            const SqlValue v = row.value(i);
            if (v.isText() && !v.toText().isEmpty()) {
                ids.insert(v.toText());
            }
        }
    });
    return ids;
}

} // namespace kivora
