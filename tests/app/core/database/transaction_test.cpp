// All or nothing: a failure after which SQLite ended the whole transaction must not let the
// rest of the operation commit on its own.

#include "core/database/database_errors.h"
#include "database_fixture.h"

#include <sqlite3.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Adds four small tables for provoking failures: records and entries must change together, filler
// takes a large blob to fill the file, and guarded refuses negative numbers.
class TransactionTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        run([](Connection& c) {
            c.execute(QStringLiteral("CREATE TABLE records (id TEXT PRIMARY KEY)"));
            c.execute(QStringLiteral("CREATE TABLE entries (record_id TEXT)"));
            c.execute(QStringLiteral("CREATE TABLE filler (x BLOB)"));
            c.execute(QStringLiteral("CREATE TABLE guarded (x INTEGER)"));
            // RAISE(ROLLBACK) ends the whole transaction, savepoints included, and not just the
            // failing statement. Inserting -1 in an inner step therefore undoes the outer work
            // too.
            c.execute(QStringLiteral("CREATE TRIGGER guarded_refuses BEFORE INSERT ON guarded "
                                     "WHEN NEW.x < 0 BEGIN SELECT RAISE(ROLLBACK, 'no'); END"));
        });
    }

    qint64 count(const char* table)
    {
        // The table name goes into the text because SQL cannot bind an identifier.
        return run([table](Connection& c) {
            return c.scalar(QLatin1String("SELECT count(*) FROM ") + QLatin1String(table)).toInt();
        });
    }

    // A record, a failing inner step whose error the operation catches, then the record's
    // outbox entry.
    void recordWithCaughtInnerFailure(const QString& failing)
    {
        tx([failing](Connection& c) {
            c.execute(QStringLiteral("INSERT INTO records VALUES ('r1')"));
            try {
                // After an ordinary constraint error only this inner part is undone and the outer
                // work may go on. If the error ended the whole transaction, the insert below must
                // be refused, or it would commit alone without its record.
                c.transaction([&](Connection& inner) { inner.execute(failing); });
            } catch (const DatabaseException&) {
            }
            c.execute(QStringLiteral("INSERT INTO entries VALUES ('r1')"));
        });
    }
};

TEST_F(TransactionTest, AnInnerFailureThatEndedTheTransactionFailsTheWholeOperation)
{
    struct Case {
        const char* name;
        bool fillUp;
        QString failing;
        int code; // primary SQLite code the operation fails with; 0: it commits
    };
    // In the last case the second 'r1' breaks the primary key inside the inner part, so the record
    // and its entry still commit and the code is 0.
    const std::vector<Case> cases {
        { "full database", true,
            QStringLiteral("INSERT INTO filler VALUES (zeroblob(200000))"), SQLITE_FULL },
        { "trigger rolls everything back", false, QStringLiteral("INSERT INTO guarded VALUES (-1)"),
            SQLITE_CONSTRAINT },
        { "constraint: only the inner part is undone", false,
            QStringLiteral("INSERT INTO records VALUES ('r1')"), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, and each leaves 'r2' behind, which would spoil the next
        // counts.
        run([](Connection& conn) {
            conn.execute(QStringLiteral("DELETE FROM records"));
            conn.execute(QStringLiteral("DELETE FROM entries"));
        });
        if (c.fillUp) {
            // Just above what the file holds now, so the next big write overflows it.
            run([](Connection& conn) {
                const qint64 pages = conn.scalar(QStringLiteral("PRAGMA page_count")).toInt();
                // Even with SQLite's largest page of 65536 bytes the 200000-byte blob needs four
                // pages, so two spare ones cannot hold it, while the small inserts still fit.
                conn.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
            });
        }
        int failedWith = 0;
        try {
            recordWithCaughtInnerFailure(c.failing);
        } catch (const DatabaseException& e) {
            // Extended codes keep the primary code in the low byte: SQLITE_CONSTRAINT_PRIMARYKEY
            // is 1555, and 1555 & 0xff is 19, SQLITE_CONSTRAINT.
            failedWith = e.sqliteCode() & 0xff;
        }
        EXPECT_EQ(failedWith, c.code);
        // Both tables must show the same number; 0 and 1 together would mean that half of the
        // operation was kept.
        const qint64 expected = c.code == 0 ? 1 : 0;
        EXPECT_EQ(count("records"), expected);
        EXPECT_EQ(count("entries"), expected);
        // The limit stays with the open connection, so it has to be raised again before the insert
        // below and the next case.
        run([](Connection& conn) {
            conn.execute(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        });
        // The connection works normally again afterwards.
        tx([](Connection& conn) { conn.execute(QStringLiteral("INSERT INTO records VALUES ('r2')")); });
        EXPECT_EQ(count("records"), expected + 1);
    }
}

TEST_F(TransactionTest, EveryStatementAfterTheEndIsRefusedWithTheOriginalError)
{
    QStringList seen;
    // The lambda catches each statement's error itself, so the exception expected here comes from
    // tx, which must not report success for a transaction that is gone.
    EXPECT_THROW(tx([&](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO records VALUES ('r1')"));
        try {
            c.execute(QStringLiteral("INSERT INTO guarded VALUES (-1)"));
        } catch (const DatabaseException& e) {
            seen << e.message();
        }
        // A write and a read: the SELECT is refused too, as it would otherwise show the state
        // after the rollback as if the operation were still running.
        for (const char* sql : { "INSERT INTO entries VALUES ('r1')", "SELECT count(*) FROM records" }) {
            try {
                c.execute(QLatin1String(sql));
                seen << QStringLiteral("ran");
            } catch (const DatabaseException& e) {
                seen << e.message();
            }
        }
    }),
        DatabaseException);
    // One message from the trigger and one for each later statement; "ran" in either later place
    // would mean that a statement got through.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_EQ(count("records"), 0);
    EXPECT_EQ(count("entries"), 0);
}

} // namespace
