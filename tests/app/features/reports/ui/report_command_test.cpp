/*
 * Runs the kivora-db program's report subcommand as a child process against the fixture's own
 * database file and compares what it prints with what the providers compute in this process. The
 * fixture seeds rows dated back from today and narrows the providers' range, so a test must pass
 * matching dates to the tool before the two sides can agree. The remaining tests cover the range
 * chosen without dates, and the exit code and message for requests or files the tool turns down.
 */
#include "reports_provider_fixture.h"

#include "features/reports/data/report_json.h"
#include "features/reports/data/reports_providers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program from the directory named in the environment, puts "report" before the given
// arguments and waits up to 30 seconds. The two output streams are kept apart so a test can demand
// an empty standard output when a request fails.
Result runTool(const QStringList& args)
{
    QProcess p;
    p.start(qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/bin/kivora-db"),
        QStringList { QStringLiteral("report") } + args);
    p.waitForFinished(30000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
}

// Hashes the whole file, so equal digests before and after a run mean that its bytes were not
// touched.
QByteArray digest(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class ReportCommandTest : public ReportsProviderTest {
protected:
    void SetUp() override
    {
        // The base class goes first: the clock, the container and the database used below come
        // from it.
        ReportsProviderTest::SetUp();
        // The tool reads the wall clock: the providers do too here.
        *time.micros = QDateTime::currentMSecsSinceEpoch() * 1000;
        const QDate today = QDate::currentDate();
        // Dates are counted back from today, so each row keeps its place in the range on whatever
        // day the test runs.
        auto day = [today](int back) { return today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd")); };
        addSale(QStringLiteral("s1"), day(3) + QStringLiteral("T10:00:00"), QStringLiteral("paid"), 10000, 1525.42);
        addSale(QStringLiteral("s2"), day(40) + QStringLiteral("T10:00:00"), QStringLiteral("partial"), 7000);
        // At 100 days back this sale lies before the 60-day range set below, yet it is the oldest
        // dated row, which the test without dates relies on.
        addSale(QStringLiteral("s3"), day(100) + QStringLiteral("T10:00:00"), QStringLiteral("unpaid"), 3000.5);
        addExpense(QStringLiteral("e1"), day(2), QStringLiteral("Rent, shop"), 4000, QStringLiteral("incl. VAT"));
        addExpense(QStringLiteral("e2"), day(50), QStringLiteral("=cmd"), 1180);
        exec(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, updated_at) "
                            "VALUES ('a1', ?, 'Drawer', 'cash', 25000, 1, 1)"),
            { QString::fromLatin1(kShop) });
        settle();
        // Sixty days back takes in s1, s2 and both expenses (3, 40, 2 and 50 days) and leaves s3
        // out.
        from = today.addDays(-60);
        reportDateRangeProvider.notifier(c()).setCustomRange(from.startOfDay(), today.startOfDay());
        settle();
    }

    // Reads a provider as the JSON record the tool should print. The listener does nothing; its
    // subscription is held over both settle and the read, until the function returns.
    template <class P> OrderedMap providerJson(const P& provider)
    {
        QObject owner;
        const Subscription s = c().listen(provider, &owner, [](const auto&, const auto&) {}, true);
        settle();
        return reportJson(c().read(provider));
    }

    QDate from;
};

TEST_F(ReportCommandTest, EachKindPrintsWhatItsProviderComputes)
{
    // Worked out before the tool first runs, over the custom range from SetUp; the same two dates
    // go to the tool below.
    const std::map<QString, OrderedMap> expected {
        { QStringLiteral("pnl"), providerJson(pnlReportProvider) },
        { QStringLiteral("balance-sheet"), providerJson(balanceSheetProvider) },
        { QStringLiteral("cash-flow"), providerJson(cashFlowReportProvider) },
        { QStringLiteral("vat"), providerJson(vatSummaryProvider) },
        { QStringLiteral("sales"), providerJson(salesReportProvider) },
        { QStringLiteral("expenses"), providerJson(expenseReportProvider) },
        { QStringLiteral("ar-aging"), providerJson(arAgingProvider) },
        { QStringLiteral("ap-aging"), providerJson(apAgingProvider) },
        { QStringLiteral("inventory-valuation"), providerJson(inventoryValuationProvider) },
    };
    // Moves everything still in the write-ahead log into the main file and empties the log.
    // Without this the digest would miss recent rows, and a later checkpoint could change the file
    // though no data had changed.
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString file = db().filePath();
    const QByteArray before = digest(file);
    for (const auto& [kind, record] : expected) {
        SCOPED_TRACE(kind.toStdString());
        const Result r = runTool({ kind, file, QStringLiteral("--from"), from.toString(Qt::ISODate), QStringLiteral("--to"),
            QDate::currentDate().toString(Qt::ISODate) });
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::optional<OrderedMap> printed = OrderedJson::parseObject(r.out.toUtf8());
        // Stops here on output that does not parse, because the optional is dereferenced next.
        ASSERT_TRUE(printed);
        const QStringList keys = printed->keys();
        // These five keys come first, in this order, and describe the request; the report's own
        // fields follow.
        EXPECT_EQ(keys.mid(0, 5), (QStringList { "kind", "business", "from", "to", "now" }));
        EXPECT_EQ(printed->value(QStringLiteral("kind")).toString(), kind);
        EXPECT_EQ(printed->value(QStringLiteral("business")).toString(), QString::fromLatin1(kShop));
        // The remaining entries are copied in printed order, so comparing them as text also
        // notices a changed key order.
        OrderedMap rest;
        for (const auto& [key, value] : printed->entries())
            if (!QStringList { "kind", "business", "from", "to", "now" }.contains(key))
                rest.insert(key, value);
        EXPECT_EQ(OrderedJson::text(rest), OrderedJson::text(record));
    }
    // Nine reports later the database file is still the same byte for byte.
    EXPECT_EQ(digest(file), before);
}

TEST_F(ReportCommandTest, WithoutDatesFromTheFirstDatedRowToToday)
{
    const Result r = runTool({ QStringLiteral("pnl"), db().filePath() });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const OrderedMap printed = OrderedJson::parseObject(r.out.toUtf8()).value_or(OrderedMap());
    // The start falls on the day of s3, 100 days back, and not on the providers' 60-day start,
    // which the tool knows nothing of.
    EXPECT_EQ(printed.value(QStringLiteral("from")).toString(), QDate::currentDate().addDays(-100).toString(Qt::ISODate));
    EXPECT_EQ(printed.value(QStringLiteral("to")).toString(), QDate::currentDate().toString(Qt::ISODate));
    // Every confirmed sale, the unpaid one too, without VAT (1,525 in whole shillings).
    EXPECT_EQ(printed.value(QStringLiteral("invoiceCount")).toLongLong(), 3);
    // 8,475 + 7,000 + 3,000.5 makes 18,475.5.
    EXPECT_DOUBLE_EQ(printed.value(QStringLiteral("totalRevenue")).toDouble(), 10000 - 1525 + 7000 + 3000.5);
}

TEST_F(ReportCommandTest, BadRequestsAndUnreadableFilesExitWithTheirReason)
{
    QTemporaryDir dir;
    const QString file = db().filePath();
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    {
        QFile t(text);
        t.open(QIODevice::WriteOnly);
        t.write("this is not a database, it is a note with enough bytes to have a header of its own....");
    }
    const QString bare = dir.filePath(QStringLiteral("bare.sqlite"));
    const QString future = dir.filePath(QStringLiteral("future.sqlite"));
    {
        // Both connections end with this block, before the tool opens the files.
        Connection c(bare);
        // A table with a familiar name but only an id column must not be enough to pass as a
        // Kivora database.
        c.execute(QStringLiteral("CREATE TABLE invoices (id TEXT)"));
        Connection f(future);
        f.execute(QStringLiteral("PRAGMA user_version = 99"));
    }
    struct Case {
        QStringList args;
        int exitCode;
        const char* reason;
    };
    // This path is never created here. SQLite can create a file on opening it, so its absence is
    // checked again after the runs.
    const QString missing = dir.filePath(QStringLiteral("nothing.sqlite"));
    // Exit code 2 stands for a request that makes no sense and 1 for a file that cannot be used.
    // 2026-02-30 has the right form but is no calendar day, while 26-1-1 already fails on its
    // form.
    const Case cases[] = {
        { { QStringLiteral("profit"), file }, 2, "Unknown report kind" },
        { { QStringLiteral("pnl"), file, QStringLiteral("--from"), QStringLiteral("2026-02-30") }, 2, "is not a day" },
        { { QStringLiteral("pnl"), file, QStringLiteral("--to"), QStringLiteral("26-1-1") }, 2, "is not a day" },
        { { QStringLiteral("pnl"), file, QStringLiteral("--from"), QStringLiteral("2026-03-02"), QStringLiteral("--to"),
              QStringLiteral("2026-03-01") },
            2, "is after --to" },
        { { QStringLiteral("pnl"), file, QStringLiteral("--from") }, 2, "needs a value" },
        { { QStringLiteral("pnl"), missing }, 1, "No such file" },
        { { QStringLiteral("pnl"), text }, 1, "Cannot read" },
        { { QStringLiteral("pnl"), bare }, 1, "Not a Kivora database" },
        { { QStringLiteral("pnl"), future }, 1, "newer than this program's" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = runTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // Only a part of the message is compared, so the words around it may change.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(missing));

    // A second business: the tool asks which.
    addSale(QStringLiteral("k1"), QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("paid"), 500);
    // The sale is moved to the second business after it is added, since addSale is given no
    // business here.
    exec(QStringLiteral("UPDATE invoices SET business_id = ? WHERE id = 'k1'"), { QString::fromLatin1(kKiosk) });
    const Result several = runTool({ QStringLiteral("pnl"), file });
    EXPECT_EQ(several.exitCode, 2);
    EXPECT_TRUE(several.err.contains(QStringLiteral("several businesses"))) << several.err.toStdString();
    // With the business named, only k1 counts, so the revenue is 500 and the fixture's other sales
    // stay out.
    const Result picked = runTool({ QStringLiteral("pnl"), file, QStringLiteral("--business"), QString::fromLatin1(kKiosk) });
    EXPECT_EQ(picked.exitCode, 0) << picked.err.toStdString();
    EXPECT_DOUBLE_EQ(OrderedJson::parseObject(picked.out.toUtf8()).value_or(OrderedMap())
                         .value(QStringLiteral("totalRevenue")).toDouble(),
        500);
}

} // namespace
