#pragma once

#include "core/database/statement.h"
#include "core/database/table_schema.h"

#include <QHash>
#include <QString>

#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace kivora {

// The one SQLite connection, used only on the database worker thread. Statements are prepared
// once and kept (the most recently used few hundred); every value is bound. SQLite reports the
// tables each statement writes, on every path (the table writes below, execute, query, and raw
// use of the handle), so the database can tell its watchers after the commit.
class Connection {
public:
    static constexpr int busyTimeoutMs = 5000;

    enum class OpenMode { readWrite, readOnly };

    // Opens (or, read-write, creates) the file; throws DatabaseException on failure. A
    // read-only connection never creates or writes the file: a write through it fails.
    explicit Connection(const QString& path, OpenMode mode = OpenMode::readWrite);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    QString path() const { return path_; }

    // Runs one statement to completion and returns the number of rows it changed.
    int execute(const QString& sql, const SqlValues& binds = {});
    // Runs a query and calls onRow for each result row.
    template <class F> void query(const QString& sql, const SqlValues& binds, F&& onRow);
    // The first column of the first row, or NULL when there is none.
    SqlValue scalar(const QString& sql, const SqlValues& binds = {});
    qint64 lastInsertRowId() const;
    int changes() const;

    // Table writes built from a table's declaration; see the member templates below.
    template <class Table> void insert(const Table& table, const typename Table::Companion& item);
    // INSERT ... ON CONFLICT(target) DO UPDATE SET of the present columns (target defaults to
    // the primary key).
    template <class Table>
    void upsert(const Table& table, const typename Table::Companion& item,
        const std::vector<int>& conflictTarget = {});
    // As upsert, but the update part writes another holder's present columns.
    template <class Table>
    void upsert(const Table& table, const typename Table::Companion& item,
        const typename Table::Companion& onConflict, const std::vector<int>& conflictTarget = {});
    // UPDATE of the holder's present columns on the rows matching `where` (SQL with ?
    // placeholders for `binds`); returns the rows changed. An empty holder writes nothing.
    template <class Table>
    int update(const Table& table, const typename Table::Companion& item, const QString& where,
        const SqlValues& binds = {});
    template <class Table>
    int deleteWhere(const Table& table, const QString& where = {}, const SqlValues& binds = {});
    // SELECT * FROM the table followed by `tail` (WHERE, ORDER BY, LIMIT with ? placeholders).
    template <class Table>
    std::vector<typename Table::Data> select(
        const Table& table, const QString& tail = {}, const SqlValues& binds = {});
    template <class Table>
    std::optional<typename Table::Data> selectOne(
        const Table& table, const QString& tail = {}, const SqlValues& binds = {});

    // Runs fn(*this) inside BEGIN ... COMMIT, rolling back when it throws. A call inside an open
    // transaction joins it (under a savepoint, so a caught inner failure undoes only its part).
    // A failure after which SQLite itself ended the transaction is all or nothing: every later
    // statement, and the commit of every level, raises that failure until the outermost level
    // has unwound.
    template <class F> auto transaction(F&& fn) -> std::invoke_result_t<F, Connection&>;
    bool inTransaction() const { return state_.depth > 0; }

    void recordUpdate(const QString& table, UpdateKind kind);
    // The tables touched by committed writes since the last call; empty inside a transaction.
    TableUpdates takeCommittedUpdates();

    // Collects the tables that the statements run from now on read, until endReadTracking.
    void beginReadTracking();
    QStringList endReadTracking();

    static constexpr int statementCacheSize = 300;
    int cachedStatementCount() const { return static_cast<int>(cache_.size()); }

    // A prepared statement from the cache, reset when the lease ends. A statement already in
    // use (a nested query of the same text) gets a fresh one.
    class Lease {
    public:
        Lease(Statement* statement, bool* busy, std::unique_ptr<Statement> owned);
        ~Lease();
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        Statement& operator*() const { return *statement_; }
        Statement* operator->() const { return statement_; }

    private:
        Statement* statement_;
        bool* busy_;
        std::unique_ptr<Statement> owned_;
    };
    Lease prepare(const QString& sql);

private:
    enum class Op { Insert, Upsert, UpsertOther, Update, Delete };
    struct GeneratedKey {
        const TableSchema* schema;
        Op op;
        quint64 columns;
        quint64 extra;
        bool operator==(const GeneratedKey&) const = default;
    };
    struct GeneratedKeyHash {
        size_t operator()(const GeneratedKey& k) const noexcept;
    };

    static quint64 maskOf(const ColumnMap& columns);
    const QString& generatedSql(const GeneratedKey& key, const QString& tableName);
    void insertColumns(const TableSchema& schema, const QString& tableName, const ColumnMap& cols);
    void upsertColumns(const TableSchema& schema, const QString& tableName, const ColumnMap& cols,
        const ColumnMap* other, const std::vector<int>& target);
    int updateColumns(const TableSchema& schema, const QString& tableName, const ColumnMap& cols,
        const QString& where, const SqlValues& binds);
    int deleteRows(const QString& tableName, const QString& where, const SqlValues& binds);
    void begin();
    void commit();
    void rollback() noexcept;
    void executeSimple(const char* sql);

    void ran(const StatementTables& tables);

    sqlite3* db_ = nullptr;
    QString path_;
    struct Cached {
        std::unique_ptr<Statement> statement;
        bool busy = false;
        std::list<QString>::iterator use;
    };
    QHash<QString, std::shared_ptr<Cached>> cache_;
    // Most recently used first.
    std::list<QString> uses_;
    std::optional<QStringList> reads_;
    std::unordered_map<GeneratedKey, QString, GeneratedKeyHash> generated_;
    ConnectionState state_;
    std::vector<size_t> marks_;
    TableUpdates updates_;
};

template <class F> void Connection::query(const QString& sql, const SqlValues& binds, F&& onRow)
{
    Lease st = prepare(sql);
    st->bind(binds);
    const Row row(*st);
    while (st->step()) {
        onRow(row);
    }
}

namespace detail {
// The holder's text only when the check failed: it is for the message, and writing it for
// every row costs more than the check.
template <class Holder> void enforceFor(const VerificationResult& result, const Holder& holder)
{
    if (!result.isValid())
        integrity::enforce(result, holder.toString());
}
} // namespace detail

template <class Table>
void Connection::insert(const Table& table, const typename Table::Companion& item)
{
    const ColumnMap cols = item.toColumns();
    detail::enforceFor(integrity::check(table.schema(), cols, true), item);
    insertColumns(table.schema(), table.entityName(), cols);
}

template <class Table>
void Connection::upsert(const Table& table, const typename Table::Companion& item,
    const std::vector<int>& conflictTarget)
{
    const ColumnMap cols = item.toColumns();
    detail::enforceFor(integrity::check(table.schema(), cols, true), item);
    upsertColumns(table.schema(), table.entityName(), cols, nullptr, conflictTarget);
}

template <class Table>
void Connection::upsert(const Table& table, const typename Table::Companion& item,
    const typename Table::Companion& onConflict, const std::vector<int>& conflictTarget)
{
    const ColumnMap cols = item.toColumns();
    detail::enforceFor(integrity::check(table.schema(), cols, true), item);
    const ColumnMap other = onConflict.toColumns();
    detail::enforceFor(integrity::check(table.schema(), other, false), onConflict);
    upsertColumns(table.schema(), table.entityName(), cols, &other, conflictTarget);
}

template <class Table>
int Connection::update(const Table& table, const typename Table::Companion& item,
    const QString& where, const SqlValues& binds)
{
    const ColumnMap cols = item.toColumns();
    detail::enforceFor(integrity::check(table.schema(), cols, false), item);
    return updateColumns(table.schema(), table.entityName(), cols, where, binds);
}

template <class Table>
int Connection::deleteWhere(const Table& table, const QString& where, const SqlValues& binds)
{
    return deleteRows(table.entityName(), where, binds);
}

template <class Table>
std::vector<typename Table::Data> Connection::select(
    const Table& table, const QString& tail, const SqlValues& binds)
{
    std::vector<typename Table::Data> rows;
    QString sql = QLatin1String("SELECT * FROM \"") + table.entityName() + QLatin1Char('"');
    if (!tail.isEmpty()) {
        sql += QLatin1Char(' ') + tail;
    }
    query(sql, binds, [&](const Row& row) { rows.push_back(table.map(row)); });
    return rows;
}

template <class Table>
std::optional<typename Table::Data> Connection::selectOne(
    const Table& table, const QString& tail, const SqlValues& binds)
{
    std::optional<typename Table::Data> result;
    QString sql = QLatin1String("SELECT * FROM \"") + table.entityName() + QLatin1Char('"');
    if (!tail.isEmpty()) {
        sql += QLatin1Char(' ') + tail;
    }
    Lease st = prepare(sql);
    st->bind(binds);
    if (st->step()) {
        result = table.map(Row(*st));
    }
    return result;
}

template <class F> auto Connection::transaction(F&& fn) -> std::invoke_result_t<F, Connection&>
{
    begin();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F, Connection&>>) {
            fn(*this);
            commit();
        } else {
            auto result = fn(*this);
            commit();
            return result;
        }
    } catch (...) {
        rollback();
        throw;
    }
}

} // namespace kivora
