/*
 * Runs SQL over one SQLite handle, from opening the file to closing it. Reads and writes take a
 * Lease from prepare, bind their values and step it, while BEGIN, COMMIT and the savepoints go
 * straight to sqlite3_exec. Table access is reported through the authorizer to state_, which calls
 * ran, and the writes gather in updates_ until takeCommittedUpdates hands them out at depth zero.
 * marks_ holds the length updates_ had when each open transaction level began, so begin, commit
 * and rollback must keep marks_ and state_.depth in step.
 */
#include "core/database/connection.h"

#include "core/database/database_errors.h"
#include "core/database/sqlite_environment.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace kivora {

namespace {

// Doubles any quote inside the name, so a"b becomes "a""b" and stays one identifier.
QString quoted(const QString& name)
{
    QString copy = name;
    copy.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + copy + QLatin1Char('"');
}

QString quoted(const char* name)
{
    return quoted(QString::fromLatin1(name));
}

// SQLite calls this while it compiles a statement; data is the &state_ given to
// sqlite3_set_authorizer. It observes and never denies, since any result other than SQLITE_OK
// would make the statement fail or read NULLs.
int authorize(void* data, int action, const char* first, const char*, const char*, const char*)
{
    static_cast<ConnectionState*>(data)->access(action, first);
    return SQLITE_OK;
}

// A statement whose IN list is this long is one of many lengths: it is run, not kept.
bool hasLongInList(const QString& sql)
{
    // Eight placeholders, each followed by a comma, must match, so a list of eight (seven commas)
    // is still cached and one of nine is not.
    static const QRegularExpression list(QStringLiteral("\\bIN\\s*\\((\\s*\\?\\s*,){8}"),
        QRegularExpression::CaseInsensitiveOption);
    return sql.contains(list);
}

} // namespace

Connection::Connection(const QString& path, OpenMode mode)
    : path_(path)
{
    ensureSqliteEnvironment();
    const QByteArray file = path.toUtf8();
    // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use it at
    // the same time.
    const int flags = mode == OpenMode::readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.constData(), &db_, flags, nullptr);
    // A failed open usually still yields a handle, which holds the message and must be closed here
    // because the destructor does not run when the constructor throws. The handle is null when
    // SQLite could not allocate it; closing null does nothing.
    if (rc != SQLITE_OK) {
        const QString message = db_ != nullptr ? QString::fromUtf8(sqlite3_errmsg(db_))
                                               : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseException(
            QLatin1String("Cannot open the database file ") + path + QLatin1String(": ") + message,
            rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another program on the same file (a second instance, the database tool) holds its lock
    // briefly: wait for it rather than fail at once.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // A double-quoted name that matches no column must be an error, not a text literal: the
    // table rebuild would otherwise copy column names as values.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The callback keeps this, and the authorizer below keeps &state_. Both addresses stay valid
    // because a Connection can be neither copied nor moved.
    state_.ran = [this](const StatementTables& tables) { ran(tables); };
    sqlite3_set_authorizer(db_, authorize, &state_);
}

Connection::~Connection()
{
    // state_ is declared after cache_ and would be destroyed before it, so the cached statements
    // are dropped here, while the handle and the state they were built with still exist.
    cache_.clear();
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

Connection::Lease::Lease(Statement* statement, bool* busy, std::unique_ptr<Statement> owned)
    : statement_(statement)
    , busy_(busy)
    , owned_(std::move(owned))
{
    if (busy_ != nullptr) {
        *busy_ = true;
    }
}

// The source gives up both pointers, so its destructor neither resets the statement nor clears the
// busy flag that the new lease now answers for.
Connection::Lease::Lease(Lease&& other) noexcept
    : statement_(other.statement_)
    , busy_(other.busy_)
    , owned_(std::move(other.owned_))
{
    other.statement_ = nullptr;
    other.busy_ = nullptr;
}

Connection::Lease::~Lease()
{
    // An owned statement is still alive here, as members are destroyed after this body. A cached
    // one is reset before its flag is cleared, so the next user finds it ready to bind.
    if (statement_ != nullptr) {
        statement_->reset();
    }
    if (busy_ != nullptr) {
        *busy_ = false;
    }
}

Connection::Lease Connection::prepare(const QString& sql)
{
    state_.check();
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        if (hasLongInList(sql)) {
            auto once = std::make_unique<Statement>(db_, sql, &state_);
            Statement* raw = once.get();
            return Lease(raw, nullptr, std::move(once));
        }
        auto entry = std::make_shared<Cached>();
        // Built before uses_ and cache_ are touched: if the SQL does not compile and this throws,
        // the two containers still match.
        entry->statement = std::make_unique<Statement>(db_, sql, &state_);
        uses_.push_front(sql);
        entry->use = uses_.begin();
        it = cache_.insert(sql, std::move(entry));
        // The least recently used statement not in use makes room.
        if (cache_.size() > statementCacheSize) {
            // Walks from the oldest text towards the front and stops before the entry just added.
            // If all the older ones are busy, nothing is removed and the cache stays above its
            // limit for now.
            for (auto old = std::prev(uses_.end()); old != uses_.begin(); --old) {
                auto victim = cache_.find(*old);
                if (victim != cache_.end() && !(*victim)->busy) {
                    cache_.erase(victim);
                    uses_.erase(old);
                    break;
                }
            }
            // Erasing may move the other entries.
            it = cache_.find(sql);
        }
    } else if ((*it)->use != uses_.begin()) {
        // splice relinks the list node without invalidating iterators, so the entry's stored use
        // iterator stays correct.
        uses_.splice(uses_.begin(), uses_, (*it)->use);
    }
    Cached& cached = **it;
    // An outer loop may still be stepping the cached statement; binding or resetting it here would
    // disturb that loop.
    if (cached.busy) {
        auto fresh = std::make_unique<Statement>(db_, sql, &state_);
        Statement* raw = fresh.get();
        return Lease(raw, nullptr, std::move(fresh));
    }
    // The lease may keep this pointer to the flag: the entry sits behind a shared_ptr, so
    // rehashing does not move it, and a busy entry is not evicted.
    return Lease(cached.statement.get(), &cached.busy, nullptr);
}

int Connection::execute(const QString& sql, const SqlValues& binds)
{
    {
        Lease st = prepare(sql);
        st->bind(binds);
        while (st->step()) { }
    }
    // SQLite sets this count for INSERT, UPDATE and DELETE. After another kind of statement, such
    // as CREATE TABLE, it is still the count of an earlier write.
    return sqlite3_changes(db_);
}

void Connection::ran(const StatementTables& tables)
{
    for (const TableUpdate& u : tables.writes) {
        recordUpdate(u.table, u.kind);
    }
    // Reads are kept just while tracking is on, each table once, in the order first seen.
    if (reads_) {
        for (const QString& table : tables.reads) {
            if (!reads_->contains(table)) {
                reads_->push_back(table);
            }
        }
    }
}

void Connection::beginReadTracking()
{
    // Starts from an empty list and discards one still being collected, so tracking does not nest.
    reads_.emplace();
}

QStringList Connection::endReadTracking()
{
    QStringList out = reads_.value_or(QStringList());
    reads_.reset();
    return out;
}

SqlValue Connection::scalar(const QString& sql, const SqlValues& binds)
{
    Lease st = prepare(sql);
    st->bind(binds);
    if (st->step() && st->columnCount() > 0) {
        return st->value(0);
    }
    // No row and a stored NULL look the same to the caller.
    return SqlValue();
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int Connection::changes() const
{
    return sqlite3_changes(db_);
}

void Connection::recordUpdate(const QString& table, UpdateKind kind)
{
    const TableUpdate update { table, kind };
    // Looks for a duplicate within the innermost open level only. A table already noted by an
    // outer level is noted again, and a rollback of the inner level removes just the second entry.
    for (size_t i = marks_.empty() ? 0 : marks_.back(); i < updates_.size(); ++i) {
        if (updates_[i] == update) {
            return;
        }
    }
    updates_.push_back(update);
}

TableUpdates Connection::takeCommittedUpdates()
{
    // Inside a transaction the entries stay in updates_, since a rollback may still drop them.
    if (state_.depth > 0) {
        return {};
    }
    TableUpdates out;
    out.swap(updates_);
    return out;
}

size_t Connection::GeneratedKeyHash::operator()(const GeneratedKey& k) const noexcept
{
    size_t h = std::hash<const void*>()(k.schema);
    h ^= std::hash<quint64>()(k.columns) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<quint64>()(k.extra) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= static_cast<size_t>(k.op) << 3;
    return h;
}

// Bit i stands for column index i: columns 1 and 3 give 2 + 8 = 10. Indexes must stay below 64,
// and below 32 for the two masks that upsertColumns packs into one key.
quint64 Connection::maskOf(const ColumnMap& columns)
{
    quint64 mask = 0;
    for (const ColumnValue& c : columns) {
        mask |= quint64(1) << c.index;
    }
    return mask;
}

// Builds the text once per key and keeps it. tableName is not part of the key, so a schema must
// keep its address and go with one table name. Placeholders follow ascending column index, and the
// callers bind in ColumnMap order, so the two orders must agree.
const QString& Connection::generatedSql(const GeneratedKey& key, const QString& tableName)
{
    auto it = generated_.find(key);
    if (it != generated_.end()) {
        return it->second;
    }
    const TableSchema& schema = *key.schema;
    auto columnsOf = [&](quint64 mask) {
        std::vector<int> list;
        for (int i = 0; i < schema.columnCount(); ++i) {
            if (mask & (quint64(1) << i)) {
                list.push_back(i);
            }
        }
        return list;
    };
    const std::vector<int> cols = columnsOf(key.columns);
    QString sql;
    switch (key.op) {
    case Op::Insert:
    case Op::Upsert:
    case Op::UpsertOther: {
        sql = QLatin1String("INSERT INTO ") + quoted(tableName);
        if (cols.empty()) {
            sql += QLatin1String(" DEFAULT VALUES");
        } else {
            QString names;
            QString marks;
            for (size_t i = 0; i < cols.size(); ++i) {
                if (i > 0) {
                    names += QLatin1String(", ");
                    marks += QLatin1String(", ");
                }
                names += quoted(schema.column(cols[i]).sqlName);
                marks += QLatin1Char('?');
            }
            sql += QLatin1String(" (") + names + QLatin1String(") VALUES (") + marks
                + QLatin1Char(')');
        }
        if (key.op == Op::Insert) {
            break;
        }
        // The upper half of `extra` holds the conflict target, the lower half the other
        // holder's columns.
        const std::vector<int> target = columnsOf(key.extra >> 32);
        sql += QLatin1String(" ON CONFLICT(");
        for (size_t i = 0; i < target.size(); ++i) {
            if (i > 0) {
                sql += QLatin1String(", ");
            }
            sql += quoted(schema.column(target[i]).sqlName);
        }
        sql += QLatin1Char(')');
        // Conflict columns already match the existing row and are left out. Inserting columns 0, 1
        // and 2 (mask 7) with column 0 as target gives 7 & ~1 = 6, so columns 1 and 2 are set.
        const quint64 setMask = (key.op == Op::Upsert ? key.columns : (key.extra & 0xffffffffULL))
            & ~(key.extra >> 32);
        const std::vector<int> sets = columnsOf(setMask);
        // DO UPDATE SET needs at least one assignment.
        if (sets.empty()) {
            sql += QLatin1String(" DO NOTHING");
            break;
        }
        sql += QLatin1String(" DO UPDATE SET ");
        for (size_t i = 0; i < sets.size(); ++i) {
            if (i > 0) {
                sql += QLatin1String(", ");
            }
            const QString name = quoted(schema.column(sets[i]).sqlName);
            // excluded is the row the INSERT tried to add, so a plain upsert binds nothing more;
            // the other form takes its values from placeholders after those of VALUES.
            sql += name + QLatin1String(" = ")
                + (key.op == Op::Upsert ? QLatin1String("excluded.") + name : QStringLiteral("?"));
        }
        break;
    }
    case Op::Update: {
        sql = QLatin1String("UPDATE ") + quoted(tableName) + QLatin1String(" SET ");
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i > 0) {
                sql += QLatin1String(", ");
            }
            sql += quoted(schema.column(cols[i]).sqlName) + QLatin1String(" = ?");
        }
        break;
    }
    case Op::Delete:
        sql = QLatin1String("DELETE FROM ") + quoted(tableName);
        break;
    }
    // References into an unordered_map survive later insertions, so callers may hold the returned
    // text.
    return generated_.emplace(key, sql).first->second;
}

void Connection::insertColumns(
    const TableSchema& schema, const QString& tableName, const ColumnMap& cols)
{
    const QString& sql = generatedSql({ &schema, Op::Insert, maskOf(cols), 0 }, tableName);
    {
        Lease st = prepare(sql);
        int position = 1;
        for (const ColumnValue& c : cols) {
            st->bindValue(position++, c.value);
        }
        while (st->step()) { }
    }
}

void Connection::upsertColumns(const TableSchema& schema, const QString& tableName,
    const ColumnMap& cols, const ColumnMap* other, const std::vector<int>& target)
{
    quint64 targetMask = 0;
    for (int index : target.empty() ? schema.primaryKey() : target) {
        targetMask |= quint64(1) << index;
    }
    const quint64 otherMask = other != nullptr ? maskOf(*other) : 0;
    // With target column 0 and other columns 2 and 3, extra is 1 in the upper half and 12 in the
    // lower.
    const GeneratedKey key { &schema, other != nullptr ? Op::UpsertOther : Op::Upsert, maskOf(cols),
        (targetMask << 32) | otherMask };
    const QString& sql = generatedSql(key, tableName);
    {
        Lease st = prepare(sql);
        int position = 1;
        for (const ColumnValue& c : cols) {
            st->bindValue(position++, c.value);
        }
        if (other != nullptr) {
            for (const ColumnValue& c : *other) {
                // Skips the same columns that generatedSql left out of SET; otherwise the values
                // would shift against their placeholders.
                if (!(targetMask & (quint64(1) << c.index))) {
                    st->bindValue(position++, c.value);
                }
            }
        }
        while (st->step()) { }
    }
}

int Connection::updateColumns(const TableSchema& schema, const QString& tableName,
    const ColumnMap& cols, const QString& where, const SqlValues& binds)
{
    if (cols.empty()) {
        return 0;
    }
    // A copy, because the WHERE text is appended and the stored text must stay without it.
    QString sql = generatedSql({ &schema, Op::Update, maskOf(cols), 0 }, tableName);
    if (!where.isEmpty()) {
        sql += QLatin1String(" WHERE ") + where;
    }
    {
        Lease st = prepare(sql);
        int position = 1;
        for (const ColumnValue& c : cols) {
            st->bindValue(position++, c.value);
        }
        // The condition's values follow those of SET: with two columns set, they start at position
        // 3.
        st->bind(binds, position);
        while (st->step()) { }
    }
    return sqlite3_changes(db_);
}

// An empty condition deletes all rows of the table.
int Connection::deleteRows(const QString& tableName, const QString& where, const SqlValues& binds)
{
    QString sql = QLatin1String("DELETE FROM ") + quoted(tableName);
    if (!where.isEmpty()) {
        sql += QLatin1String(" WHERE ") + where;
    }
    {
        Lease st = prepare(sql);
        st->bind(binds);
        while (st->step()) { }
    }
    return sqlite3_changes(db_);
}

void Connection::executeSimple(const char* sql)
{
    state_.check();
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The text is copied before sqlite3_free releases it.
        const QString message = QString::fromUtf8(error != nullptr ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        // state_ is given the very exception that the caller receives.
        const auto failure
            = std::make_exception_ptr(DatabaseException(message, sqlite3_extended_errcode(db_)));
        state_.noteFailure(db_, failure);
        std::rethrow_exception(failure);
    }
}

// The depth before the increment names the savepoint, so the first nested level is
// kivora_nested_1. marks_ and depth change after the SQL succeeds, and transaction calls this
// outside its try, so a failed begin needs no rollback.
void Connection::begin()
{
    if (state_.depth == 0) {
        executeSimple("BEGIN");
    } else {
        executeSimple(
            QByteArray("SAVEPOINT kivora_nested_" + QByteArray::number(state_.depth)).constData());
    }
    marks_.push_back(updates_.size());
    ++state_.depth;
}

void Connection::commit()
{
    // Raises the failure that ended the transaction, so the caller rolls back instead.
    state_.check();
    if (state_.depth == 1) {
        executeSimple("COMMIT");
    } else {
        executeSimple(
            QByteArray("RELEASE kivora_nested_" + QByteArray::number(state_.depth - 1)).constData());
    }
    // updates_ is left alone: what an inner level recorded now belongs to the level around it. If
    // the SQL above throws, depth is unchanged and rollback can still unwind this level.
    marks_.pop_back();
    --state_.depth;
}

void Connection::rollback() noexcept
{
    if (state_.depth == 0) {
        return;
    }
    if (state_.depth == 1) {
        // A nonzero autocommit flag means SQLite has already ended the transaction itself, and a
        // ROLLBACK would be an error.
        if (sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        state_.ended = nullptr;
    } else if (!state_.ended) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE. When ended
        // is set, the savepoints went with the transaction and there is nothing to undo.
        const QByteArray name = "kivora_nested_" + QByteArray::number(state_.depth - 1);
        sqlite3_exec(db_, QByteArray("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db_, QByteArray("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
    }
    // With marks_ {0, 3} and five entries, rolling back the inner level keeps the first three.
    updates_.resize(marks_.back());
    marks_.pop_back();
    --state_.depth;
}

} // namespace kivora
