/*
 * Counts the outbox rows of a database file by status, using the SQLite C API on a read-only
 * handle. The path must be a file, must open and must hold the sync_queue table before the
 * counting query runs, and each failed step writes its reason and returns false. The counts are
 * gathered by status text first and printed from a fixed list afterwards, so a status without rows
 * still gets its line.
 */
#include "queue_counts.h"

#include "core/sync/outbox_status.h"

#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <array>

namespace kivora::tools {

namespace {

// Closes the handle on every return path. A failed open can still leave a handle, which error()
// reads and which must be closed too.
struct ReadOnlyDatabase {
    sqlite3* db = nullptr;
    ~ReadOnlyDatabase() { sqlite3_close_v2(db); }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

// Declared after the database in the function below, so statements are finalized before the handle
// is closed.
struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

} // namespace

bool printQueueCounts(const QString& path, QTextStream& out, QTextStream& err)
{
    if (!QFileInfo(path).isFile()) {
        err << "No such file: " << path << Qt::endl;
        return false;
    }
    ReadOnlyDatabase file;
    if (sqlite3_open_v2(path.toUtf8().constData(), &file.db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        err << "Cannot open " << path << ": " << file.error() << Qt::endl;
        return false;
    }
    Statement table;
    // SQLite reads the file's content lazily, so a file that is no database usually opens and
    // fails here instead.
    if (sqlite3_prepare_v2(file.db,
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sync_queue'", -1,
            &table.st, nullptr)
        != SQLITE_OK) {
        err << "Not a Kivora database: " << path << " (" << file.error() << ")" << Qt::endl;
        return false;
    }
    if (sqlite3_step(table.st) != SQLITE_ROW) {
        err << "Not a Kivora database: " << path << " (no outbox table)" << Qt::endl;
        return false;
    }

    QHash<QString, qint64> counts;
    Statement query;
    if (sqlite3_prepare_v2(file.db, "SELECT status, COUNT(*) FROM sync_queue GROUP BY status", -1,
            &query.st, nullptr)
        != SQLITE_OK) {
        err << "Cannot read the outbox of " << path << ": " << file.error() << Qt::endl;
        return false;
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(query.st)) == SQLITE_ROW) {
        // A NULL status comes back as a null pointer, which must not reach fromUtf8 as text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.st, 0));
        counts.insert(QString::fromUtf8(text ? text : ""), sqlite3_column_int64(query.st, 1));
    }
    // The loop ends on any result but a row; only SQLITE_DONE means that all groups were read.
    if (rc != SQLITE_DONE) {
        err << "Cannot read the outbox of " << path << ": " << file.error() << Qt::endl;
        return false;
    }
    constexpr std::array statuses { OutboxStatus::Pending, OutboxStatus::Processing,
        OutboxStatus::Completed, OutboxStatus::Failed, OutboxStatus::Conflict,
        OutboxStatus::Cancelled };
    for (OutboxStatus status : statuses) {
        const QString name = outboxStatusText(status);
        out << name << '=' << counts.value(name) << '\n';
    }
    out.flush();
    return true;
}

} // namespace kivora::tools
