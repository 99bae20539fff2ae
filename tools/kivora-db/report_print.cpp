/*
 * Turns a report request from the command line into one JSON record on the output stream. The
 * arguments are parsed into a Request, the file is opened read-only and its schema version and
 * tables are checked, and then the business and the days that were not given are filled in from
 * the data and the clock. Only then are the report's sources read and computed. Refused requests
 * return 2 and files that cannot be used return 1, with the reason on the error stream.
 */
#include "report_print.h"

#include "core/database/connection.h"
#include "core/database/database_errors.h"
#include "core/database/schema_migrator.h"
#include "features/reports/data/report_json.h"
#include "features/reports/data/report_source_reader.h"

#include <QDate>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace kivora::tools {

namespace {

using namespace Qt::Literals::StringLiterals;

// Serves twice: as the tables a file must have to be accepted, and as the places where business
// ids are looked for.
const QStringList& reportTables()
{
    static const QStringList tables { u"invoices"_s, u"invoice_items"_s, u"expenses"_s,
        u"inventory_items"_s, u"cash_accounts"_s, u"cash_transactions"_s, u"debts"_s };
    return tables;
}

// An invalid from or to means that the option was not given. hasBusiness tells an empty --business
// value from an absent option, since only the absent one starts the search for a business.
struct Request {
    ReportKind kind = ReportKind::pnl;
    QString file;
    QDate from;
    QDate to;
    QString business;
    bool hasBusiness = false;
};

// Accepts a text only if it formats back to itself, so one day has one spelling. "2024-02-30"
// fails because there is no such day.
std::optional<QDate> parseDay(const QString& text)
{
    const QDate d = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (!d.isValid() || d.toString(u"yyyy-MM-dd"_s) != text)
        return std::nullopt;
    return d;
}

// The reason the request is refused, or empty.
QString parse(const QStringList& args, Request& r)
{
    if (args.size() < 2)
        return u"usage: kivora-db report KIND FILE [--from yyyy-MM-dd] [--to yyyy-MM-dd] [--business ID]"_s;
    const std::optional<ReportKind> kind = reportKindFromPath(args[0]);
    if (!kind)
        return u"Unknown report kind \""_s + args[0] + u"\"; one of: "_s + reportKindPaths().join(u", "_s);
    r.kind = *kind;
    r.file = args[1];
    // Options are read as pairs of name and value after KIND and FILE; a repeated option keeps its
    // last value.
    for (qsizetype i = 2; i < args.size(); i += 2) {
        const QString& option = args[i];
        // With "pnl a.db --from" the size is 3, so at i = 2 the value's index 3 is already past
        // the end.
        if (i + 1 >= args.size())
            return option + u" needs a value"_s;
        const QString& value = args[i + 1];
        if (option == "--from"_L1 || option == "--to"_L1) {
            const std::optional<QDate> day = parseDay(value);
            if (!day)
                return option + u" is not a day (yyyy-MM-dd): "_s + value;
            (option == "--from"_L1 ? r.from : r.to) = *day;
        } else if (option == "--business"_L1) {
            r.business = value;
            r.hasBusiness = true;
        } else {
            return u"Unknown option "_s + option;
        }
    }
    // Compared only when both days were given; a defaulted start is fitted to the end day in
    // printReport.
    if (r.from.isValid() && r.to.isValid() && r.from > r.to)
        return u"--from "_s + r.from.toString(u"yyyy-MM-dd"_s) + u" is after --to "_s + r.to.toString(u"yyyy-MM-dd"_s);
    return {};
}

// The same id turns up in several tables, so a set drops the repeats. The final sort makes the
// list independent of the table order.
QStringList businessesIn(Connection& c)
{
    QSet<QString> seen;
    QStringList out;
    for (const QString& table : reportTables()) {
        // A line belongs to its sale through invoice_id, and the sale's business is already read
        // from invoices.
        if (table == "invoice_items"_L1)
            continue;
        c.query(u"SELECT DISTINCT business_id FROM "_s + table + u" WHERE business_id IS NOT NULL ORDER BY business_id"_s,
            {}, [&](const auto& row) {
                const QString id = row.value(0).toText();
                if (!id.isEmpty() && !seen.contains(id)) {
                    seen.insert(id);
                    out << id;
                }
            });
    }
    out.sort();
    return out;
}

// The first local day any sale or expense of the business is dated.
QDate firstDatedDay(Connection& c, const QString& business)
{
    QDate first;
    // ISO days sort as text in calendar order, so MIN finds the earliest. Empty dates are left out
    // because they would sort before every day.
    for (const char* sql : { "SELECT MIN(substr(date, 1, 10)) FROM invoices WHERE business_id = ? AND date <> ''",
             "SELECT MIN(substr(date, 1, 10)) FROM expenses WHERE business_id = ? AND date <> ''" }) {
        const SqlValue v = c.scalar(QString::fromLatin1(sql), { business });
        const QDate d = QDate::fromString(v.toText(), u"yyyy-MM-dd"_s);
        if (d.isValid() && (!first.isValid() || d < first))
            first = d;
    }
    return first;
}

} // namespace

int printReport(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Request r;
    if (const QString reason = parse(args, r); !reason.isEmpty()) {
        err << reason << Qt::endl;
        return 2;
    }
    if (!QFileInfo(r.file).isFile()) {
        err << "No such file: " << r.file << Qt::endl;
        return 1;
    }
    try {
        Connection c(r.file, Connection::OpenMode::readOnly);
        const qint64 version = c.scalar(u"PRAGMA user_version"_s).toInt();
        // A file from a newer program may hold data this one would misread, so it is refused
        // before its tables are read.
        if (version > SchemaMigrator::kSchemaVersion) {
            err << "The database of " << r.file << " is at schema " << version << ", newer than this program's "
                << SchemaMigrator::kSchemaVersion << Qt::endl;
            return 1;
        }
        // Gathers all the missing tables first, so that one message names them together.
        QStringList missing;
        for (const QString& table : reportTables()) {
            if (c.scalar(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"_s, { table }).toInt() == 0)
                missing << table;
        }
        if (!missing.isEmpty()) {
            err << "Not a Kivora database: " << r.file << " (no " << missing.join(u", "_s) << " table)" << Qt::endl;
            return 1;
        }
        QString business = r.business;
        // Without --business a single business is taken as meant, and several are an error rather
        // than a guess. A file with none goes on with an empty id, as value(0) of an empty list
        // gives.
        if (!r.hasBusiness) {
            const QStringList businesses = businessesIn(c);
            if (businesses.size() > 1) {
                err << r.file << " holds several businesses; pick one with --business: " << businesses.join(u", "_s)
                    << Qt::endl;
                return 2;
            }
            business = businesses.value(0);
        }
        // Read once, so the default end day, the sources and the printed "now" all rest on the
        // same moment.
        const QDateTime now = QDateTime::currentDateTime();
        const QDate from = r.from.isValid() ? r.from : firstDatedDay(c, business);
        const QDate to = r.to.isValid() ? r.to : now.date();
        // Falls back to a single day when nothing is dated or the start lies after the end. With
        // --to 2024-01-31 and a first record on 2024-03-05, start becomes 2024-01-31.
        const QDate start = from.isValid() && from <= to ? from : to;
        const ReportDateRange range(start.startOfDay(), to.startOfDay(), ReportPeriod::custom);
        const ReportSources sources
            = readReportSources(c, business, reportKindReadsLines(r.kind), reportSourcesFrom(range, now));

        // The request as it was settled comes first, so the output shows which business and days
        // the defaults chose.
        OrderedMap result { { u"kind"_s, reportKindPath(r.kind) }, { u"business"_s, business },
            { u"from"_s, start.toString(u"yyyy-MM-dd"_s) }, { u"to"_s, to.toString(u"yyyy-MM-dd"_s) },
            { u"now"_s, now.toString(Qt::ISODateWithMs) } };
        const OrderedMap record = computeReportJson(r.kind, sources, range, now);
        for (const auto& [key, value] : record.entries())
            result.insert(key, value);
        out << OrderedJson::text(result) << Qt::endl;
        return 0;
    } catch (const std::exception& e) {
        err << "Cannot read " << r.file << ": " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

} // namespace kivora::tools
