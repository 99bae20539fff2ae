#pragma once

#include "core/database/sql_value.h"
#include "core/database/table_schema.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kivora {

// The tables a statement writes (with the kind of change) and reads, as SQLite reports them
// while preparing it.
struct StatementTables {
    TableUpdates writes;
    QStringList reads;
};

// What the statements of one connection share.
struct ConnectionState {
    // When a failed statement made SQLite end the whole transaction (disk full, I/O error, out
    // of memory), every later statement is refused with that error until the outermost level
    // has unwound: nothing may then commit on its own.
    int depth = 0;
    std::exception_ptr ended;

    void check() const
    {
        if (ended) {
            std::rethrow_exception(ended);
        }
    }
    void noteFailure(sqlite3* db, std::exception_ptr error);

    // Change tracking from SQLite's own account of each statement (its authorizer), so that no
    // write path can forget to tell the watchers. While one of our statements is prepared its
    // tables go to `preparing`; any other preparation (raw handle use) counts as run at once.
    StatementTables* preparing = nullptr;
    std::function<void(const StatementTables&)> ran;
    void access(int action, const char* table);
};

// A prepared statement of one connection. Values are only ever bound, never spliced.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql, ConnectionState* connection = nullptr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    QString sql() const { return sql_; }
    void bind(const SqlValues& values, int first = 1);
    void bindValue(int position, const SqlValue& value);
    // Runs to the next row; false when done. Throws DatabaseException on error.
    bool step();
    const StatementTables& tables() const { return tables_; }
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    int columnIndex(const QString& name) const;
    bool isNull(int index) const;
    SqlValue value(int index) const;
    qint64 integer(int index) const;
    double real(int index) const;
    QString text(int index) const;
    // The column as text in SQLite's own UTF-8, without a copy: valid until the next step.
    QByteArrayView textBytes(int index) const;

    // Result-column positions of a table's columns, looked up by name (with "prefix." when
    // given); -1 where the result lacks the column. Resolved once per statement.
    const std::vector<int>& columnsFor(const TableSchema& schema, const QString& prefix) const;

private:
    struct Resolved {
        const TableSchema* schema;
        QString prefix;
        std::vector<int> positions;
    };
    [[noreturn]] void fail(int code) const;

    sqlite3* db_;
    ConnectionState* connection_;
    sqlite3_stmt* stmt_ = nullptr;
    StatementTables tables_;
    bool reported_ = false;
    QString sql_;
    mutable std::vector<Resolved> resolved_;
};

// The current row of a running statement.
class Row {
public:
    explicit Row(const Statement& statement)
        : statement_(&statement)
    {
    }
    const Statement& statement() const { return *statement_; }
    int columnCount() const { return statement_->columnCount(); }
    SqlValue value(int index) const { return statement_->value(index); }
    // The named result column, or NULL when the result has none.
    SqlValue value(const QString& name) const;
    bool has(const QString& name) const { return statement_->columnIndex(name) >= 0; }

private:
    const Statement* statement_;
};

} // namespace kivora
