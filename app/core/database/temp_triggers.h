#pragma once

#include "core/database/connection.h"
#include "core/database/database_errors.h"
#include "core/database/raw_rows.h"

#include <QString>

#include <sqlite3.h>

#include <span>
#include <string>
#include <string_view>

namespace kivora::temp_triggers {

// Runs one statement of our own text (no values), throwing what SQLite said on failure.
inline void exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw DatabaseException(text, sqlite3_extended_errcode(db));
    }
}

// A pragma's single number, -1 when it gives none.
inline qint64 pragma(Connection& c, const char* sql)
{
    RawRows q(c, sql);
    return q.next() ? q.integer(0) : -1;
}

// What a connection's own log cannot see: another connection's commits (`data_version`) and a
// VACUUM or table rebuild, which may renumber rows (`schema_version`). A reader whose mark was
// taken under another one reads everything again.
struct FileMark {
    qint64 schema = -1;
    qint64 dataVersion = -1;

    bool operator==(const FileMark&) const = default;
    static FileMark of(Connection& c)
    {
        return { pragma(c, "PRAGMA main.schema_version"), pragma(c, "PRAGMA main.data_version") };
    }
};

// Keeps the temporary triggers that log a connection's writes for a reader. They live with the
// connection and go with a rebuilt table, so they are looked for before each read: when any of
// `triggers` (each named `prefix`...) is missing, `setup` is run (it makes the log's tables and
// moves the log's generation, so a reader's old mark no longer follows) and every trigger is
// made anew. True when they were made anew.
inline bool ensure(Connection& c, std::string_view prefix, std::span<const char* const> setup,
    std::span<const char* const> triggers)
{
    {
        RawRows present(c, "SELECT count(*) FROM temp.sqlite_master WHERE type = 'trigger' AND name GLOB ?1");
        present.bind(1, QString::fromLatin1(prefix.data(), qsizetype(prefix.size())) + u'*');
        present.next();
        if (present.integer(0) == qint64(triggers.size()))
            return false;
    }
    sqlite3* db = c.handle();
    for (const char* sql : setup)
        exec(db, sql);
    for (const char* trigger : triggers) {
        const std::string_view sql(trigger);
        const size_t from = sql.find(prefix);
        const std::string name(sql.substr(from, sql.find(' ', from) - from));
        exec(db, ("DROP TRIGGER IF EXISTS temp." + name).c_str());
        exec(db, trigger);
    }
    return true;
}

} // namespace kivora::temp_triggers
