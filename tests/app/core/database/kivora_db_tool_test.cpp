/*
 * Runs the kivora-db program as a child process on the fixture's database path and judges it by
 * exit code, output and the file it leaves. runTool passes the arguments on and gathers the
 * results; the tests then read the user version through RawFile, so success does not rest on the
 * tool's own report.
 */
#include "database_fixture.h"
#include "old_schema_writer.h"

#include <QFile>
#include <QProcess>

using namespace kivora::testing;

namespace {

struct Result {
    int exitCode;
    QString out;
    QString err;
};

Result runTool(const QStringList& args)
{
    QProcess p;
    p.start(
        qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/bin/kivora-db"), args);
    // Exit code and streams are read after this wait, which lasts 30000 ms, or 30 seconds, at
    // most.
    p.waitForFinished(30000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
        QString::fromUtf8(p.readAllStandardError()) };
}

} // namespace

class KivoraDbToolTest : public DatabaseTest { };

TEST_F(KivoraDbToolTest, OpenCreatesOrUpgradesAndSchemaDescribes)
{
    const Result created = runTool({ QStringLiteral("open"), path() });
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_EQ(created.out.trimmed(), QStringLiteral("user_version=21"));

    const Result schema = runTool({ QStringLiteral("schema"), path() });
    EXPECT_EQ(schema.exitCode, 0);
    EXPECT_TRUE(schema.out.contains(QStringLiteral("journal_mode=wal")));
    EXPECT_TRUE(schema.out.contains(QStringLiteral("table cash_accounts\n")));
    EXPECT_TRUE(schema.out.contains(QStringLiteral("  primary key (business_id, id)\n")));
    EXPECT_TRUE(schema.out.contains(
        QStringLiteral("  foreign key invoice_id -> invoices(id) ON DELETE CASCADE\n")));
    // The leading newline ties the match to the start of a line, so an entry on the very first
    // line of output would not count.
    EXPECT_EQ(schema.out.count(QStringLiteral("\nindex ")), 26);
    EXPECT_EQ(schema.out.count(QStringLiteral("\ntable ")), 17);

    QFile::remove(path());
    OldSchemaWriter(4).write(path());
    const Result upgraded = runTool({ QStringLiteral("open"), path() });
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.err.toStdString();
    EXPECT_EQ(RawFile::userVersion(path()), 21);
}

TEST_F(KivoraDbToolTest, FailedOpenReportsAndKeepsTheVersion)
{
    // This cash_accounts has no business_id, which the composite key of later versions needs, so
    // the upgrade cannot finish and 16 must stay.
    RawFile::exec(path(),
        QStringLiteral(
            "CREATE TABLE cash_accounts (id TEXT PRIMARY KEY); PRAGMA user_version = 16;"));
    const Result failed = runTool({ QStringLiteral("open"), path() });
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_FALSE(failed.err.isEmpty());
    EXPECT_EQ(RawFile::userVersion(path()), 16);

    QFile garbage(dir_.filePath(QStringLiteral("not-a-database")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // These bytes lack the SQLite file header, so the file exists but is no database.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    EXPECT_NE(runTool({ QStringLiteral("open"), garbage.fileName() }).exitCode, 0);
    EXPECT_EQ(runTool({ QStringLiteral("frobnicate") }).exitCode, 2);
}
