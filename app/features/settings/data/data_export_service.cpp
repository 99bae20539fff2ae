/*
 * Writes the chosen kinds of a business's data into one JSON or CSV file. run checks the export
 * right, reads the rows in one database task, adds the settings, and hands the result to a writer
 * thread that formats and saves it. Each table carries its own column names, so both writers work
 * on any table without knowing its fields. Limits on what a member may see are applied in the SQL,
 * before a row is gathered. The writer reports failure as text, which run throws once the thread
 * has ended.
 */
#include "features/settings/data/data_export_service.h"

#include "core/database/app_database.h"
#include "core/platform/private_files.h"
#include "core/session/app_permission.h"
#include "core/session/data_scope.h"
#include "core/utils/csv_writer.h"
#include "core/utils/money.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QSaveFile>
#include <QThread>

#include <QPromise>

#include <QCoro/QCoroFuture>

#include <cmath>
#include <memory>

namespace kivora {

namespace {

// Columns of the sync machinery, never exported.
const QSet<QString>& internalColumns()
{
    static const QSet<QString> columns { QStringLiteral("server_updated_at"), QStringLiteral("sync_status"),
        QStringLiteral("local_version"), QStringLiteral("is_deleted") };
    return columns;
}

// Columns holding figures: written as numbers, never neutralised as text.
const QSet<QString>& numberColumns()
{
    static const QSet<QString> columns { QStringLiteral("subtotal"), QStringLiteral("discount_amount"),
        QStringLiteral("tax"), QStringLiteral("total"), QStringLiteral("amount_paid"), QStringLiteral("returned_amount"),
        QStringLiteral("balance"), QStringLiteral("credit_limit"), QStringLiteral("amount"), QStringLiteral("quantity"),
        QStringLiteral("quantity_delta"), QStringLiteral("low_stock_threshold"), QStringLiteral("unit_price"),
        QStringLiteral("cost_price") };
    return columns;
}

// Each row has exactly as many values as `columns`, in the same order; the writers index rows by
// column and rely on it. `key` is the name in the export and can differ from the SQL table, as
// "inventory" does for inventory_items.
struct Table {
    QString key;
    QStringList columns;
    std::vector<std::vector<SqlValue>> rows;
};

// What the database task and run collect for the writer thread. hasSettings, not an empty map,
// decides whether the settings section is written.
struct Gathered {
    std::vector<Table> tables;
    QVariantMap settings;
    bool hasSettings = false;
};

// The rows of `sql` (a SELECT of all columns of `table`); the columns come from the table
// itself, so a kind without rows still has its header.
Table select(Connection& c, const QString& key, const QString& table, const QString& sql, const SqlValues& binds)
{
    Table t;
    t.key = key;
    // Positions of the exported columns in a full row. For a table with id, sync_status, name this
    // becomes {0, 2}, so values 0 and 2 of a result row land under id and name. The SELECT must
    // return the columns in table order, or values would slip under the wrong headers.
    std::vector<int> keep;
    int position = 0;
    c.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table }, [&](const Row& row) {
        const QString name = row.value(0).toText();
        if (!internalColumns().contains(name)) {
            keep.push_back(position);
            t.columns << name;
        }
        // Counts the skipped columns too, since it has to match positions in the unfiltered row.
        ++position;
    });
    c.query(sql, binds, [&](const Row& row) {
        std::vector<SqlValue> values;
        values.reserve(keep.size());
        // A position past the end of the row becomes null, which keeps the row as wide as the
        // header.
        for (int i : keep)
            values.push_back(i < row.columnCount() ? row.value(i) : SqlValue());
        t.rows.push_back(std::move(values));
    });
    return t;
}

// Quotes and escapes one JSON string. Characters outside ASCII are copied as they are and leave as
// UTF-8 when the writer stores the line.
QString jsonString(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (QChar ch : s) {
        switch (ch.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QChar(u'0'));
            else
                out += ch;
        }
    }
    out += u'"';
    return out;
}

QString realText(double v)
{
    // JSON has no way to write infinity or NaN as a number.
    if (!std::isfinite(v))
        return QStringLiteral("null");
    // Plain decimal ("300000", "1234.5"): spreadsheets and people misread "3e+05".
    return Money::numberText(v);
}

// The stored type decides, not the column: a figure the database holds as text stays a quoted
// string here, whereas csvCell turns it into a number.
QString jsonValue(const SqlValue& v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isInteger())
        return QString::number(v.toInt());
    if (v.isReal())
        return realText(v.toReal());
    return jsonString(v.toText());
}

QString jsonVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        return realText(v.toDouble());
    default:
        return v.isNull() ? QStringLiteral("null") : jsonString(v.toString());
    }
}

// An integer is written as a count whatever its column. In a figure column the text "12.5" becomes
// the number 12.5, while "abc" does not parse and falls through to a text cell, as does a value
// that is not finite.
CsvCell csvCell(const QString& column, const SqlValue& v)
{
    if (v.isNull())
        return CsvCell(QString());
    if (v.isInteger())
        return CsvCell::count(v.toInt());
    if (numberColumns().contains(column)) {
        bool ok = false;
        const double d = v.isReal() ? v.toReal() : v.toText().toDouble(&ok);
        // `ok` is set just by the text conversion and stays false for a real, so both conditions
        // are needed.
        if ((v.isReal() || ok) && std::isfinite(d))
            return CsvCell::number(realText(d));
    }
    return CsvCell::text(v.isReal() ? realText(v.toReal()) : v.toText());
}

// Gives {"exportedAt", "businessId", one array per table, "settings"}. The first member is written
// unconditionally, so each later one can simply begin with a comma.
void writeJson(QSaveFile& file, const Gathered& g, const DataExportService::Request& r)
{
    // The result of write is not looked at here because QSaveFile remembers a write error and then
    // fails in commit, where run's writer picks it up.
    auto put = [&file](const QString& s) { file.write(s.toUtf8()); };
    put(QStringLiteral("{\n  \"exportedAt\": ") + jsonString(r.now.toString(Qt::ISODateWithMs)));
    put(QStringLiteral(",\n  \"businessId\": ") + jsonString(r.businessId));
    for (const Table& t : g.tables) {
        put(QStringLiteral(",\n  ") + jsonString(t.key) + QStringLiteral(": ["));
        for (size_t i = 0; i < t.rows.size(); ++i) {
            QString line = i == 0 ? QStringLiteral("\n    {") : QStringLiteral(",\n    {");
            for (qsizetype c = 0; c < t.columns.size(); ++c) {
                if (c > 0)
                    line += QStringLiteral(", ");
                line += jsonString(t.columns[c]) + QStringLiteral(": ") + jsonValue(t.rows[i][size_t(c)]);
            }
            line += u'}';
            // Written row by row, so the text of a big export is never held in memory as a whole.
            put(line);
        }
        // A table without rows closes on the same line as "[]"; otherwise the bracket goes on a
        // line of its own.
        put(t.rows.empty() ? QStringLiteral("]") : QStringLiteral("\n  ]"));
    }
    if (g.hasSettings) {
        QString line = QStringLiteral(",\n  \"settings\": {");
        bool first = true;
        for (auto it = g.settings.cbegin(); it != g.settings.cend(); ++it) {
            line += (first ? QString() : QStringLiteral(", ")) + jsonString(it.key()) + QStringLiteral(": ")
                + jsonVariant(it.value());
            first = false;
        }
        put(line + u'}');
    }
    put(QStringLiteral("\n}\n"));
}

// Lays the tables out as sections of a single CSV file. The sections have different widths, so a
// reader must split at the empty lines before using the headers.
void writeCsv(QSaveFile& file, const Gathered& g)
{
    auto put = [&file](const QString& s) { file.write(s.toUtf8()); };
    bool first = true;
    // One section per kind: its name, the header, the rows, then an empty line.
    for (const Table& t : g.tables) {
        // The empty line goes before each section except the first, so the file does not end with
        // one; the settings section below shares the same flag.
        if (!first)
            put(QStringLiteral("\r\n"));
        first = false;
        put(CsvWriter::encodeRow({ CsvCell::text(t.key) }) + QStringLiteral("\r\n"));
        CsvRow header;
        for (const QString& c : t.columns)
            header << CsvCell::text(c);
        put(CsvWriter::encodeRow(header) + QStringLiteral("\r\n"));
        for (const auto& row : t.rows) {
            CsvRow cells;
            cells.reserve(t.columns.size());
            for (qsizetype c = 0; c < t.columns.size(); ++c)
                cells << csvCell(t.columns[c], row[size_t(c)]);
            put(CsvWriter::encodeRow(cells) + QStringLiteral("\r\n"));
        }
    }
    if (g.hasSettings) {
        if (!first)
            put(QStringLiteral("\r\n"));
        put(CsvWriter::encodeRow({ CsvCell::text(QStringLiteral("settings")) }) + QStringLiteral("\r\n"));
        put(CsvWriter::encodeRow({ CsvCell::text(QStringLiteral("key")), CsvCell::text(QStringLiteral("value")) })
            + QStringLiteral("\r\n"));
        for (auto it = g.settings.cbegin(); it != g.settings.cend(); ++it) {
            const QVariant& v = it.value();
            put(CsvWriter::encodeRow({ CsvCell::text(it.key()),
                    v.typeId() == QMetaType::Bool ? CsvCell(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                  : CsvCell::text(v.toString()) })
                + QStringLiteral("\r\n"));
        }
    }
}

} // namespace

// run looks these names up literally in the request's types, so a name changed here alone would
// quietly export nothing. "invoices" also brings the invoice_items table.
const QStringList& DataExportService::dataTypes()
{
    static const QStringList types { QStringLiteral("invoices"), QStringLiteral("customers"), QStringLiteral("expenses"),
        QStringLiteral("inventory"), QStringLiteral("accounts"), QStringLiteral("settings") };
    return types;
}

// Acts as an allow list: other keys of the user's profile are left out of the export.
const QStringList& DataExportService::profileKeys()
{
    static const QStringList keys { QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("name"),
        QStringLiteral("email"), QStringLiteral("phone") };
    return keys;
}

// A time of 14:07:09.042 is written 14-07-09.042. A format other than "json" gets ".csv", matching
// run, which writes CSV for anything but "json".
QString DataExportService::fileName(const QDateTime& now, const QString& format)
{
    // Milliseconds are the finest a QDateTime holds, so there are never microseconds. "-" in
    // the time: Windows file systems refuse ":".
    return QStringLiteral("kivora-data-") + now.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss.zzz"))
        + (format == QLatin1String("json") ? QStringLiteral(".json") : QStringLiteral(".csv"));
}

QCoro::Task<DataExportService::Result> DataExportService::run(Request r, std::function<void(Phase)> onPhase) const
{
    // Refused before the first phase is reported and before the database is touched.
    if (!r.rights.can(AppPermission::exportData))
        throw ExportRefused();
    if (onPhase)
        onPhase(Phase::gathering);
    // An owner is never narrowed, whatever data scope the rights carry.
    const bool own = !r.rights.isOwner() && r.rights.dataScope() == DataScope::own;
    const QString business = r.businessId;
    const QString uid = r.uid;
    const QSet<QString> types = r.types;
    AppDatabase* db = &db_;
    auto gathered = std::make_shared<Gathered>(co_await db->run([types, business, uid, own](Connection& c) {
        Gathered g;
        // This clause and binds() go together: with an own scope the SQL has two placeholders,
        // filled by business and uid in that order, otherwise one. Changing one without the other
        // breaks the binding.
        const QString mine = own ? QStringLiteral(" AND created_by = ?") : QString();
        auto binds = [&](SqlValues extra = {}) {
            SqlValues b { business };
            if (own)
                b.emplace_back(uid);
            for (auto& e : extra)
                b.push_back(std::move(e));
            return b;
        };
        if (types.contains(QStringLiteral("invoices"))) {
            g.tables.push_back(select(c, QStringLiteral("invoices"), QStringLiteral("invoices"),
                QStringLiteral("SELECT * FROM invoices WHERE business_id = ? AND is_deleted = 0") + mine
                    + QStringLiteral(" ORDER BY created_at, id"),
                binds()));
            // Items are limited through their invoice, by the same conditions as the invoices
            // above. "ii.*" keeps the joined invoice columns out, so positions still match the
            // columns of invoice_items, and the alias is why `mine` cannot be used here.
            g.tables.push_back(select(c, QStringLiteral("invoice_items"), QStringLiteral("invoice_items"),
                QStringLiteral("SELECT ii.* FROM invoice_items AS ii JOIN invoices AS i ON i.id = ii.invoice_id "
                               "WHERE i.business_id = ? AND i.is_deleted = 0")
                    + (own ? QStringLiteral(" AND i.created_by = ?") : QString()) + QStringLiteral(" ORDER BY i.created_at, ii.id"),
                binds()));
        }
        if (types.contains(QStringLiteral("customers"))) {
            // The parentheses are essential: AND binds tighter than OR, so without them customers
            // assigned to the user would match even when deleted or from another business. The uid
            // fills two placeholders, which is why binds() does not fit.
            g.tables.push_back(select(c, QStringLiteral("customers"), QStringLiteral("customers"),
                QStringLiteral("SELECT * FROM customers WHERE business_id = ? AND is_deleted = 0")
                    + (own ? QStringLiteral(" AND (created_by = ? OR assigned_to_user_id = ?)") : QString())
                    + QStringLiteral(" ORDER BY name, id"),
                own ? SqlValues { business, uid, uid } : SqlValues { business }));
        }
        if (types.contains(QStringLiteral("expenses"))) {
            g.tables.push_back(select(c, QStringLiteral("expenses"), QStringLiteral("expenses"),
                QStringLiteral("SELECT * FROM expenses WHERE business_id = ? AND is_deleted = 0") + mine
                    + QStringLiteral(" ORDER BY date, id"),
                binds()));
        }
        if (types.contains(QStringLiteral("inventory"))) {
            g.tables.push_back(select(c, QStringLiteral("inventory"), QStringLiteral("inventory_items"),
                QStringLiteral("SELECT * FROM inventory_items WHERE business_id = ? AND is_deleted = 0") + mine
                    + QStringLiteral(" ORDER BY name, id"),
                binds()));
        }
        // Accounts belong to the business, not to a member: an "own" scope leaves them out.
        if (types.contains(QStringLiteral("accounts")) && !own) {
            // For an own scope the table is not added at all, so the file has no "accounts"
            // section rather than an empty one.
            g.tables.push_back(select(c, QStringLiteral("accounts"), QStringLiteral("cash_accounts"),
                QStringLiteral("SELECT * FROM cash_accounts WHERE business_id = ? AND is_deleted = 0 ORDER BY name, id"),
                { business }));
        }
        return g;
    }));
    if (types.contains(QStringLiteral("settings"))) {
        gathered->hasSettings = true;
        for (const QString& key : profileKeys()) {
            const QVariant v = r.profile.value(key);
            // A missing key gives an invalid QVariant and is skipped, as is a value that is not
            // text.
            if (v.typeId() == QMetaType::QString)
                gathered->settings.insert(key, v.toString());
        }
        gathered->settings.insert(QStringLiteral("language"), r.language);
        gathered->settings.insert(QStringLiteral("reducedMotion"), r.reducedMotion);
    }
    if (onPhase)
        onPhase(Phase::building);

    const QString name = fileName(r.now, r.format);
    const QString path = QDir(r.folder).filePath(name);
    // Empty means success. The writer sets it before the promise finishes and run reads it after
    // the thread has ended, so it needs no lock.
    auto error = std::make_shared<QString>();
    const Request request = r;
    auto done = std::make_shared<QPromise<void>>();
    // Awaiting this future instead of the thread itself lets the coroutine suspend while the file
    // is written, rather than block the caller.
    QFuture<void> finished = done->future();
    done->start();
    // The rows are freed on the writer's thread too: releasing a big export here would hold up
    // the interface.
    std::unique_ptr<QThread> writer(QThread::create([held = std::move(gathered), request, path, error, done]() mutable {
        // Declared first, so it is destroyed last, after the file and the rows, and on the early
        // returns too. Without it a failed mkpath would leave run waiting forever.
        struct Finish {
            std::shared_ptr<QPromise<void>> promise;
            ~Finish() { promise->finish(); }
        } finish { done };
        // Freed before the promise is finished, so the interface never waits for it.
        const std::shared_ptr<Gathered> data = std::move(held);
        if (!QDir().mkpath(request.folder)) {
            *error = QStringLiteral("The folder cannot be made.");
            return;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = file.errorString();
            return;
        }
        if (request.format == QLatin1String("json"))
            writeJson(file, *data, request);
        else
            writeCsv(file, *data);
        // Nothing of a failed write stays behind: the file appears only when complete.
        if (!file.commit())
            *error = file.errorString();
        else
            PrivateFiles::narrow(path);
    }));
    writer->start();
    co_await finished;
    // The promise finishes shortly before the thread does. Destroying a QThread that is still
    // running aborts the program, so this short wait closes the gap.
    writer->wait();
    // Raised here, on the coroutine's side, because an exception cannot cross from the writer
    // thread by itself.
    if (!error->isEmpty())
        throw std::runtime_error(error->toStdString());
    co_return Result { path, name };
}

} // namespace kivora
