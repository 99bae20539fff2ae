/*
 * Runs the kivora-db program's queue command as a separate process on database files and checks
 * its exit code, output and error text. One test fills a queue, closes the database and compares
 * the printed counts; the other passes files that hold no usable queue. Both also check that the
 * command leaves the disk as it was.
 */
#include "dao_fixture.h"

#include "core/database/daos/sync_queue_dao.h"
#include "core/sync/outbox_write_scope.h"

#include <QFile>
#include <QProcess>

using namespace kivora;
using namespace kivora::testing;

namespace {

struct Result {
    int exitCode;
    QString out;
    QString err;
};

// KIVORA_TEST_BINARY_DIR must name the directory that holds bin/kivora-db. The call blocks until
// the process ends, for at most 30 seconds.
Result queueCommand(const QString& file)
{
    QProcess p;
    p.start(qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/bin/kivora-db"),
        { QStringLiteral("queue"), file });
    p.waitForFinished(30000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
        QString::fromUtf8(p.readAllStandardError()) };
}

class KivoraDbQueueTest : public DaoTest { };

TEST_F(KivoraDbQueueTest, CountsEveryStatusInOrderAndChangesNothing)
{
    const SyncQueueDao* queue = &db().syncQueueDao();
    run([queue](Connection& c) {
        OutboxWriteScope scope(c, *queue, 1000);
        for (int i = 0; i < 5; ++i) {
            scope.enqueue(QStringLiteral("customer"), QStringLiteral("c%1").arg(i),
                QStringLiteral("create"), QStringLiteral("{}"), 1);
        }
        // Of c0 to c4, two become failed and one cancelled, which leaves c0 and c4 as the two
        // pending.
        c.execute(QStringLiteral("UPDATE sync_queue SET status = 'failed' WHERE entity_id IN "
                                 "('c1', 'c2')"));
        c.execute(QStringLiteral("UPDATE sync_queue SET status = 'cancelled' WHERE entity_id = "
                                 "'c3'"));
    });
    // Closing first keeps this process from changing the file between the two byte comparisons.
    db().close();
    const QByteArray before = [&] {
        QFile f(path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const Result r = queueCommand(path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Statuses without entries are printed as zero, so the set of lines is fixed.
    EXPECT_EQ(r.out,
        QStringLiteral("pending=2\nprocessing=0\ncompleted=0\nfailed=2\nconflict=0\n"
                       "cancelled=1\n"));
    QFile after(path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(KivoraDbQueueTest, AMissingOrForeignFileIsAnError)
{
    const QString missing = dir_.filePath(QStringLiteral("missing.sqlite"));
    const QString garbage = dir_.filePath(QStringLiteral("garbage.sqlite"));
    const QString foreign = dir_.filePath(QStringLiteral("foreign.sqlite"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // A valid SQLite database, but without a sync_queue table.
    RawFile::exec(foreign, QStringLiteral("CREATE TABLE notes (id TEXT);"));
    for (const QString& file : { missing, garbage, foreign }) {
        const Result r = queueCommand(file);
        EXPECT_EQ(r.exitCode, 1) << file.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << file.toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << file.toStdString();
    }
    // SQLite creates a missing file on a default open, so the command must not open it that way.
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
