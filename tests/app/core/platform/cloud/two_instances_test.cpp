// Two application instances, each with its own plugins and clients, sharing one stand-in
// process.

#include "cloud_client_fixture.h"
#include "core/platform/cloud_field_value.h"
#include "wait_for_task.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// Each test gets a server process of its own with an empty data directory, so nothing carries over
// from one test to the next.
class TwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        server_.setProgram(QStringLiteral(KIVORA_CLOUD_PROGRAM));
        // With port 0 the process chooses a free port; the real address is then read from what it
        // prints.
        server_.setArguments({ QStringLiteral("serve"), QStringLiteral("--data"), dir_.path(),
            QStringLiteral("--port"), QStringLiteral("0") });
        server_.start();
        ASSERT_TRUE(server_.waitForStarted(30000));
        QByteArray out;
        ASSERT_TRUE(spinUntil(
            [&] {
                // Output may come in pieces, so it is gathered until a newline is seen. Matching
                // earlier could catch an address whose port is cut short.
                server_.waitForReadyRead(50);
                out += server_.readAllStandardOutput();
                return out.contains('\n');
            },
            30000));
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("listening on (http://\\S+)"))
                  .match(QString::fromUtf8(out));
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        base_ = QUrl(m.captured(1));
    }
    void TearDown() override
    {
        // Waiting for the process to end keeps it from using the data directory while that is
        // being removed.
        server_.terminate();
        server_.waitForFinished(30000);
    }

    // Declared before the process, so it is destroyed after it.
    QTemporaryDir dir_;
    QProcess server_;
    QUrl base_;
};

TEST_F(TwoInstancesTest, EachSeesTheOthersWrites)
{
    CloudClientSet shop(base_);
    CloudClientSet office(base_);
    const QString uid = shop.signIn(QStringLiteral("owner@example.com"));
    // The same address signed in through the second client gives the same user id, so both
    // instances act as one owner.
    EXPECT_EQ(office.signIn(QStringLiteral("owner@example.com")), uid);

    const QString business = QStringLiteral("businesses/b1");
    // The write is awaited before the other instance reads; otherwise the read could come too
    // early.
    waitForTask(shop.documents().doc(business).set({ { QStringLiteral("ownerUid"), uid },
        { QStringLiteral("name"), QStringLiteral("Duka") } }));
    EXPECT_EQ(waitForTask(office.documents().doc(business).get())
                  .value(QStringLiteral("name"))
                  .toString(),
        QStringLiteral("Duka"));

    auto customers = shop.documents()
                         .collection(business + QStringLiteral("/customers"))
                         .orderBy(QStringLiteral("name"))
                         .snapshots();
    // The first snapshot, still empty, is taken before the other instance writes. The next one is
    // then the change itself and not the starting state.
    EXPECT_TRUE(waitForTask(customers->next()).value().isEmpty());
    waitForTask(office.documents()
                    .doc(business + QStringLiteral("/customers/c1"))
                    .set({ { QStringLiteral("name"), QStringLiteral("Juma") } }));
    const QuerySnapshot seen = waitForTask(customers->next()).value();
    // Asserted because the first document is indexed next.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.docs()[0].value(QStringLiteral("name")).toString(), QStringLiteral("Juma"));

    // Stock moved on both devices adds up.
    const DocumentReference item = shop.documents().doc(business + QStringLiteral("/inventory_items/i1"));
    // The start value is written as a 64-bit integer, the same kind as the increments below.
    waitForTask(item.set({ { QStringLiteral("quantity"), QVariant::fromValue(qlonglong(10)) } }));
    // Increments are applied to the stored value: 10 - 2 - 3 = 5. Had each device worked out a
    // total from 10 and written it, the later write would win and leave 8 or 7.
    waitForTask(
        shop.documents()
            .doc(item.path())
            .update({ { QStringLiteral("quantity"), CloudFieldValue::increment(qint64(-2)) } }));
    waitForTask(
        office.documents()
            .doc(item.path())
            .update({ { QStringLiteral("quantity"), CloudFieldValue::increment(qint64(-3)) } }));
    EXPECT_EQ(waitForTask(office.documents().doc(item.path()).get())
                  .value(QStringLiteral("quantity"))
                  .toLongLong(),
        5);
}

} // namespace
} // namespace kivora::test
