/*
 * Prints a SQLite file's version, journal mode, tables and indexes as plain text. dumpSchema()
 * opens one read-only connection and sends its SQL through query(), which hands each row to a
 * callback as strings. Table names are collected first, and each is then bound into the queries
 * for its columns and foreign keys.
 */
#include "schema_dump.h"

#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <sqlite3.h>

#include <functional>

namespace kivora::tools {

namespace {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
    {
        // Read-only mode without the create flag makes a missing file an error instead of a new
        // empty database.
        rc_ = sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    // SQLite usually returns a handle even when opening fails, so it is closed in either case;
    // closing a null handle does nothing.
    ~ReadOnlyFile() { sqlite3_close_v2(db_); }
    bool ok() const { return rc_ == SQLITE_OK; }
    QString error() const
    {
        // The handle is null only if SQLite could not allocate it, and then the result code is the
        // sole source of a message.
        return QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc_));
    }

    // Runs a query with one bound text (or none) and calls onRow with the row's texts.
    bool query(
        const char* sql, const QString& bind, const std::function<void(const QStringList&)>& onRow)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            return false;
        }
        const QByteArray utf8 = bind.toUtf8();
        // A null string means the SQL has no parameter. An empty but non-null string is still
        // bound.
        if (!bind.isNull()) {
            sqlite3_bind_text(
                st, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        }
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // SQL NULL becomes a null QString, which lets the caller tell a column without a
                // default from one whose default is empty text.
                row << (text ? QString::fromUtf8(text) : QString());
            }
            onRow(row);
        }
        sqlite3_finalize(st);
        // Stepping also stops on an error, so only SQLITE_DONE counts as success. Rows before the
        // error have already reached onRow.
        return rc == SQLITE_DONE;
    }

private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
};

} // namespace

bool dumpSchema(const QString& path, QTextStream& out, QTextStream& err)
{
    if (!QFileInfo::exists(path)) {
        err << "No such file: " << path << Qt::endl;
        return false;
    }
    ReadOnlyFile file(path);
    if (!file.ok()) {
        err << "Cannot open " << path << ": " << file.error() << Qt::endl;
        return false;
    }
    // SQLite reads the file lazily, so a file that is not a database fails at this first query and
    // not at opening.
    bool ok = file.query("PRAGMA user_version", QString(),
        [&](const QStringList& r) { out << "user_version=" << r.value(0) << Qt::endl; });
    file.query("PRAGMA journal_mode", QString(),
        [&](const QStringList& r) { out << "journal_mode=" << r.value(0) << Qt::endl; });

    QStringList tables;
    ok = ok
        && file.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                      "'sqlite_%' ORDER BY rowid",
            QString(), [&](const QStringList& r) { tables << r.value(0); });
    for (const QString& table : tables) {
        out << "table " << table << Qt::endl;
        // The pk column holds a column's 1-based place in the primary key, or 0 outside it. The
        // map sorts by that place, so PRIMARY KEY (b, a) prints as "b, a" whatever the column
        // order.
        QMap<int, QString> key;
        file.query(
            "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
            table, [&](const QStringList& r) {
                out << "  column " << r.value(0) << ' ' << r.value(1)
                    << (r.value(2) == QLatin1String("1") ? " NOT NULL" : " NULL");
                if (!r.value(3).isNull()) {
                    out << " DEFAULT " << r.value(3);
                }
                out << Qt::endl;
                if (r.value(4).toInt() > 0) {
                    key.insert(r.value(4).toInt(), r.value(0));
                }
            });
        if (!key.isEmpty()) {
            out << "  primary key (" << key.values().join(QLatin1String(", ")) << ')' << Qt::endl;
        }
        // A foreign key over several columns gives one line per column. The parentheses stay empty
        // when the key names no parent column.
        file.query("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)",
            table, [&](const QStringList& r) {
                out << "  foreign key " << r.value(0) << " -> " << r.value(1) << '(' << r.value(2)
                    << ") ON DELETE " << r.value(3) << Qt::endl;
            });
    }
    // Indexes that SQLite creates itself for UNIQUE and PRIMARY KEY constraints have no SQL text
    // and are left out.
    file.query("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
               "NULL ORDER BY rowid",
        QString(), [&](const QStringList& r) {
            out << "index " << r.value(0) << " on " << r.value(1) << ": " << r.value(2) << Qt::endl;
        });
    if (!ok) {
        err << "Cannot read the schema of " << path << ": " << file.error() << Qt::endl;
    }
    return ok;
}

} // namespace kivora::tools
