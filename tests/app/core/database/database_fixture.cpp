/*
 * Implements the database test fixture and its helpers. The fixture opens the database on first
 * use and can close and reopen it on the same file. One helper records the SQL that a piece of
 * work runs and then asks SQLite for the plans, while the raw readers open their own short-lived
 * connection for each call.
 */
#include "database_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

namespace kivora::testing {

// Works in two passes: it first traces the statements while `work` runs, then explains those that
// begin with SELECT. Other statements are left out of the result.
QStringList queryPlans(Connection& c, const std::function<void()>& work)
{
    QStringList statements;
    const auto onStatement = [](unsigned, void* context, void* statement, void*) -> int {
        // Returns the SQL with bound values filled in, so it can be explained later without
        // parameters. The text belongs to SQLite and must be released with sqlite3_free.
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql) {
            static_cast<QStringList*>(context)->append(QString::fromUtf8(sql));
            sqlite3_free(sql);
        }
        return 0;
    };
    sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, onStatement, &statements);
    try {
        work();
    } catch (...) {
        // The trace points at a local list, so it must be removed before an exception leaves this
        // function.
        sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
        throw;
    }
    // Turned off before explaining, or the EXPLAIN queries would be appended to the list being
    // looped over.
    sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
    QStringList plans;
    for (const QString& sql : statements) {
        if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
            continue;
        }
        QStringList details;
        // Column 3 of an EXPLAIN QUERY PLAN row holds the readable detail.
        c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {},
            [&](const Row& row) { details << row.value(3).toText(); });
        plans << sql + QStringLiteral(" => ") + details.join(QStringLiteral("; "));
    }
    return plans;
}

void DatabaseTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
}

void DatabaseTest::TearDown()
{
    db_.reset();
}

AppDatabase& DatabaseTest::db()
{
    if (!db_) {
        db_ = std::make_unique<AppDatabase>(path());
    }
    return *db_;
}

AppDatabase& DatabaseTest::reopen()
{
    // Closes the old database before the new one opens; references obtained from db() earlier are
    // invalid afterwards.
    db_.reset();
    return db();
}

namespace {

// Owns a bare SQLite connection for one call and turns open and prepare errors into exceptions.
struct Handle {
    explicit Handle(const QString& path)
    {
        if (sqlite3_open_v2(
                path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            throw std::runtime_error("cannot open");
        }
    }
    ~Handle() { sqlite3_close_v2(db); }
    QList<QStringList> rows(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        QList<QStringList> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }
    QStringList column(const QString& sql)
    {
        QStringList out;
        for (const QStringList& r : rows(sql)) {
            out << r.value(0);
        }
        return out;
    }
    sqlite3* db = nullptr;
};

} // namespace

int RawFile::userVersion(const QString& path)
{
    return Handle(path).column(QStringLiteral("PRAGMA user_version")).value(0).toInt();
}

QStringList RawFile::tables(const QString& path)
{
    return Handle(path).column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                              "AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
}

QStringList RawFile::indexes(const QString& path)
{
    // Indexes that SQLite creates itself for UNIQUE or PRIMARY KEY have no SQL text, so this
    // condition leaves them out.
    return Handle(path).column(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"));
}

QStringList RawFile::columns(const QString& path, const QString& table)
{
    return Handle(path).column(
        QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table));
}

QStringList RawFile::primaryKey(const QString& path, const QString& table)
{
    // `pk` is 0 outside the key and otherwise the 1-based position in it, so PRIMARY KEY (b, a)
    // gives b, a whatever the column order.
    return Handle(path).column(
        QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE pk > 0 ORDER BY pk")
            .arg(table));
}

qint64 RawFile::count(const QString& path, const QString& table)
{
    return Handle(path)
        .column(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table))
        .value(0)
        .toLongLong();
}

void RawFile::exec(const QString& path, const QString& sql)
{
    Handle h(path);
    char* error = nullptr;
    if (sqlite3_exec(h.db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before the buffer is freed, since the exception outlives it.
        const std::string message = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

} // namespace kivora::testing
