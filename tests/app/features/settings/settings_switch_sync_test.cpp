/*
 * Checks that an expense created offline under one account is not pushed while another account is
 * signed in on the same device. The fixture test starts two engines in turn over one device's
 * queue, comparing the queue rows and the cloud after each start. The table test calls the stamp
 * rule directly, without a device or a cloud.
 */
#include "sync_seed.h"

#include "core/platform/collection_reference.h"
#include "core/platform/query_snapshot.h"
#include "core/sync/engine_queue.h"

namespace kivora::testing {
namespace {

using namespace seed;

class SwitchedAccountSyncTest : public SyncEngineTest { };

SyncServiceConfig signedInAs(const QString& uid)
{
    SyncServiceConfig config;
    config.signedInUid = uid;
    return config;
}

// One account's offline expense on a device where another account of the same business signs
// in next: the other account's engine holds it untouched, and its own account pushes it once.
TEST_F(SwitchedAccountSyncTest, AnotherAccountsCreateWaitsForItsOwnUser)
{
    Device& d = device();
    saveExpense(d, expense(QStringLiteral("x1"), 500), business());
    // This payload names no creator, and the table further down shows that updates do not match
    // the stamp rule. The row must still wait behind the held create: pushed alone, it would
    // change expenses/x1 before that document exists.
    rawEntry(d, e::expense, QStringLiteral("x1"), op::update, QStringLiteral("{\"note\":\"Rent, March\"}"));

    d.startEngine(business(), signedInAs(QStringLiteral("someone-else")));
    const std::vector<QueueRow> held = queueRows(d);
    ASSERT_EQ(held.size(), 2u);
    for (const QueueRow& r : held) {
        EXPECT_EQ(r.status, QStringLiteral("pending")) << r.operation.toStdString();
        // Being held is not a failed try, so the wait must not use up attempts.
        EXPECT_EQ(r.attempts, 0);
    }
    EXPECT_FALSE(cloudHas(QStringLiteral("expenses/x1")));

    d.startEngine(business(), signedInAs(d.uid()));
    EXPECT_TRUE(queueRows(d).empty());
    EXPECT_TRUE(cloudHas(QStringLiteral("expenses/x1")));
    const QuerySnapshot docs = test::waitForTask(
        d.cloud().collection(QStringLiteral("businesses/") + business() + QStringLiteral("/expenses")).get());
    EXPECT_EQ(docs.size(), 1);
}

TEST(EngineQueueStampTest, OnlyCreatesStampedForSomeoneElseAreHeld)
{
    // A row is held when a create carries a creator stamp that differs from the signed-in uid.
    // Stamp "a" with uid "b" is held; an empty stamp, an empty uid or unreadable JSON counts as no
    // mismatch and lets the row go.
    const struct {
        const char* operation;
        const char* payload;
        const char* uid;
        bool held;
    } cases[] = {
        { "create", R"({"createdBy":"a"})", "b", true },
        { "create", R"({"performedBy":"a"})", "b", true },
        { "create", R"({"recordedBy":"a"})", "b", true },
        { "create", R"({"createdBy":"b"})", "b", false },
        { "create", R"({"createdBy":""})", "b", false },
        { "create", R"({"name":"x"})", "b", false },
        { "create", R"({"createdBy":"a"})", "", false },
        { "update", R"({"createdBy":"a"})", "b", false },
        { "balance_delta", R"({"recordedBy":"a"})", "b", false },
        { "create", "not json", "b", false },
    };
    for (const auto& c : cases) {
        SyncQueueTableData entry;
        entry.operation = QString::fromUtf8(c.operation);
        entry.payload = QString::fromUtf8(c.payload);
        EXPECT_EQ(EngineQueue::stampedForAnother(entry, QString::fromUtf8(c.uid)), c.held)
            << c.operation << " " << c.payload;
    }
}

} // namespace
} // namespace kivora::testing
