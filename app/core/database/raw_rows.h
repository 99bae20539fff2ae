#pragma once

#include "core/database/connection.h"
#include "core/database/database_errors.h"

#include <QString>

#include <sqlite3.h>

#include <string_view>

namespace kivora {

// A query stepped over SQLite's own bytes: a column's text is read in place, valid until the
// next step, so a read over many thousand rows copies only what it keeps.
class RawRows {
public:
    RawRows(sqlite3* db, const char* sql)
        : db_(db)
    {
        const int rc = sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK) {
            fail(rc);
        }
    }
    RawRows(Connection& c, const char* sql)
        : RawRows(c.handle(), sql)
    {
    }
    ~RawRows() { sqlite3_finalize(st_); }
    RawRows(const RawRows&) = delete;
    RawRows& operator=(const RawRows&) = delete;

    RawRows& bind(int position, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(st_, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    RawRows& bind(int position, qint64 value)
    {
        sqlite3_bind_int64(st_, position, value);
        return *this;
    }

    // A failed step is an error, never the end of the rows.
    bool next()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            fail(rc);
        }
        return false;
    }
    // Ready to run again with new values.
    void reset()
    {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }

    sqlite3_stmt* handle() const { return st_; }
    // The column as text (a number is written out by SQLite).
    std::string_view bytes(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        return data ? std::string_view(data, size_t(sqlite3_column_bytes(st_, column))) : std::string_view();
    }
    // The column's stored bytes, without conversion.
    std::string_view blob(int column) const
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(st_, column));
        return data ? std::string_view(data, size_t(sqlite3_column_bytes(st_, column))) : std::string_view();
    }
    QString text(int column) const
    {
        const std::string_view b = bytes(column);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    double real(int column) const { return sqlite3_column_double(st_, column); }
    qint64 integer(int column) const { return sqlite3_column_int64(st_, column); }

private:
    [[noreturn]] void fail(int rc) const
    {
        throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

} // namespace kivora
