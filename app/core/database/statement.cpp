/*
 * Wraps one SQLite prepared statement, from preparation through binding and stepping to reading
 * columns, and records which tables it touches. While the constructor prepares, the shared
 * ConnectionState points at this statement's table lists, so access() fills them; the first
 * successful step hands them to the ran callback. Errors become DatabaseException, and
 * noteFailure() keeps one that ended a transaction so that check() can refuse later steps. A
 * statement that has been stepped needs reset() before new values are bound.
 */
#include "core/database/statement.h"

#include "core/database/database_errors.h"

#include <sqlite3.h>

namespace kivora {

namespace {
// Message and extended code come from the connection, so this has to run before another call on db
// replaces them. The passed code serves only when the connection reports 0.
[[noreturn]] void raise(sqlite3* db, int code, const QString& sql)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    throw DatabaseException(message + QLatin1String(" (code ")
            + QString::number(sqlite3_extended_errcode(db)) + QLatin1String(") while running: ")
            + sql,
        sqlite3_extended_errcode(db) != 0 ? sqlite3_extended_errcode(db) : code);
}
} // namespace

void ConnectionState::noteFailure(sqlite3* db, std::exception_ptr error)
{
    // Autocommit being on while depth is above 0 means SQLite has already rolled the transaction
    // back. The first such error is kept, so later refusals repeat the original cause; a failure
    // that leaves the transaction open records nothing.
    if (depth > 0 && !ended && sqlite3_get_autocommit(db) != 0) {
        ended = std::move(error);
    }
}

void ConnectionState::access(int action, const char* table)
{
    // Some actions name no table, and SQLite's own tables are not the application's data: CREATE
    // TABLE, for instance, also inserts into sqlite_master.
    if (table == nullptr || qstrncmp(table, "sqlite_", 7) == 0) {
        return;
    }
    UpdateKind kind;
    switch (action) {
    case SQLITE_INSERT:
        kind = UpdateKind::Insert;
        break;
    case SQLITE_UPDATE:
        kind = UpdateKind::Update;
        break;
    case SQLITE_DELETE:
        kind = UpdateKind::Delete;
        break;
    case SQLITE_READ: {
        StatementTables* into = preparing;
        const QString name = QString::fromUtf8(table);
        if (into != nullptr && !into->reads.contains(name)) {
            into->reads.push_back(name);
        } else if (into == nullptr && ran) {
            ran(StatementTables { {}, { name } });
        }
        return;
    }
    default:
        return;
    }
    const TableUpdate update { QString::fromUtf8(table), kind };
    if (preparing == nullptr) {
        if (ran) {
            ran(StatementTables { { update }, {} });
        }
        return;
    }
    // SQLite reports an update once per assigned column, so the same pair can arrive several
    // times; it is stored once.
    for (const TableUpdate& u : preparing->writes) {
        if (u == update) {
            return;
        }
    }
    preparing->writes.push_back(update);
}

Statement::Statement(sqlite3* db, const QString& sql, ConnectionState* connection)
    : db_(db)
    , connection_(connection)
    , sql_(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    // SQLite calls the authorizer from inside the prepare call, so the pointer is set just around
    // it. Left in place, it would collect the tables of unrelated preparations.
    if (connection_ != nullptr) {
        connection_->preparing = &tables_;
    }
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), static_cast<int>(utf8.size()),
        SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (connection_ != nullptr) {
        connection_->preparing = nullptr;
    }
    if (rc != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        // Finalizing a null handle does nothing.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(rc);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::bind(const SqlValues& values, int first)
{
    // SQLite counts parameters from 1. With first = 3, values[0] goes to parameter 3 and values[1]
    // to parameter 4.
    for (size_t i = 0; i < values.size(); ++i) {
        bindValue(first + static_cast<int>(i), values[i]);
    }
}

void Statement::bindValue(int position, const SqlValue& value)
{
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(stmt_, position);
    } else if (value.isInteger()) {
        rc = sqlite3_bind_int64(stmt_, position, value.toInt());
    } else if (value.isReal()) {
        rc = sqlite3_bind_double(stmt_, position, value.toReal());
    } else {
        const QByteArray utf8 = value.toText().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is necessary because utf8 is
        // destroyed at the end of this block, before the statement runs.
        rc = sqlite3_bind_text64(stmt_, position, utf8.constData(),
            static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) {
        raise(db_, rc, sql_);
    }
}

bool Statement::step()
{
    if (connection_ != nullptr) {
        connection_->check();
    }
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail(rc);
    }
    // Once per run: the tables it wrote reach the watchers after the commit.
    if (!reported_ && connection_ != nullptr && connection_->ran
        && (!tables_.writes.empty() || !tables_.reads.empty())) {
        // Marked before the callback runs, so further steps, even from inside it, do not report
        // again. reset() clears the mark for the next run.
        reported_ = true;
        connection_->ran(tables_);
    }
    return rc == SQLITE_ROW;
}

void Statement::fail(int code) const
{
    // Throwing and catching at once yields an exception_ptr to the finished exception for
    // noteFailure(); the bare throw then passes that same exception on.
    try {
        raise(db_, code, sql_);
    } catch (...) {
        if (connection_ != nullptr) {
            connection_->noteFailure(db_, std::current_exception());
        }
        throw;
    }
}

void Statement::reset()
{
    reported_ = false;
    sqlite3_reset(stmt_);
    // sqlite3_reset() keeps the bindings. Clearing them makes a parameter that is not bound again
    // NULL instead of the previous run's value.
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, index));
}

int Statement::columnIndex(const QString& name) const
{
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        // The match is case-sensitive, and when a join yields the same name twice the first column
        // wins.
        if (columnName(i) == name) {
            return i;
        }
    }
    return -1;
}

bool Statement::isNull(int index) const
{
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

SqlValue Statement::value(int index) const
{
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return SqlValue(static_cast<qint64>(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(stmt_, index));
    case SQLITE_NULL:
        return SqlValue();
    default:
        return SqlValue(text(index));
    }
}

qint64 Statement::integer(int index) const
{
    return sqlite3_column_int64(stmt_, index);
}

double Statement::real(int index) const
{
    return sqlite3_column_double(stmt_, index);
}

QString Statement::text(int index) const
{
    // The text call comes first because it may convert the column, and the byte count must be that
    // of the converted UTF-8. A NULL column gives 0 bytes and so an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const int bytes = sqlite3_column_bytes(stmt_, index);
    return QString::fromUtf8(data, bytes);
}

QByteArrayView Statement::textBytes(int index) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return QByteArrayView(data, sqlite3_column_bytes(stmt_, index));
}

const std::vector<int>& Statement::columnsFor(
    const TableSchema& schema, const QString& prefix) const
{
    // Entries are matched by the schema's address and the prefix. The returned reference holds
    // until a new combination makes resolved_ grow, so it should be used up before the next
    // lookup.
    for (const Resolved& r : resolved_) {
        if (r.schema == &schema && r.prefix == prefix) {
            return r.positions;
        }
    }
    const int count = columnCount();
    std::vector<QByteArray> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        names.emplace_back(sqlite3_column_name(stmt_, i));
    }
    const QByteArray head = prefix.isEmpty() ? QByteArray() : (prefix.toUtf8() + '.');
    Resolved entry { &schema, prefix, {} };
    for (const ColumnDef& def : schema.columns()) {
        // With prefix "a", the column id is looked up as "a.id"; without a prefix, as "id".
        const QByteArray wanted = head + def.sqlName;
        int position = -1;
        for (int i = 0; i < count; ++i) {
            if (names[static_cast<size_t>(i)] == wanted) {
                position = i;
                break;
            }
        }
        entry.positions.push_back(position);
    }
    resolved_.push_back(std::move(entry));
    return resolved_.back().positions;
}

SqlValue Row::value(const QString& name) const
{
    const int index = statement_->columnIndex(name);
    return index < 0 ? SqlValue() : statement_->value(index);
}

} // namespace kivora
