#pragma once

#include "core/database/sql_value.h"
#include "core/database/table_schema.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kivora {

// What the statements of one connection share about its open transaction. When a failed
// statement made SQLite end the whole transaction (disk full, I/O error, out of memory), every
// later statement is refused with that error until the outermost level has unwound: nothing
// may then commit on its own.
struct TransactionState {
    int depth = 0;
    std::exception_ptr ended;

    void check() const
    {
        if (ended) {
            std::rethrow_exception(ended);
        }
    }
    void noteFailure(sqlite3* db, std::exception_ptr error);
};

// A prepared statement of one connection. Values are only ever bound, never spliced.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql, TransactionState* transaction = nullptr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    QString sql() const { return sql_; }
    void bind(const SqlValues& values, int first = 1);
    void bindValue(int position, const SqlValue& value);
    // Runs to the next row; false when done. Throws DatabaseException on error.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    int columnIndex(const QString& name) const;
    bool isNull(int index) const;
    SqlValue value(int index) const;
    qint64 integer(int index) const;
    double real(int index) const;
    QString text(int index) const;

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
    TransactionState* transaction_;
    sqlite3_stmt* stmt_ = nullptr;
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
