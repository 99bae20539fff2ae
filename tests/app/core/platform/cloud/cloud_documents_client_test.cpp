// The document database through the channels, against the stand-in on a free port.

#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "counting_relay.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/cloud_timestamp.h"
#include "stream_probe.h"
#include "wait_for_task.h"

#include <QTemporaryDir>

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// Each test starts with its own server and one client set already signed in as the owner account,
// whose uid is kept in uid_. The server's rules matter to the set-up: a user reaches their own
// users/ document and the businesses that carry their uid in ownerUid, and is refused elsewhere.
// Tests that need a second view of the data build a further CloudClientSet on the same server.
class CloudDocumentsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        // The server's own error text is added to the failure, since a fatal failure here skips
        // the test body and leaves nothing else to go by.
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        client_ = std::make_unique<CloudClientSet>(server_->baseUrl());
        uid_ = client_->signIn(QStringLiteral("owner@example.com"));
    }
    void TearDown() override
    {
        // The client goes first, while the server it is connected to is still running.
        client_.reset();
        server_.reset();
    }

    CloudDocuments& db() { return client_->documents(); }
    // Built from the uid stored in SetUp, not from the current user. After a sign-out or a sign-in
    // as somebody else it still names the owner's document, which the refusal tests depend on.
    DocumentReference userDoc() { return db().doc(QStringLiteral("users/") + uid_); }
    QString business(const QString& id) { return QStringLiteral("businesses/") + id; }

    // A business the signed-in user owns.
    DocumentReference ownBusiness(const QString& id, const QString& name)
    {
        // Must run before anything is written below the business, because ownerUid is what gives
        // the user access to its subcollections. The fixed updatedAt is the base line the
        // timestamp query compares against.
        DocumentReference ref = db().doc(business(id));
        waitForTask(
            ref.set({ { QStringLiteral("ownerUid"), uid_ }, { QStringLiteral("name"), name },
                { QStringLiteral("updatedAt"),
                    CloudTimestamp::fromMillis(1'700'000'000'000).toVariant() } }));
        return ref;
    }

    // Gives the code of the CloudException that `run` throws, or "(no error)", which equals none
    // of the expected codes. Exceptions of other types are not caught.
    static QString errorCode(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const CloudException& e) {
            return e.code();
        }
        return QStringLiteral("(no error)");
    }

    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::unique_ptr<CloudClientSet> client_;
    QString uid_;
};

TEST_F(CloudDocumentsClientTest, ValuesKeepTheirKindsThroughSetAndGet)
{
    // The nanosecond part is finer than a millisecond on purpose: a trip through milliseconds
    // would keep 123 ms and lose the remaining 456'789 ns.
    const CloudTimestamp at(1'700'000'000, 123'456'789);
    // The values are picked to expose a change of kind. The count is 2^53 + 1, which as a double
    // would become 9'007'199'254'740'992; the amount is a whole number held as a double and could
    // come back as an integer; and one field is an explicit null.
    const QVariantMap data {
        { QStringLiteral("text"), QStringLiteral("Duka la Mama") },
        { QStringLiteral("count"), QVariant::fromValue(qlonglong(9'007'199'254'740'993)) },
        { QStringLiteral("amount"), 1500.0 },
        { QStringLiteral("flag"), true },
        { QStringLiteral("nothing"), QVariant::fromValue(nullptr) },
        { QStringLiteral("at"), at.toVariant() },
        { QStringLiteral("nested"), QVariantMap { { QStringLiteral("a"), 1 } } },
        { QStringLiteral("list"), QVariantList { 1, QStringLiteral("x"), 2.5 } },
    };
    waitForTask(userDoc().set(data));
    const DocumentSnapshot snap = waitForTask(userDoc().get());
    ASSERT_TRUE(snap.exists());
    // Read after a write by the same client, the document still comes from the server and not from
    // the local copy.
    EXPECT_FALSE(snap.isFromCache());
    EXPECT_EQ(snap.id(), uid_);
    const QVariantMap got = snap.data();
    EXPECT_EQ(got.value(QStringLiteral("text")).toString(), QStringLiteral("Duka la Mama"));
    // Beyond a double's precision: only an integer keeps it.
    EXPECT_EQ(got.value(QStringLiteral("count")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(got.value(QStringLiteral("count")).toLongLong(), 9'007'199'254'740'993LL);
    EXPECT_EQ(got.value(QStringLiteral("amount")).metaType().id(), QMetaType::Double);
    EXPECT_EQ(got.value(QStringLiteral("flag")), QVariant(true));
    // Both checks are needed: value() on a missing key gives an invalid QVariant, which also
    // counts as null, so only contains() tells a stored null from a lost field.
    EXPECT_TRUE(got.contains(QStringLiteral("nothing")));
    EXPECT_TRUE(got.value(QStringLiteral("nothing")).isNull());
    EXPECT_EQ(CloudTimestamp::fromVariant(got.value(QStringLiteral("at"))), at);
    EXPECT_EQ(
        got.value(QStringLiteral("nested")).toMap().value(QStringLiteral("a")).toLongLong(), 1);
    const QVariantList list = got.value(QStringLiteral("list")).toList();
    // Fatal, because list[2] below would be out of range on a shorter list.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[2].metaType().id(), QMetaType::Double);
}

TEST_F(CloudDocumentsClientTest, SetMergeUpdateAndDelete)
{
    waitForTask(userDoc().set({ { QStringLiteral("name"), QStringLiteral("Asha") },
        { QStringLiteral("profile"),
            QVariantMap { { QStringLiteral("city"), QStringLiteral("Arusha") } } } }));
    // The final `true` asks for a merge. The nested map brings only a street, so the city written
    // before must survive beside it.
    waitForTask(userDoc().set(
        { { QStringLiteral("phone"), QStringLiteral("+255700000001") },
            { QStringLiteral("profile"),
                QVariantMap { { QStringLiteral("street"), QStringLiteral("Sokoine") } } } },
        true));
    QVariantMap data = waitForTask(userDoc().get()).data();
    EXPECT_EQ(data.value(QStringLiteral("name")).toString(), QStringLiteral("Asha"));
    EXPECT_EQ(data.value(QStringLiteral("phone")).toString(), QStringLiteral("+255700000001"));
    // Merge goes field by field, into nested maps too.
    EXPECT_EQ(
        data.value(QStringLiteral("profile")).toMap().value(QStringLiteral("city")).toString(),
        QStringLiteral("Arusha"));

    // In update a dotted key is a path: profile.city changes one entry inside the nested map and
    // leaves the others. The deleteField marker removes phone instead of storing a value.
    waitForTask(userDoc().update({ { QStringLiteral("profile.city"), QStringLiteral("Moshi") },
        { QStringLiteral("phone"), CloudFieldValue::deleteField() } }));
    data = waitForTask(userDoc().get()).data();
    EXPECT_EQ(
        data.value(QStringLiteral("profile")).toMap().value(QStringLiteral("city")).toString(),
        QStringLiteral("Moshi"));
    EXPECT_FALSE(data.contains(QStringLiteral("phone")));

    // set without merge replaces the whole document.
    waitForTask(userDoc().set({ { QStringLiteral("only"), 1 } }));
    // Comparing the full key list shows that name and profile are gone, not just that the new
    // field is there.
    EXPECT_EQ(waitForTask(userDoc().get()).data().keys(), QStringList { QStringLiteral("only") });

    waitForTask(userDoc().remove());
    EXPECT_FALSE(waitForTask(userDoc().get()).exists());

    // The document was removed above, and update, unlike set, does not create a missing one.
    EXPECT_EQ(errorCode([&] {
        waitForTask(userDoc().update({ { QStringLiteral("x"), 1 } }));
    }),
        QStringLiteral("not-found"));
}

// In a merging set the keys are plain field names and not paths, the opposite of update. "a.b"
// must end up as one top-level field with a dot in its name, not as b inside a map a.
TEST_F(CloudDocumentsClientTest, MergeReachesFieldsWhoseNamesNeedQuoting)
{
    waitForTask(userDoc().set({ { QStringLiteral("keep"), 1 } }));
    waitForTask(
        userDoc().set({ { QStringLiteral("first name"), QStringLiteral("Asha") },
                          { QStringLiteral("a.b"), 2 }, { QStringLiteral("9lives"), true } },
            true));
    const QVariantMap data = waitForTask(userDoc().get()).data();
    EXPECT_EQ(data.value(QStringLiteral("first name")).toString(), QStringLiteral("Asha"));
    EXPECT_EQ(data.value(QStringLiteral("a.b")).toLongLong(), 2);
    EXPECT_EQ(data.value(QStringLiteral("9lives")), QVariant(true));
    // The untouched field proves that the odd names were merged in and did not lead to the
    // document being replaced.
    EXPECT_EQ(data.value(QStringLiteral("keep")).toLongLong(), 1);
}

TEST_F(CloudDocumentsClientTest, AddGivesANewDocumentWithAGeneratedId)
{
    // Customers can be added only below a business the user owns; the refused add at the end of
    // the test shows the other side of this rule.
    ownBusiness(QStringLiteral("b1"), QStringLiteral("Duka"));
    const CollectionReference customers
        = db().collection(business(QStringLiteral("b1")) + QStringLiteral("/customers"));
    const DocumentReference a
        = waitForTask(customers.add({ { QStringLiteral("name"), QStringLiteral("Juma") } }));
    const DocumentReference b
        = waitForTask(customers.add({ { QStringLiteral("name"), QStringLiteral("Neema") } }));
    // The id is generated, so only its length and the difference between two of them can be
    // checked.
    EXPECT_EQ(a.id().size(), 20);
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.parent().path(), customers.path());
    EXPECT_EQ(
        waitForTask(a.get()).value(QStringLiteral("name")).toString(), QStringLiteral("Juma"));
    // Someone else's business: refused.
    EXPECT_EQ(errorCode([&] {
        waitForTask(db().collection(QStringLiteral("businesses/other/customers"))
                        .add({ { QStringLiteral("n"), 1 } }));
    }),
        QStringLiteral("permission-denied"));
}

TEST_F(CloudDocumentsClientTest, NewDocumentNamesAFreshIdAndWritesNothing)
{
    ownBusiness(QStringLiteral("b1"), QStringLiteral("Duka"));
    const CollectionReference customers
        = db().collection(business(QStringLiteral("b1")) + QStringLiteral("/customers"));
    // Anchored at both ends, so an id that is too long or holds any other character fails as well.
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9]{20}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = customers.newDocument().id();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set keeps duplicates once, so fewer than 50 entries would mean that an id was given twice.
    EXPECT_EQ(seen.size(), 50);
    const DocumentReference fresh = customers.newDocument();
    EXPECT_EQ(fresh.parent().path(), customers.path());
    // Naming a document must not create it; it comes into being with the set that follows.
    EXPECT_FALSE(waitForTask(fresh.get()).exists());
    waitForTask(fresh.set({ { QStringLiteral("name"), QStringLiteral("Asha") } }));
    EXPECT_TRUE(waitForTask(fresh.get()).exists());
}

TEST_F(CloudDocumentsClientTest, ServerTimeAndIncrementsAreWorkedOutByTheServer)
{
    const DocumentReference item = ownBusiness(QStringLiteral("b1"), QStringLiteral("Duka"))
                                       .collection(QStringLiteral("inventory_items"))
                                       .doc(QStringLiteral("i1"));
    // An increment of a field that does not exist counts from zero, so this stores 5 and the merge
    // below makes it 8. The qint64 cast selects the integer form; the increment by 2.5 uses the
    // floating-point one.
    waitForTask(item.set({ { QStringLiteral("quantity"), CloudFieldValue::increment(qint64(5)) },
        { QStringLiteral("updatedAt"), CloudFieldValue::serverTimestamp() } }));
    waitForTask(
        item.set({ { QStringLiteral("quantity"), CloudFieldValue::increment(qint64(3)) } }, true));
    waitForTask(item.update({ { QStringLiteral("value"), CloudFieldValue::increment(2.5) } }));
    const QVariantMap data = waitForTask(item.get()).data();
    // Adding integers must leave an integer, not a double that happens to equal 8.
    EXPECT_EQ(data.value(QStringLiteral("quantity")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(data.value(QStringLiteral("quantity")).toLongLong(), 8);
    EXPECT_DOUBLE_EQ(data.value(QStringLiteral("value")).toDouble(), 2.5);
    const auto stamp = CloudTimestamp::fromVariant(data.value(QStringLiteral("updatedAt")));
    ASSERT_TRUE(stamp.has_value());
    // The stamp comes from the server, so it is only compared roughly with the local clock, within
    // one minute either way.
    EXPECT_NEAR(double(stamp->toMillis()), double(QDateTime::currentMSecsSinceEpoch()), 60'000.0);
}

TEST_F(CloudDocumentsClientTest, BatchIsAllOrNothing)
{
    ownBusiness(QStringLiteral("b1"), QStringLiteral("Duka"));
    const DocumentReference a
        = db().doc(business(QStringLiteral("b1")) + QStringLiteral("/expenses/a"));
    const DocumentReference missing
        = db().doc(business(QStringLiteral("b1")) + QStringLiteral("/expenses/missing"));
    // The valid write comes first on purpose. If the writes were applied one by one, document a
    // would already exist when the update of the missing one fails.
    WriteBatch failing = db().batch();
    failing.set(a, { { QStringLiteral("amount"), 100.0 } })
        .update(missing, { { QStringLiteral("amount"), 1.0 } });
    EXPECT_EQ(errorCode([&] { waitForTask(failing.commit()); }), QStringLiteral("not-found"));
    EXPECT_FALSE(waitForTask(a.get()).exists());

    const DocumentReference b
        = db().doc(business(QStringLiteral("b1")) + QStringLiteral("/expenses/b"));
    waitForTask(b.set({ { QStringLiteral("amount"), 5.0 } }));
    WriteBatch batch = db().batch();
    // The writes take effect in order inside the batch: the merge builds on the set just before
    // it, so a ends with both amount and note. Removing c, which was never written, is not an
    // error and does not fail the batch.
    batch.set(a, { { QStringLiteral("amount"), 100.0 } })
        .set(a, { { QStringLiteral("note"), QStringLiteral("rent") } }, true)
        .update(b, { { QStringLiteral("amount"), 7.0 } })
        .remove(db().doc(business(QStringLiteral("b1")) + QStringLiteral("/expenses/c")));
    waitForTask(batch.commit());
    // The whole map is compared, so extra fields fail too. The parentheses keep the commas inside
    // the braces from being read as macro arguments.
    EXPECT_EQ(waitForTask(a.get()).data(),
        (QVariantMap { { QStringLiteral("amount"), 100.0 },
            { QStringLiteral("note"), QStringLiteral("rent") } }));
    EXPECT_DOUBLE_EQ(waitForTask(b.get()).value(QStringLiteral("amount")).toDouble(), 7.0);
}

TEST_F(CloudDocumentsClientTest, QueriesFilterOrderAndCompareTimestamps)
{
    // Created in the reverse of the expected order, so a result in order of creation would fail
    // the check on sorting by name.
    ownBusiness(QStringLiteral("b2"), QStringLiteral("Zawadi"));
    ownBusiness(QStringLiteral("b1"), QStringLiteral("Baraka"));
    const DocumentReference later = db().doc(business(QStringLiteral("b1")));
    // Moves b1 500 seconds past the base line that ownBusiness gives both documents, while the
    // merge keeps its owner and name.
    waitForTask(later.set({ { QStringLiteral("updatedAt"),
                              CloudTimestamp::fromMillis(1'700'000'500'000).toVariant() } },
        true));

    const QuerySnapshot owned = waitForTask(db().collection(QStringLiteral("businesses"))
                                                .whereEqualTo(QStringLiteral("ownerUid"), uid_)
                                                .orderBy(QStringLiteral("name"))
                                                .get());
    ASSERT_EQ(owned.size(), 2);
    EXPECT_EQ(owned.docs()[0].id(), QStringLiteral("b1"));
    EXPECT_EQ(owned.docs()[1].value(QStringLiteral("name")).toString(), QStringLiteral("Zawadi"));

    // b2 lies exactly on the compared time, 1'700'000'000'000 ms, so the strict comparison must
    // leave it out and return b1 alone.
    const QuerySnapshot changed
        = waitForTask(db().collection(QStringLiteral("businesses"))
                          .whereEqualTo(QStringLiteral("ownerUid"), uid_)
                          .whereGreaterThan(QStringLiteral("updatedAt"),
                              CloudTimestamp::fromMillis(1'700'000'000'000).toVariant())
                          .get());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.docs()[0].id(), QStringLiteral("b1"));
    EXPECT_EQ(waitForTask(db().collection(QStringLiteral("businesses"))
                              .whereEqualTo(QStringLiteral("ownerUid"), uid_)
                              .limit(1)
                              .get())
                  .size(),
        1);

    // Rules are not filters: a query that would show another's business is refused.
    client_->signIn(QStringLiteral("second@example.com"));
    // The signed-in user is now the second account, and without a filter on ownerUid the query
    // would cover the first user's two businesses.
    EXPECT_EQ(errorCode([&] { waitForTask(db().collection(QStringLiteral("businesses")).get()); }),
        QStringLiteral("permission-denied"));
}

TEST_F(CloudDocumentsClientTest, OtherUsersDocumentsAndBadPathsAreRefused)
{
    EXPECT_EQ(errorCode([&] { waitForTask(db().doc(QStringLiteral("users/someone-else")).get()); }),
        QStringLiteral("permission-denied"));
    // A single segment names a collection, not a document, so the path is turned down as malformed
    // and not as forbidden.
    EXPECT_EQ(errorCode([&] { waitForTask(db().doc(QStringLiteral("users")).get()); }),
        QStringLiteral("invalid-argument"));
    // An empty segment between two slashes is malformed as well.
    EXPECT_EQ(errorCode([&] { waitForTask(db().doc(QStringLiteral("users//x")).get()); }),
        QStringLiteral("invalid-argument"));
    // The path is the owner's own document, so it is the missing user alone that causes the
    // refusal.
    waitForTask(client_->auth().signOut());
    EXPECT_EQ(
        errorCode([&] { waitForTask(userDoc().get()); }), QStringLiteral("permission-denied"));
}

TEST_F(CloudDocumentsClientTest, LastKnownCopyIsFlaggedAsFromCacheWhileTheServerIsOffline)
{
    waitForTask(userDoc().set({ { QStringLiteral("name"), QStringLiteral("Asha") } }));
    ASSERT_FALSE(waitForTask(userDoc().get()).isFromCache());
    ownBusiness(QStringLiteral("b1"), QStringLiteral("Duka"));
    const CloudQuery owned = db().collection(QStringLiteral("businesses"))
                                 .whereEqualTo(QStringLiteral("ownerUid"), uid_);
    // Running the query while online leaves a result that the offline part can fall back on.
    ASSERT_EQ(waitForTask(owned.get()).size(), 1);

    server_->switches().setOffline(true);
    const DocumentSnapshot cached = waitForTask(userDoc().get());
    EXPECT_TRUE(cached.exists());
    EXPECT_TRUE(cached.isFromCache());
    EXPECT_EQ(cached.value(QStringLiteral("name")).toString(), QStringLiteral("Asha"));
    // The same query gets its earlier result back, marked as coming from the cache, instead of an
    // error.
    const QuerySnapshot cachedQuery = waitForTask(owned.get());
    EXPECT_TRUE(cachedQuery.isFromCache());
    EXPECT_EQ(cachedQuery.size(), 1);
    // Never seen: nothing to fall back on. Writes are not queued.
    EXPECT_EQ(errorCode([&] { waitForTask(db().doc(business(QStringLiteral("b9"))).get()); }),
        QStringLiteral("unavailable"));
    // The write fails straight away even though a cached copy of the document exists, so a caller
    // cannot take a cached read as a sign that writes will work.
    EXPECT_EQ(errorCode([&] {
        waitForTask(userDoc().set({ { QStringLiteral("x"), 1 } }));
    }),
        QStringLiteral("unavailable"));

    server_->switches().setOffline(false);
    // Once the server is back, reads come from it again without a new client or sign-in.
    EXPECT_FALSE(waitForTask(userDoc().get()).isFromCache());
}

TEST_F(CloudDocumentsClientTest, CommitWhoseReplyIsLostForgetsTheCachedCopy)
{
    waitForTask(userDoc().set({ { QStringLiteral("name"), QStringLiteral("Asha") } }));
    const DocumentReference item = ownBusiness(QStringLiteral("b1"), QStringLiteral("Duka"))
                                       .collection(QStringLiteral("inventory_items"))
                                       .doc(QStringLiteral("i1"));
    waitForTask(item.set({ { QStringLiteral("quantity"), 5 } }));
    const CloudQuery stock
        = db().collection(business(QStringLiteral("b1")) + QStringLiteral("/inventory_items"));
    // Caches a query result that holds the item, so that the later write has a stale result to
    // invalidate.
    ASSERT_EQ(waitForTask(stock.get()).size(), 1);
    // Enough lost replies to outlast the network layer's own resends.
    server_->switches().dropReplyAfterCommit(5);
    EXPECT_EQ(errorCode([&] {
        waitForTask(userDoc().set({ { QStringLiteral("name"), QStringLiteral("Neema") } }));
    }),
        QStringLiteral("unavailable"));
    server_->switches().dropReplyAfterCommit(5);
    EXPECT_EQ(errorCode([&] {
        waitForTask(item.set({ { QStringLiteral("quantity"), 6 } }));
    }),
        QStringLiteral("unavailable"));
    // Going offline leaves the cache as the only source, which makes it visible whether the
    // doubtful copies are still there.
    server_->switches().setOffline(true);
    // The old copies may be wrong now: they are not offered, nor query results that hold one.
    EXPECT_EQ(errorCode([&] { waitForTask(userDoc().get()); }), QStringLiteral("unavailable"));
    EXPECT_EQ(errorCode([&] { waitForTask(stock.get()); }), QStringLiteral("unavailable"));
    server_->switches().setOffline(false);
    // The write had reached the server although the client reported it as unavailable: that code
    // does not mean that nothing was stored.
    EXPECT_EQ(waitForTask(userDoc().get()).value(QStringLiteral("name")).toString(),
        QStringLiteral("Neema"));
}

TEST_F(CloudDocumentsClientTest, ACommitWhoseReplyIsLostIsSentOnceAndReportedUnavailable)
{
    // The relay sits between this second client set and the server, where it counts commits and
    // can lose their replies. The fixture's own client bypasses it and so shows what the server
    // really holds.
    CountingRelay relay(server_->baseUrl());
    CloudClientSet relayed(relay.url());
    // The account exists from SetUp, so signIn falls through to a real sign-in and must give the
    // same uid.
    ASSERT_EQ(relayed.signIn(QStringLiteral("owner@example.com")), uid_);
    const DocumentReference doc = relayed.documents().doc(QStringLiteral("users/") + uid_);
    waitForTask(doc.set({ { QStringLiteral("visits"), 0 } }));
    // A read first, so the commit goes out on a kept-alive connection.
    ASSERT_EQ(waitForTask(doc.get()).value(QStringLiteral("visits")).toInt(), 0);

    // Setting the counter to zero above was a commit too, so only the difference is compared.
    const int before = relay.commits();
    relay.loseCommitReplies(1);
    EXPECT_EQ(errorCode([&] {
        // An increment gives away a resend: applied once it turns 0 into 1, applied twice it would
        // give 2, whereas repeating a plain value would go unnoticed.
        waitForTask(doc.set({ { QStringLiteral("visits"), CloudFieldValue::increment(qint64(1)) } },
            true));
    }),
        QStringLiteral("unavailable"));
    EXPECT_EQ(relay.commits() - before, 1) << relay.requests().join(QLatin1Char('\n')).toStdString();
    // Asked past the relay: the lost reply belonged to a commit that was carried out exactly once.
    EXPECT_EQ(waitForTask(userDoc().get()).value(QStringLiteral("visits")).toInt(), 1);
    // The connection is gone, the client is not: the next commit goes through.
    waitForTask(doc.set({ { QStringLiteral("visits"), CloudFieldValue::increment(qint64(1)) } }, true));
    // One more increment on top of the earlier 1. A late resend of the lost commit would push the
    // count past 2.
    EXPECT_EQ(waitForTask(userDoc().get()).value(QStringLiteral("visits")).toInt(), 2);
}

TEST_F(CloudDocumentsClientTest, DocumentSnapshotsFollowChangesUntilCancelled)
{
    auto stream = userDoc().snapshots();
    const DocumentSnapshot first = waitForTask(stream->next()).value();
    // A missing document still produces a first snapshot, so a listener learns of its absence
    // instead of waiting.
    EXPECT_FALSE(first.exists());
    EXPECT_FALSE(first.isFromCache());
    waitForTask(userDoc().set({ { QStringLiteral("name"), QStringLiteral("Asha") } }));
    const DocumentSnapshot second = waitForTask(stream->next()).value();
    EXPECT_TRUE(second.exists());
    EXPECT_EQ(second.value(QStringLiteral("name")).toString(), QStringLiteral("Asha"));
    stream->cancel();
    EXPECT_FALSE(stream->isActive());
    // After a cancel, next() finishes with no value, which is how a reader tells the end of the
    // stream from a snapshot.
    EXPECT_EQ(waitForTask(stream->next()), std::nullopt);
}

TEST_F(CloudDocumentsClientTest, AWaitingNextEndsWhenTheSnapshotStreamIsCancelledOrDestroyed)
{
    for (const bool destroy : { false, true }) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        auto stream = userDoc().snapshots();
        // The first snapshot has to be taken before the probe starts; otherwise the probe's next()
        // could finish with it and would not be left waiting.
        ASSERT_TRUE(waitForTask(stream->next()).has_value());
        // Starts a next() that has nothing to deliver yet. The result is kept in the probe and not
        // in the stream, so it can still be read after the stream is destroyed.
        auto probe = probeNext(*stream);
        if (destroy) {
            stream.reset();
        } else {
            stream->cancel();
        }
        ASSERT_TRUE(runEventsUntil([&] { return probe->done; }));
        // Both ways of ending count as a normal end: no value and no error.
        EXPECT_EQ(probe->value, std::nullopt);
        EXPECT_FALSE(probe->error);
    }
}

TEST_F(CloudDocumentsClientTest, SnapshotStartedOfflineComesFromTheCacheThenFromTheServer)
{
    server_->switches().setOffline(true);
    auto stream = userDoc().snapshots();
    // The document was never read before. A plain get would fail with unavailable here, but the
    // stream reports a snapshot that does not exist and is marked as cached.
    const DocumentSnapshot offline = waitForTask(stream->next()).value();
    EXPECT_TRUE(offline.isFromCache());
    EXPECT_FALSE(offline.exists());
    server_->switches().setOffline(false);
    // The document is still missing, so only its origin has changed from cache to server, and that
    // alone must produce another snapshot. The fixture's retry delay of 100 ms keeps this wait
    // short.
    const DocumentSnapshot online = waitForTask(stream->next()).value();
    EXPECT_FALSE(online.isFromCache());
}

TEST_F(CloudDocumentsClientTest, SnapshotStreamRefusedOnceByABusyServerTriesAgain)
{
    // The document is only written, never read, so the cached snapshot below shows that a
    // successful write also leaves a local copy.
    waitForTask(userDoc().set({ { QStringLiteral("name"), QStringLiteral("Asha") } }));
    // Makes the stream's first attempt fail once; the attempt after it can succeed.
    server_->switches().failNthRequest(1);
    auto stream = userDoc().snapshots();
    const DocumentSnapshot cached = waitForTask(stream->next()).value();
    EXPECT_TRUE(cached.isFromCache());
    EXPECT_EQ(cached.value(QStringLiteral("name")).toString(), QStringLiteral("Asha"));
    const DocumentSnapshot live = waitForTask(stream->next()).value();
    EXPECT_FALSE(live.isFromCache());
    // A temporary refusal must not end the stream, unlike the permission error in the next test.
    EXPECT_TRUE(stream->isActive());
}

TEST_F(CloudDocumentsClientTest, SnapshotOfARefusedDocumentEndsWithTheError)
{
    auto stream = db().doc(QStringLiteral("users/someone-else")).snapshots();
    QString failure;
    // Connected before the first wait so that the signal cannot be missed. The error has to arrive
    // both here and as an exception from next().
    QObject::connect(stream.get(), &CloudSnapshotStream::failed,
        [&](const QString& code, const QString&) { failure = code; });
    try {
        waitForTask(stream->next());
        ADD_FAILURE() << "no error";
    } catch (const CloudException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
    }
    EXPECT_EQ(failure, QStringLiteral("permission-denied"));
    EXPECT_FALSE(stream->isActive());
    // The exception is raised once; later calls see an ordinary ended stream.
    EXPECT_EQ(waitForTask(stream->next()), std::nullopt);
}

TEST_F(CloudDocumentsClientTest, SnapshotStreamSeesAnotherClientsWrite)
{
    ownBusiness(QStringLiteral("b1"), QStringLiteral("Duka"));
    // This client set has its own messenger and plugins, so its writes can reach the streams below
    // only by way of the server. It signs in to the same account, which lets it change the owner's
    // business.
    CloudClientSet other(server_->baseUrl());
    other.signIn(QStringLiteral("owner@example.com"));

    auto documentStream = db().doc(business(QStringLiteral("b1"))).snapshots();
    auto queryStream
        = db().collection(business(QStringLiteral("b1")) + QStringLiteral("/customers"))
              .orderBy(QStringLiteral("name"))
              .snapshots();
    // Both first snapshots are taken before the other client writes, so whatever the streams
    // deliver next must come from those writes.
    EXPECT_EQ(waitForTask(documentStream->next()).value().value(QStringLiteral("name")).toString(),
        QStringLiteral("Duka"));
    // A query without matches still delivers an empty first snapshot.
    EXPECT_TRUE(waitForTask(queryStream->next()).value().isEmpty());

    waitForTask(other.documents()
                    .doc(business(QStringLiteral("b1")))
                    .update({ { QStringLiteral("name"), QStringLiteral("Duka Kuu") } }));
    waitForTask(other.documents()
                    .doc(business(QStringLiteral("b1")) + QStringLiteral("/customers/c1"))
                    .set({ { QStringLiteral("name"), QStringLiteral("Juma") } }));

    EXPECT_EQ(waitForTask(documentStream->next()).value().value(QStringLiteral("name")).toString(),
        QStringLiteral("Duka Kuu"));
    // The new customer lies below the business, so it shows up in the query stream, while the
    // document stream reports only the changed name.
    const QuerySnapshot customers = waitForTask(queryStream->next()).value();
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers.docs()[0].id(), QStringLiteral("c1"));
}

} // namespace
} // namespace kivora::test
