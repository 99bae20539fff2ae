/*
 * Runs the kivora-db command as a separate process and judges it by its exit code and printed
 * text. Its load command fills a shop database with sales and its check command says whether the
 * records agree with each other. The tests damage a loaded file through SQLite, or kill a load
 * partway, and then run check on what is left. Exit code 0 goes with "ok", 1 with a failed check
 * and 2 with bad arguments.
 */
#include <QFile>

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// The test run has to set this variable; unset, it reads as empty and the path becomes
// /bin/kivora-db.
QString tool()
{
    return qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/bin/kivora-db");
}

struct ToolRun {
    int code = -1;
    QString out;
};

// Waits up to 60 seconds for the command to end. Only standard output is returned, trimmed so that
// a final line break does not spoil the comparison with "ok".
ToolRun runTool(const QStringList& args)
{
    QProcess p;
    p.start(tool(), args);
    p.waitForFinished(60000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed() };
}

// Changes the file behind the tool's back; one call may hold several statements separated by
// semicolons. The connection is closed before returning, so the check that follows opens a file
// nobody else holds.
void sql(const QString& file, const char* statement)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

// The directory is new for each test and removed with it, so no database or log is carried from
// one test to another.
class KivoraDbSalesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("shop.db")); }
    QString log() const { return dir.filePath(QStringLiteral("committed.log")); }
};

TEST_F(KivoraDbSalesTest, BadArgumentsGiveUsage)
{
    // In turn: no count, a count that is not a number, --seed without its value, no file, and
    // --committed without its log.
    for (const QStringList& args : { QStringList { "load", file() },
             QStringList { "load", file(), "x" }, QStringList { "load", file(), "3", "--seed" },
             QStringList { "check" }, QStringList { "check", file(), "--committed" } })
        EXPECT_EQ(runTool(args).code, 2) << args.join(' ').toStdString();
}

// Each corruption is one way a half-written sale shows; check must name it.
TEST_F(KivoraDbSalesTest, CheckFindsWhatDoesNotAddUp)
{
    ASSERT_EQ(runTool({ "load", file(), "40", "--seed", "3" }).code, 0);
    // The untouched load has to pass first; otherwise a failure further down could not be blamed
    // on the statement that was run.
    ASSERT_EQ(runTool({ "check", file() }).out, QStringLiteral("ok"));
    const QString pristine = dir.filePath(QStringLiteral("pristine.db"));
    ASSERT_TRUE(QFile::copy(file(), pristine));
    struct Case {
        const char* statement;
        const char* says;
    };
    const Case cases[] = {
        { "DELETE FROM debts WHERE rowid = (SELECT MIN(rowid) FROM debts)", "receivables" },
        { "DELETE FROM cash_transactions WHERE rowid = (SELECT MIN(rowid) FROM cash_transactions)",
            "deposits" },
        { "UPDATE inventory_items SET quantity = quantity + 1 WHERE rowid = 1", "stock of" },
        { "UPDATE customers SET balance = balance + 5 WHERE id = 'cust-1'", "balance of customer" },
        { "UPDATE cash_accounts SET balance = balance - 5 WHERE id = 'pm_cash'",
            "balance of account" },
        { "DELETE FROM invoice_items WHERE invoice_id = (SELECT MIN(id) FROM invoices)", "" },
        { "DELETE FROM sync_queue WHERE entity_type = 'invoice' AND rowid = (SELECT MIN(rowid) "
          "FROM sync_queue WHERE entity_type = 'invoice')",
            "no outbox entry" },
        { "DELETE FROM invoices WHERE rowid = (SELECT MIN(rowid) FROM invoices)", "has no sale" },
        // The debt paid in full while its sale still says partial: one truth broken.
        { "UPDATE debts SET paid_amount = original_amount, status = 'paid' "
          "WHERE rowid = (SELECT MIN(rowid) FROM debts)",
            "does not match" },
        { "DELETE FROM debt_payments WHERE rowid = (SELECT MIN(rowid) FROM debt_payments)", "has payments of" },
        { "UPDATE invoices SET status = 'paid' WHERE status = 'partial'", "still due" },
    };
    for (const Case& c : cases) {
        // QFile::copy() does not overwrite, so the old file must go first. Starting each case from
        // the pristine copy keeps the damage of one case out of the next.
        QFile::remove(file());
        ASSERT_TRUE(QFile::copy(pristine, file()));
        sql(file(), c.statement);
        const ToolRun r = runTool({ "check", file() });
        EXPECT_EQ(r.code, 1) << c.statement;
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(c.says))) << c.statement << ": " << r.out.toStdString();
    }
}

// A record the engine pushed keeps no entry: the completed entry was removed.
TEST_F(KivoraDbSalesTest, PushedRecordsNeedNoEntry)
{
    ASSERT_EQ(runTool({ "load", file(), "20", "--seed", "5" }).code, 0);
    sql(file(), "UPDATE invoices SET sync_status = 'synced'; UPDATE debts SET sync_status = 'synced'; "
                "UPDATE cash_transactions SET sync_status = 'synced'; "
                "UPDATE debt_payments SET sync_status = 'synced'; "
                "DELETE FROM sync_queue WHERE entity_type IN ('invoice', 'debt', 'cash_transaction', "
                "'debt_payment')");
    const ToolRun r = runTool({ "check", file() });
    EXPECT_EQ(r.out, QStringLiteral("ok"));
    EXPECT_EQ(r.code, 0);
}

// The load killed at random moments never leaves a sale half-written, and every sale it
// reported as committed is there.
TEST_F(KivoraDbSalesTest, KilledLoadLeavesOnlyWholeSales)
{
    // The fixed seed makes the kill counts the same in each run, though the exact moment of a kill
    // still varies.
    QRandomGenerator rng(20261219);
    QFile committed(log());
    // The database and this log are both kept through all 30 rounds, so each check also covers the
    // sales reported in earlier rounds.
    ASSERT_TRUE(committed.open(QIODevice::WriteOnly | QIODevice::Append));
    for (int round = 0; round < 30; ++round) {
        QProcess p;
        p.start(tool(), { "load", file(), "100000", "--seed", QString::number(round) });
        ASSERT_TRUE(p.waitForStarted());
        // Kill after a random number of reported sales (none: during start-up or seeding).
        const int lines = int(rng.bounded(round == 0 ? 1 : 0, 12)); // the file exists after round 0
        QByteArray seen;
        // The upper bound is left out, so `lines` is at most 11; at 0 the loop is skipped and the
        // kill follows the start directly. The state is tested too, so a tool that ends by itself
        // cannot keep the loop waiting for lines that never come.
        while (seen.count('\n') < lines && p.state() == QProcess::Running) {
            p.waitForReadyRead(2000);
            seen += p.readAllStandardOutput();
        }
        p.kill();
        p.waitForFinished();
        // Sales reported between the last read and the kill are still in the pipe. Without this
        // read they would be missing from the log and never be checked.
        seen += p.readAllStandardOutput();
        committed.write(seen);
        // The check runs in another process and sees only what has left this file's buffer.
        committed.flush();
        const ToolRun check = runTool({ "check", file(), "--committed", log() });
        // Stops at the first bad round, because the same database goes on into the next one and
        // would fail there again.
        ASSERT_EQ(check.out, QStringLiteral("ok")) << "after round " << round;
        ASSERT_EQ(check.code, 0);
    }
}

} // namespace
