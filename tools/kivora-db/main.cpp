// kivora-db: opens (creating or upgrading) or describes a database file of the application.

#include "queue_counts.h"
#include "report_print.h"
#include "sale_check.h"
#include "sale_load.h"
#include "schema_dump.h"

#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kivora;

namespace {

// Gives back 2, the exit code for a command line that cannot be used, so main can return the call
// directly; failures of the file itself give 1.
int usage(QTextStream& err)
{
    err << "usage: kivora-db open FILE    open FILE through the application's database, creating "
           "or "
           "upgrading it\n"
           "       kivora-db schema FILE  print the tables, columns, keys and indexes of FILE\n"
           "       kivora-db queue FILE   print the number of outbox entries in each status\n"
           "       kivora-db load FILE N [--seed S]\n"
           "                              record N random sales through the sale recorder,\n"
           "                              printing \"sale <id> <number>\" after each commit\n"
           "       kivora-db check FILE [--committed LOG]\n"
           "                              read FILE only and print \"ok\" or the first record whose\n"
           "                              sale, expense, account or stock does not add up (exit 1)\n"
           "       kivora-db report KIND FILE [--from yyyy-MM-dd] [--to yyyy-MM-dd] [--business ID]\n"
           "                              read FILE only and print a report (pnl, balance-sheet,\n"
           "                              cash-flow, vat, sales, expenses, ar-aging, ap-aging,\n"
           "                              inventory-valuation) as JSON\n";
    err.flush();
    return 2;
}

// The parameters are references held across the await, so the caller must keep the database and
// both streams alive until the task ends; main does so by waiting on it. An exception from the
// query becomes a message and exit code 1.
QCoro::Task<int> openFile(AppDatabase& db, QTextStream& out, QTextStream& err)
{
    try {
        const qint64 version = co_await db.run(
            [](Connection& c) { return c.scalar(QStringLiteral("PRAGMA user_version")).toInt(); });
        out << "user_version=" << version << Qt::endl;
        co_return 0;
    } catch (const std::exception& e) {
        err << "Cannot open " << db.filePath() << ": " << QString::fromUtf8(e.what()) << Qt::endl;
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the waitFor calls below, which run an event loop until their task is done.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Without the program name, the command is args[0] and the file args[1] in every branch below.
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == QLatin1String("load")) {
        bool countOk = false;
        // value(2) yields an empty text when N is absent, which leaves countOk false, so a short
        // command line ends in the usage text instead of an index out of range.
        const qint64 count = args.value(2).toLongLong(&countOk);
        bool seedOk = true;
        quint32 seed = 1;
        if (args.size() == 5 && args[3] == QLatin1String("--seed"))
            seed = args[4].toUInt(&seedOk);
        // Three arguments (load FILE N) or five (with --seed S) are accepted. With "load a.db 10
        // --seed" there are four, so the seed is not read and the usage text is shown.
        if ((args.size() != 3 && args.size() != 5) || (args.size() == 5 && args[3] != QLatin1String("--seed"))
            || !countOk || count < 0 || !seedOk)
            return usage(err);
        return QCoro::waitFor(tools::runSaleLoad(args[1], count, seed, out, err));
    }
    // The report command checks its own arguments, so it must be taken before the test for exactly
    // two arguments below.
    if (!args.isEmpty() && args[0] == QLatin1String("report"))
        return tools::printReport(args.mid(1), out, err);
    if (!args.isEmpty() && args[0] == QLatin1String("check")) {
        if (args.size() == 2)
            return tools::checkSales(args[1], QString(), out, err);
        if (args.size() == 4 && args[2] == QLatin1String("--committed"))
            return tools::checkSales(args[1], args[3], out, err);
        return usage(err);
    }
    // The remaining commands take one file and nothing else; past this test both indexes exist.
    if (args.size() != 2) {
        return usage(err);
    }
    const QString& command = args[0];
    const QString& file = args[1];
    if (command == QLatin1String("open")) {
        AppDatabase db(file);
        return QCoro::waitFor(openFile(db, out, err));
    }
    if (command == QLatin1String("schema")) {
        return tools::dumpSchema(file, out, err) ? 0 : 1;
    }
    if (command == QLatin1String("queue")) {
        return tools::printQueueCounts(file, out, err) ? 0 : 1;
    }
    return usage(err);
}
