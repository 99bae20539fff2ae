/*
 * Checks who may read, write, query and listen to which documents, by sending requests under
 * different users' tokens and comparing the status. SetUp builds two businesses with owners and
 * members; tests then change staff records, roles or single documents through the owner's token
 * and try again. A member's access rests on two staff documents: a pointer named by the user's id
 * and a record named by the member id, which carries role and status. Several tests follow a
 * refusal with a read or a second commit to show that nothing was stored. Later tests judge whole
 * commits, where one write can bound another.
 */
#include "cloud_fixture.h"

#include <QJsonDocument>

#include <functional>
#include <vector>

using namespace kivora::cloud::testing;

namespace {

// Owner O of business b1 with active member M and suspended member S (suspended in the member
// record, the pointer still saying active); X works for another business b2.
class AccessRules : public CloudFixture {
protected:
    // The order matters: accounts first, then each business by its own owner, then the staff
    // written with that owner's token, as the right to write staff comes from the stored ownerUid.
    void SetUp() override
    {
        CloudFixture::SetUp();
        owner_ = signUp(QStringLiteral("owner@example.com"));
        member_ = signUp(QStringLiteral("member@example.com"));
        suspended_ = signUp(QStringLiteral("suspended@example.com"));
        outsider_ = signUp(QStringLiteral("outsider@example.com"));
        other_ = signUp(QStringLiteral("other-owner@example.com"));
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1"),
                      { { QStringLiteral("ownerUid"), str(owner_.uid) },
                          { QStringLiteral("name"), str(QStringLiteral("Duka")) } },
                      owner_.idToken)
                      .status,
            200);
        addMember(
            QStringLiteral("b1"), owner_, member_, QStringLiteral("m1"), QStringLiteral("active"));
        addMember(QStringLiteral("b1"), owner_, suspended_, QStringLiteral("m2"),
            QStringLiteral("suspended"));
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b2"),
                      { { QStringLiteral("ownerUid"), str(other_.uid) } }, other_.idToken)
                      .status,
            200);
        addMember(QStringLiteral("b2"), other_, outsider_, QStringLiteral("m3"),
            QStringLiteral("active"));
        // An existing customer, so that tests can tell a refused read (403) from a permitted read
        // of something that is not there (404).
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/customers/c1"),
                      { { QStringLiteral("name"), str(QStringLiteral("Amina")) } }, owner_.idToken)
                      .status,
            200);
    }

    // Joins a user to a business with two documents under staff: the pointer at the user's id,
    // leading to the member id, and the record at the member id with role and status. The status
    // argument goes to the record alone; the pointer is written as active whatever is passed. The
    // role is manager, so tests that need less rewrite the record afterwards. Calling it again for
    // the same member writes both documents anew.
    void addMember(const QString& business, const Session& owner, const Session& who,
        const QString& memberId, const QString& status)
    {
        const QString staff = QStringLiteral("businesses/%1/staff/").arg(business);
        ASSERT_EQ(setDocument(staff + who.uid,
                      { { QStringLiteral("workerUid"), str(who.uid) },
                          { QStringLiteral("memberId"), str(memberId) },
                          { QStringLiteral("status"), str(QStringLiteral("active")) } },
                      owner.idToken)
                      .status,
            200);
        ASSERT_EQ(setDocument(staff + memberId,
                      { { QStringLiteral("workerUid"), str(who.uid) },
                          { QStringLiteral("role"), str(QStringLiteral("manager")) },
                          { QStringLiteral("status"), str(status) } },
                      owner.idToken)
                      .status,
            200);
    }

    Session owner_, member_, suspended_, outsider_, other_;
};

TEST_F(AccessRules, readsAndWritesInsideABusiness)
{
    // One expected status serves reads, queries and writes alike: whoever may do one of them here
    // may do the others.
    const struct {
        const char* what;
        const Session* who;
        int status;
    } cases[] = {
        { "owner", &owner_, 200 },
        { "active member", &member_, 200 },
        { "suspended member", &suspended_, 403 },
        { "member of another business", &outsider_, 403 },
    };
    // No filter: the query asks for the whole collection, and is expected to follow the same right
    // as a single read.
    const QJsonObject customersQuery
        = QJsonDocument::fromJson(R"({"from":[{"collectionId":"customers"}]})").object();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(getDocument(QStringLiteral("businesses/b1"), c.who->idToken).status, c.status);
        EXPECT_EQ(getDocument(QStringLiteral("businesses/b1/customers/c1"), c.who->idToken).status,
            c.status);
        // A missing document is still refused to strangers, so existence does not leak.
        EXPECT_EQ(
            getDocument(QStringLiteral("businesses/b1/customers/nope"), c.who->idToken).status,
            c.status == 200 ? 404 : 403);
        const Reply q = runQuery(QStringLiteral("businesses/b1"), customersQuery, c.who->idToken);
        EXPECT_EQ(q.status, c.status) << q.body.toStdString();
        // The owner's run creates this document and the member's run overwrites it, so the two
        // 200s cover a create and an update.
        const Reply w = setDocument(QStringLiteral("businesses/b1/customers/new"),
            { { QStringLiteral("name"), str(QStringLiteral("x")) } }, c.who->idToken);
        EXPECT_EQ(w.status, c.status) << w.body.toStdString();
        if (c.status == 403) {
            EXPECT_EQ(w.errorStatus(), QStringLiteral("PERMISSION_DENIED"));
        }
    }
    // Without a token nothing of a business is readable.
    EXPECT_EQ(getDocument(QStringLiteral("businesses/b1"), {}).status, 403);
}

TEST_F(AccessRules, suspensionInThePointerAlsoRefuses)
{
    // The reverse of the suspended member in SetUp: here record m1 still says active and the
    // pointer is changed. Either document saying suspended is enough to refuse.
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/") + member_.uid,
                  { { QStringLiteral("workerUid"), str(member_.uid) },
                      { QStringLiteral("status"), str(QStringLiteral("suspended")) } },
                  owner_.idToken)
                  .status,
        200);
    EXPECT_EQ(
        getDocument(QStringLiteral("businesses/b1/customers/c1"), member_.idToken).status, 403);
}

TEST_F(AccessRules, ownershipOfABusiness)
{
    // "who" sends the request and "ownerField" gives the uid written as ownerUid, so a row can
    // separate acting from claiming. Even a write that keeps the right owner is refused to the
    // member, so it is the writing itself that is closed to them, not just a change of owner. Rows
    // share b1: the refused ones must leave it untouched for the rows after them.
    const struct {
        const char* what;
        const Session* who;
        const char* path;
        const Session* ownerField;
        int status;
    } cases[] = {
        { "create naming oneself as owner", &outsider_, "businesses/b3", &outsider_, 200 },
        { "create with a forged ownerUid", &outsider_, "businesses/b4", &owner_, 403 },
        { "owner hands the business to someone else", &owner_, "businesses/b1", &member_, 403 },
        { "member takes over the business", &member_, "businesses/b1", &member_, 403 },
        { "member edits the business keeping its owner", &member_, "businesses/b1", &owner_, 403 },
        { "owner edits the business", &owner_, "businesses/b1", &owner_, 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = setDocument(QLatin1String(c.path),
            { { QStringLiteral("ownerUid"), str(c.ownerField->uid) } }, c.who->idToken);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    }
    // Tried by an active member: membership gives no right to delete the business either.
    EXPECT_EQ(
        send("DELETE", docsPath(QStringLiteral("/businesses/b1")), {}, member_.idToken).status,
        403);
    // Reads the owner back after the whole series: still the same uid, so no refused hand-over,
    // take-over or delete got through.
    EXPECT_EQ(getDocument(QStringLiteral("businesses/b1"), owner_.idToken)
                  .object()
                  .value(QStringLiteral("fields"))
                  .toObject()
                  .value(QStringLiteral("ownerUid"))
                  .toObject(),
        str(owner_.uid));
}

TEST_F(AccessRules, aDeletedBusinessIsNotCreatedAgainOverWhatRemainsBelowIt)
{
    // A user without any business, so a refusal cannot come from something they already own; b7
    // below shows that the same user may create one.
    const Session fresh = signUp(QStringLiteral("fresh@example.com"));
    // Deleting a document in Firestore leaves its subcollections in place. That is why
    // customers/c1 is still there afterwards, with no business document above it to say who owns
    // it.
    ASSERT_EQ(send("DELETE", docsPath(QStringLiteral("/businesses/b1")), {}, owner_.idToken).status,
        200);
    // b1's customers remain below it: nobody, the old owner included, may own b1 again.
    for (const Session* who : { &fresh, static_cast<const Session*>(&owner_) }) {
        // Each names themselves as owner, which is enough for an unused id. If it were enough
        // here, whoever came first would gain the customers left from before.
        const Reply r = setDocument(QStringLiteral("businesses/b1"),
            { { QStringLiteral("ownerUid"), str(who->uid) } }, who->idToken);
        EXPECT_EQ(r.status, 403) << r.body.toStdString();
    }
    EXPECT_EQ(getDocument(QStringLiteral("businesses/b1/customers/c1"), fresh.idToken).status, 403);
    // A business with nothing below it is created as before.
    EXPECT_EQ(setDocument(QStringLiteral("businesses/b7"),
                  { { QStringLiteral("ownerUid"), str(fresh.uid) } }, fresh.idToken)
                  .status,
        200);
}

TEST_F(AccessRules, aBusinessAndItsFirstRecordsInOneCommit)
{
    const Session fresh = signUp(QStringLiteral("fresh@example.com"));
    // The second write needs the right of b9's owner, and b9 comes into being only with the first
    // write. The commit passes, so rights must be judged with the commit's own writes taken into
    // account, not from the stored state alone.
    const QJsonArray writes {
        QJsonObject { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), docName(QStringLiteral("businesses/b9")) },
                { QStringLiteral("fields"),
                    QJsonObject { { QStringLiteral("ownerUid"), str(fresh.uid) } } } } } },
        QJsonObject { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"),
                              docName(QStringLiteral("businesses/b9/cash_accounts/cash")) },
                { QStringLiteral("fields"),
                    QJsonObject { { QStringLiteral("balance"), num(0) } } } } } },
    };
    EXPECT_EQ(commit(writes, fresh.idToken).status, 200);
    // The same trick on someone else's existing business gains nothing.
    QJsonArray takeover = writes;
    // A copy of the array is changed, so "writes" keeps its b9 path. Just this element is
    // committed, and b1's stored ownerUid decides.
    takeover[1] = QJsonObject { { QStringLiteral("update"),
        QJsonObject { { QStringLiteral("name"),
            docName(QStringLiteral("businesses/b1/cash_accounts/cash")) } } } };
    EXPECT_EQ(commit(QJsonArray { takeover[1] }, fresh.idToken).status, 403);
}

TEST_F(AccessRules, staffPointersAndIdentityStamps)
{
    // Rows run in order and build on each other: i1 is created by the member, then edited by the
    // member and by the owner. The stamp fields (createdBy, recordedBy, performedBy, processedBy)
    // must name the sender when a document is made, while an edit may keep the stamp it finds. So
    // the owner may change i1 with the member's uid in it, but may not create payment p1 in the
    // member's name.
    const struct {
        const char* what;
        const Session* who;
        QString path;
        QJsonObject fields;
        int status;
    } cases[] = {
        { "member rewrites own pointer", &member_,
            QStringLiteral("businesses/b1/staff/") + member_.uid,
            { { QStringLiteral("workerUid"), str(member_.uid) },
                { QStringLiteral("status"), str(QStringLiteral("active")) } },
            403 },
        { "member writes a pointer for a friend", &member_,
            QStringLiteral("businesses/b1/staff/") + outsider_.uid,
            { { QStringLiteral("workerUid"), str(outsider_.uid) },
                { QStringLiteral("status"), str(QStringLiteral("active")) } },
            403 },
        { "owner writes a pointer", &owner_, QStringLiteral("businesses/b1/staff/") + outsider_.uid,
            { { QStringLiteral("workerUid"), str(outsider_.uid) },
                { QStringLiteral("status"), str(QStringLiteral("active")) } },
            200 },
        { "member records a sale as themself", &member_,
            QStringLiteral("businesses/b1/sales_invoices/i1"),
            { { QStringLiteral("createdBy"), str(member_.uid) } }, 200 },
        { "member records a sale as the owner", &member_,
            QStringLiteral("businesses/b1/sales_invoices/i2"),
            { { QStringLiteral("createdBy"), str(owner_.uid) } }, 403 },
        { "member edits a sale keeping its stamp", &member_,
            QStringLiteral("businesses/b1/sales_invoices/i1"),
            { { QStringLiteral("createdBy"), str(member_.uid) },
                { QStringLiteral("total"), num(5) } },
            200 },
        { "owner edits the member's sale keeping its stamp", &owner_,
            QStringLiteral("businesses/b1/sales_invoices/i1"),
            { { QStringLiteral("createdBy"), str(member_.uid) },
                { QStringLiteral("total"), num(6) } },
            200 },
        { "owner restamps a payment as the member", &owner_,
            QStringLiteral("businesses/b1/invoice_payments/p1"),
            { { QStringLiteral("recordedBy"), str(member_.uid) } }, 403 },
        { "member logs an action as the owner", &member_,
            QStringLiteral("businesses/b1/audit_logs/a1"),
            { { QStringLiteral("performedBy"), str(owner_.uid) } }, 403 },
        { "member issues a credit note as the owner", &member_,
            QStringLiteral("businesses/b1/credit_notes/n1"),
            { { QStringLiteral("processedBy"), str(owner_.uid) } }, 403 },
        { "member issues a credit note as themselves", &member_,
            QStringLiteral("businesses/b1/credit_notes/n2"),
            { { QStringLiteral("processedBy"), str(member_.uid) } }, 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = setDocument(c.path, c.fields, c.who->idToken);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    }
}

TEST_F(AccessRules, aPointerWithoutItsWorkerGrantsNothing)
{
    // Signed in but with no staff document so far; the two writes below try to give them one.
    const Session friendOfMember = signUp(QStringLiteral("friend@example.com"));
    // Members write no staff document at all.
    EXPECT_EQ(setDocument(QStringLiteral("businesses/b1/staff/") + friendOfMember.uid,
                  { { QStringLiteral("status"), str(QStringLiteral("active")) } }, member_.idToken)
                  .status,
        403);
    // The same write passes for the owner. The pointer lacks workerUid and memberId, so it neither
    // confirms whose it is nor leads to a record, and the read that follows is refused.
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/") + friendOfMember.uid,
                  { { QStringLiteral("status"), str(QStringLiteral("active")) } }, owner_.idToken)
                  .status,
        200);
    EXPECT_EQ(
        getDocument(QStringLiteral("businesses/b1/customers/c1"), friendOfMember.idToken).status,
        403);
}

TEST_F(AccessRules, userDocumentsAndPlatformCollections)
{
    // A user document belongs to the uid in its path. Working in that user's business does not
    // open it, as the member's refused read and write show.
    EXPECT_EQ(setDocument(QStringLiteral("users/") + owner_.uid,
                  { { QStringLiteral("businessId"), str(QStringLiteral("b1")) } }, owner_.idToken)
                  .status,
        200);
    EXPECT_EQ(getDocument(QStringLiteral("users/") + owner_.uid, owner_.idToken).status, 200);
    EXPECT_EQ(getDocument(QStringLiteral("users/") + owner_.uid, member_.idToken).status, 403);
    EXPECT_EQ(setDocument(QStringLiteral("users/") + owner_.uid, {}, member_.idToken).status, 403);
    // An empty parent means the root of the database. The whole users collection is asked for, not
    // just the member's own document, and the query is refused as a whole instead of being
    // narrowed.
    const Reply byPhone
        = runQuery({}, QJsonDocument::fromJson(R"({"from":[{"collectionId":"users"}]})").object(),
            member_.idToken);
    EXPECT_EQ(byPhone.status, 403);

    // Read without a token: 404 means the rule let the read through and found nothing. Writing is
    // refused even to a business owner.
    for (const char* path : { "platform_config/version", "lookups/districts" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(getDocument(QLatin1String(path), {}).status, 404); // readable, just missing
        EXPECT_EQ(
            setDocument(QLatin1String(path), { { QStringLiteral("x"), num(1) } }, owner_.idToken)
                .status,
            403);
    }
}

// A query with one equality filter, optionally over every collection of that id below.
QJsonObject whereEqual(const QString& collection, const QString& field, const QString& value,
    bool allDescendants = false)
{
    // The query has a single "from" entry. With allDescendants it covers collections of that id at
    // any depth below the parent, without it just the one directly below.
    QJsonObject from { { QStringLiteral("collectionId"), collection } };
    if (allDescendants)
        from.insert(QStringLiteral("allDescendants"), true);
    return QJsonObject { { QStringLiteral("from"), QJsonArray { from } },
        { QStringLiteral("where"),
            QJsonObject { { QStringLiteral("fieldFilter"),
                QJsonObject { { QStringLiteral("field"),
                                  QJsonObject { { QStringLiteral("fieldPath"), field } } },
                    { QStringLiteral("op"), QStringLiteral("EQUAL") },
                    { QStringLiteral("value"), str(value) } } } } } };
}

// What a query's answer tells: its status and body, the read time left out.
QByteArray answerOf(const Reply& r)
{
    // Two answers to one query are compared byte by byte, and the read time changes between calls,
    // so it is dropped from each entry. If array() gives no entries, the raw body is used.
    QJsonArray list = r.array();
    if (list.isEmpty())
        return QByteArray::number(r.status) + ' ' + r.body;
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject o = list[i].toObject();
        o.remove(QStringLiteral("readTime"));
        list[i] = o;
    }
    return QByteArray::number(r.status) + ' ' + QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Whether another business holds a match must not change a stranger's answer: every query
// is decided from what it asks.
TEST_F(AccessRules, aStrangersQueryTellsNothingOfAnotherBusiness)
{
    const QString phone = QStringLiteral("+255700000001");
    // The shapes cover queries directly below another business, at the root, and in the
    // all-descendants form of both. They are held in a table because each has to be sent twice,
    // before and after the matching documents exist.
    const struct {
        const char* what;
        QString parent;
        QJsonObject query;
    } shapes[] = {
        { "customers of another business by phone", QStringLiteral("businesses/b1"),
            whereEqual(QStringLiteral("customers"), QStringLiteral("phone"), phone) },
        { "staff of another business by phone", QStringLiteral("businesses/b1"),
            whereEqual(QStringLiteral("staff"), QStringLiteral("phone"), phone) },
        { "businesses by another's owner id", {},
            whereEqual(QStringLiteral("businesses"), QStringLiteral("ownerUid"), owner_.uid) },
        { "businesses by name", {},
            whereEqual(QStringLiteral("businesses"), QStringLiteral("name"), QStringLiteral("Duka")) },
        { "invitations by another's phone", {},
            whereEqual(QStringLiteral("pendingInvites"), QStringLiteral("phoneNumber"), phone) },
        { "users by phone", {}, whereEqual(QStringLiteral("users"), QStringLiteral("phone"), phone) },
        { "customers everywhere by phone", {},
            whereEqual(QStringLiteral("customers"), QStringLiteral("phone"), phone, true) },
        { "customers below another business by phone", QStringLiteral("businesses/b1"),
            whereEqual(QStringLiteral("customers"), QStringLiteral("phone"), phone, true) },
    };
    // Answers while no customer or staff document holds the phone; kept by index and compared with
    // those after the writes.
    std::vector<QByteArray> before;
    for (const auto& s : shapes)
        before.push_back(answerOf(runQuery(s.parent, s.query, outsider_.idToken)));
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/customers/c9"),
                  { { QStringLiteral("phone"), str(phone) } }, owner_.idToken)
                  .status,
        200);
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/m9"),
                  { { QStringLiteral("phone"), str(phone) },
                      { QStringLiteral("status"), str(QStringLiteral("pending")) } },
                  owner_.idToken)
                  .status,
        200);
    for (size_t i = 0; i < std::size(shapes); ++i) {
        SCOPED_TRACE(shapes[i].what);
        const Reply after = runQuery(shapes[i].parent, shapes[i].query, outsider_.idToken);
        // Status and body must be equal before and after: if the text of the refusal changed with
        // the stored data, a caller could learn from it. The fixed 403 below rules out two equal
        // but permitted answers.
        EXPECT_EQ(answerOf(after), before[i]);
        EXPECT_EQ(after.status, 403);
    }
    // Those who may ask get their answers.
    const struct {
        const char* what;
        const Session* who;
        QString parent;
        QJsonObject query;
        // Documents expected. c9 answers the customer rows and m9 the staff row, both written
        // above; b1 is the owner's single business.
        int matches;
    } allowed[] = {
        { "owner, own businesses", &owner_, {},
            whereEqual(QStringLiteral("businesses"), QStringLiteral("ownerUid"), owner_.uid), 1 },
        { "owner, customers by phone", &owner_, QStringLiteral("businesses/b1"),
            whereEqual(QStringLiteral("customers"), QStringLiteral("phone"), phone), 1 },
        { "member, customers by phone", &member_, QStringLiteral("businesses/b1"),
            whereEqual(QStringLiteral("customers"), QStringLiteral("phone"), phone), 1 },
        { "member, customers below the business", &member_, QStringLiteral("businesses/b1"),
            whereEqual(QStringLiteral("customers"), QStringLiteral("phone"), phone, true), 1 },
        { "member, staff of the business", &member_, QStringLiteral("businesses/b1"),
            whereEqual(QStringLiteral("staff"), QStringLiteral("phone"), phone), 1 },
    };
    for (const auto& a : allowed) {
        SCOPED_TRACE(a.what);
        const Reply r = runQuery(a.parent, a.query, a.who->idToken);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        // contains() adds 0 or 1. Documents are counted and not entries, because an entry may
        // carry nothing but a read time.
        qsizetype found = 0;
        for (const QJsonValue v : r.array())
            found += v.toObject().contains(QStringLiteral("document"));
        EXPECT_EQ(found, a.matches);
    }
}

// A path no rule names is refused for every kind of access, the owner's included.
TEST_F(AccessRules, whatNoRuleNamesIsRefused)
{
    const QJsonObject fields { { QStringLiteral("x"), num(1) } };
    for (const QString& path : { QStringLiteral("secrets/s1"),
             QStringLiteral("businesses/b1/unnamed/u1"),
             QStringLiteral("businesses/b1/customers/c1/unnamed/u1") }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(setDocument(path, fields, owner_.idToken).status, 403);
        EXPECT_EQ(getDocument(path, owner_.idToken).status, 403);
        // Cuts the last two parts off the path: businesses/b1/unnamed/u1 gives businesses/b1, and
        // secrets/s1 gives an empty string, which is the root. The query below then takes the
        // second-last part, such as "unnamed", as its collection.
        const QString parent = path.section(QLatin1Char('/'), 0, -3);
        const QJsonObject every { { QStringLiteral("from"),
            QJsonArray { QJsonObject {
                { QStringLiteral("collectionId"), path.section(QLatin1Char('/'), -2, -2) } } } } };
        // Reads, writes, queries and listens are separate requests, and a path without a rule has
        // to be closed to each of them.
        EXPECT_EQ(runQuery(parent, every, owner_.idToken).status, 403);
        EXPECT_EQ(send("GET", docsPath(QLatin1Char('/') + path + QStringLiteral(":listen")), {},
                      owner_.idToken)
                      .status,
            403);
    }
    // Named ones of a user's own: that user alone, never a query of all.
    for (const char* top : { "workers", "websiteRequests" }) {
        SCOPED_TRACE(top);
        // In these collections the document id is the user's uid, which has to match the token.
        // The business owner is refused although the member works for them.
        const QString mine = QLatin1String(top) + QLatin1Char('/') + member_.uid;
        EXPECT_EQ(setDocument(mine, fields, member_.idToken).status, 200);
        EXPECT_EQ(getDocument(mine, member_.idToken).status, 200);
        EXPECT_EQ(getDocument(mine, owner_.idToken).status, 403);
        EXPECT_EQ(setDocument(mine, fields, owner_.idToken).status, 403);
        const QJsonObject every { { QStringLiteral("from"),
            QJsonArray { QJsonObject { { QStringLiteral("collectionId"), QLatin1String(top) } } } } };
        // Refused even to someone with a document in it, because the query asks for everybody's.
        EXPECT_EQ(runQuery({}, every, member_.idToken).status, 403);
    }
    // A website request is in its maker's name.
    const QString request = QStringLiteral("websiteRequests/") + member_.uid;
    // The loop above stored a request without a uid field, so the field may be left out; when it
    // is there it must match the sender. In the last write both the path and the field name
    // another user.
    EXPECT_EQ(setDocument(request, { { QStringLiteral("uid"), str(member_.uid) } }, member_.idToken).status, 200);
    EXPECT_EQ(setDocument(request, { { QStringLiteral("uid"), str(owner_.uid) } }, member_.idToken).status, 403);
    EXPECT_EQ(setDocument(QStringLiteral("websiteRequests/") + owner_.uid,
                  { { QStringLiteral("uid"), str(owner_.uid) } }, member_.idToken)
                  .status,
        403);
}

// A marker goes with the write it guards, and only its maker or the owner clears it: a
// member without that write's right can neither make one alone nor clear another's, so a
// retried increment still counts once.
TEST_F(AccessRules, syncMarkersGoWithTheirWriteAndOnlyTheirMakerClearsThem)
{
    // The marker is committed together with an increment and must not exist beforehand. A repeated
    // push then fails on that precondition, and since a commit is applied as a whole, the
    // increment is not applied a second time.
    const QString marker = QStringLiteral("businesses/b1/sync_ops/op1");
    const QString customer = QStringLiteral("businesses/b1/customers/c1");
    const QJsonObject fields { { QStringLiteral("entityType"), str(QStringLiteral("customer")) } };
    // Builds the marker's write. The flag adds the precondition exists = false, which is the
    // difference between making a marker and overwriting one.
    const auto made = [&](const QString& name, bool mustBeNew) {
        QJsonObject w { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), docName(name) }, { QStringLiteral("fields"), fields } } } };
        if (mustBeNew)
            w.insert(QStringLiteral("currentDocument"), QJsonObject { { QStringLiteral("exists"), false } });
        return w;
    };
    // Adds 100 on the server, without a read or a mask. Sending an increment twice adds twice, so
    // this is the kind of write that needs a marker.
    const QJsonObject raise { { QStringLiteral("transform"),
        QJsonObject { { QStringLiteral("document"), docName(customer) },
            { QStringLiteral("fieldTransforms"),
                QJsonArray { QJsonObject { { QStringLiteral("fieldPath"), QStringLiteral("balance") },
                    { QStringLiteral("increment"), num(100) } } } } } } };
    // Gives a whole commit with one delete, not a single write object as the two helpers above do.
    const auto remove = [&](const QString& name) {
        return QJsonArray { QJsonObject { { QStringLiteral("delete"), docName(name) } } };
    };
    EXPECT_EQ(setDocument(marker, fields, member_.idToken).status, 403); // nothing guarded
    // c1 has no balance yet; an increment on a missing field starts from 0 in Firestore, so it
    // stands at 100 after this.
    EXPECT_EQ(commit(QJsonArray { raise, made(marker, true) }, member_.idToken).status, 200);
    // The marker was sent without createdBy, so the server filled it in with the sender's uid.
    // This records whose marker it is, for when somebody wants to clear it.
    EXPECT_EQ(getDocument(marker, owner_.idToken).object().value(QStringLiteral("fields")).toObject()
                  .value(QStringLiteral("createdBy")).toObject().value(QStringLiteral("stringValue")).toString(),
        member_.uid);
    EXPECT_EQ(commit(QJsonArray { raise, made(marker, false) }, member_.idToken).status, 403); // changed
    // Made again with "must not exist": the caller hears that it does, as the sync engine needs.
    EXPECT_EQ(commit(QJsonArray { raise, made(marker, true) }, member_.idToken).errorStatus(),
        QStringLiteral("ALREADY_EXISTS"));
    // The marker is new and well formed, but the outsider has no right to the increment beside it,
    // so the commit fails as a whole.
    EXPECT_EQ(commit(QJsonArray { raise, made(QStringLiteral("businesses/b1/sync_ops/op2"), true) },
                  outsider_.idToken).status,
        403);

    // A member who may only look: no write to guard, and no clearing of another's marker.
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/m1"),
                  { { QStringLiteral("workerUid"), str(member_.uid) }, { QStringLiteral("status"), str(QStringLiteral("active")) },
                      { QStringLiteral("role"), str(QStringLiteral("custom")) },
                      { QStringLiteral("customPermissions"),
                          QJsonObject { { QStringLiteral("arrayValue"),
                              QJsonObject { { QStringLiteral("values"), QJsonArray { str(QStringLiteral("viewSales")) } } } } } } },
                  owner_.idToken)
                  .status,
        200);
    // Made by the owner, so the member's later attempt to delete it is an attempt on somebody
    // else's marker.
    const QString ownersMarker = QStringLiteral("businesses/b1/sync_ops/op3");
    ASSERT_EQ(commit(QJsonArray { raise, made(ownersMarker, true) }, owner_.idToken).status, 200);
    // viewSales does not reach a customer's balance. With the increment refused, the marker has
    // nothing to guard and is not made either.
    EXPECT_EQ(commit(QJsonArray { raise, made(QStringLiteral("businesses/b1/sync_ops/op4"), true) },
                  member_.idToken).status,
        403);
    // If this passed, the owner's retry below would find no marker and add its 100 again.
    EXPECT_EQ(commit(remove(ownersMarker), member_.idToken).status, 403);
    // The retried push still meets its marker: +100 counts once.
    EXPECT_EQ(commit(QJsonArray { raise, made(ownersMarker, true) }, owner_.idToken).errorStatus(),
        QStringLiteral("ALREADY_EXISTS"));
    // Two commits got through, one by the member and one by the owner: 100 + 100 = 200. The five
    // refused commits that carried the increment must have added nothing. Integers travel as
    // strings in Firestore's JSON, hence the text comparison.
    EXPECT_EQ(getDocument(customer, owner_.idToken).object().value(QStringLiteral("fields")).toObject()
                  .value(QStringLiteral("balance")).toObject().value(QStringLiteral("integerValue")).toString(),
        QStringLiteral("200"));
    // Its maker clears their own; the owner any.
    EXPECT_EQ(commit(remove(marker), member_.idToken).status, 200);
    EXPECT_EQ(commit(remove(ownersMarker), owner_.idToken).status, 200);
}

// Rights below a business need a live member record and the business document itself.
TEST_F(AccessRules, noRecordOrNoBusinessNoRights)
{
    const QString customer = QStringLiteral("businesses/b1/customers/c1");
    const QJsonObject fields { { QStringLiteral("name"), str(QStringLiteral("Baraka")) } };
    // Establishes that the right is there first; otherwise the refusals below would prove nothing.
    ASSERT_EQ(getDocument(customer, member_.idToken).status, 200);
    // Only the record m1 goes; the pointer at the member's uid stays and still says active. A
    // pointer that leads to no record must give no rights.
    ASSERT_EQ(send("DELETE", docsPath(QStringLiteral("/businesses/b1/staff/m1")), {}, owner_.idToken)
                  .status,
        200);
    EXPECT_EQ(getDocument(customer, member_.idToken).status, 403);
    EXPECT_EQ(setDocument(customer, fields, member_.idToken).status, 403);

    // Writes both staff documents again, which restores the right, so that the second half starts
    // from a working member.
    addMember(QStringLiteral("b1"), owner_, member_, QStringLiteral("m1"), QStringLiteral("active"));
    ASSERT_EQ(getDocument(customer, member_.idToken).status, 200);
    // The owner's right comes from ownerUid in this document, so with it gone the former owner is
    // refused below it just like the member, whose staff documents are still in place.
    ASSERT_EQ(send("DELETE", docsPath(QStringLiteral("/businesses/b1")), {}, owner_.idToken).status,
        200);
    for (const Session* who : { &owner_, &member_ }) {
        EXPECT_EQ(getDocument(customer, who->idToken).status, 403);
        EXPECT_EQ(setDocument(customer, fields, who->idToken).status, 403);
    }
}

// A member limited to their own work changes only their own records, and never whose they are.
TEST_F(AccessRules, anOwnScopedMemberWritesOnlyTheirOwnRecords)
{
    const Session cashier = signUp(QStringLiteral("cashier@example.com"));
    addMember(QStringLiteral("b1"), owner_, cashier, QStringLiteral("m7"), QStringLiteral("active"));
    // Replaces the record just made by addMember with one that adds dataScope "own"; the pointer
    // is kept. The role stays manager, so what is refused below is refused because of the scope.
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/m7"),
                  { { QStringLiteral("workerUid"), str(cashier.uid) },
                      { QStringLiteral("role"), str(QStringLiteral("manager")) },
                      { QStringLiteral("status"), str(QStringLiteral("active")) },
                      { QStringLiteral("dataScope"), str(QStringLiteral("own")) } },
                  owner_.idToken)
                  .status,
        200);
    const QString sales = QStringLiteral("businesses/b1/sales_invoices/");
    // A colleague's sale. Its total of 500 serves as the value to look for: it must not show in a
    // refused reply, and must still be there at the end.
    ASSERT_EQ(setDocument(sales + QStringLiteral("theirs"),
                  { { QStringLiteral("createdBy"), str(member_.uid) },
                      { QStringLiteral("total"), num(500) } },
                  member_.idToken)
                  .status,
        200);
    ASSERT_EQ(setDocument(sales + QStringLiteral("mine"),
                  { { QStringLiteral("createdBy"), str(cashier.uid) } }, cashier.idToken)
                  .status,
        200);
    // A merge as the cashier, with the mask taken from the keys, so fields not passed are left
    // alone. Passing no fields gives an empty mask: a write that addresses the sale but names
    // nothing to change.
    const auto mergeOf = [&](const QString& id, const QJsonObject& fields) {
        QStringList mask = fields.keys();
        return commit(QJsonArray { QJsonObject {
                          { QStringLiteral("update"),
                              QJsonObject { { QStringLiteral("name"), docName(sales + id) },
                                  { QStringLiteral("fields"), fields } } },
                          { QStringLiteral("updateMask"),
                              QJsonObject { { QStringLiteral("fieldPaths"),
                                  QJsonArray::fromStringList(mask) } } } } },
            cashier.idToken)
            .status;
    };
    // Each row holds a function, so its request goes out when the loop reaches it and not while
    // the table is built. The order counts: "mine" is changed, the attempt to give it away is
    // refused, and the delete comes last.
    const struct {
        const char* what;
        std::function<int()> run;
        int status;
    } cases[] = {
        { "a colleague's sale, patched to change nothing",
            [&] {
                // The mask names "note", which the empty body does not hold. In Firestore a PATCH
                // answers with the resulting document, so if permitted this write would also act
                // as a read of the sale; the reply is therefore searched for its total.
                const Reply r = send("PATCH",
                    docsPath(QLatin1Char('/') + sales + QStringLiteral("theirs?updateMask.fieldPaths=note")),
                    R"({"fields":{}})", cashier.idToken);
                EXPECT_FALSE(r.body.contains("500")) << r.body.toStdString();
                return r.status;
            },
            403 },
        { "a colleague's sale, committed with an empty mask", [&] { return mergeOf(QStringLiteral("theirs"), {}); }, 403 },
        { "a colleague's sale claimed", [&] { return mergeOf(QStringLiteral("theirs"), { { QStringLiteral("createdBy"), str(cashier.uid) } }); }, 403 },
        { "a colleague's sale made nobody's", [&] { return mergeOf(QStringLiteral("theirs"), { { QStringLiteral("createdBy"), str(QString()) } }); }, 403 },
        { "a colleague's sale deleted",
            [&] { return send("DELETE", docsPath(QLatin1Char('/') + sales + QStringLiteral("theirs")), {}, cashier.idToken).status; },
            403 },
        { "a sale made for nobody", [&] { return setDocument(sales + QStringLiteral("nobodys"), { { QStringLiteral("total"), num(1) } }, cashier.idToken).status; }, 403 },
        { "their own sale changed", [&] { return mergeOf(QStringLiteral("mine"), { { QStringLiteral("total"), num(7) } }); }, 200 },
        { "their own sale given away", [&] { return mergeOf(QStringLiteral("mine"), { { QStringLiteral("createdBy"), str(QString()) } }); }, 403 },
        { "their own sale deleted",
            [&] { return send("DELETE", docsPath(QLatin1Char('/') + sales + QStringLiteral("mine")), {}, cashier.idToken).status; },
            200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.status);
    }
    // Read as the owner, who is not limited to their own records: the colleague's uid and the
    // total are as they were first written.
    const Reply theirs = getDocument(sales + QStringLiteral("theirs"), owner_.idToken);
    EXPECT_TRUE(theirs.body.contains(member_.uid.toUtf8()));
    EXPECT_TRUE(theirs.body.contains("500"));
}

TEST_F(AccessRules, aBadTokenIsUnauthenticated)
{
    QByteArray forged = owner_.idToken;
    // Replaces one character by a different one, B if it is already A, so the token keeps its
    // length and surely differs from the issued one.
    forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
    const Reply r = getDocument(QStringLiteral("businesses/b1"), forged);
    // 401 and not 403: a token that does not verify is an error of its own, while sending no token
    // counts as an anonymous caller and gets 403 for this path in an earlier test.
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.errorStatus(), QStringLiteral("UNAUTHENTICATED"));
}

} // namespace

namespace {

// The audit log: the owner reads it; active members add entries in their own name; nobody
// changes or removes one.
TEST_F(AccessRules, auditLogIsTheOwnersToReadAndNobodysToChange)
{
    const QString entry = QStringLiteral("businesses/b1/audit_logs/");
    // Makes an entry in a given user's name. The token is passed separately to setDocument, so a2
    // can carry the owner's name with the member's token.
    auto stamped = [](const Session& who) {
        return QJsonObject { { QStringLiteral("action"), str(QStringLiteral("sale_created")) },
            { QStringLiteral("performedBy"), str(who.uid) } };
    };
    EXPECT_EQ(setDocument(entry + QStringLiteral("a1"), stamped(member_), member_.idToken).status, 200);
    EXPECT_EQ(setDocument(entry + QStringLiteral("a2"), stamped(owner_), member_.idToken).status, 403);
    EXPECT_EQ(setDocument(entry + QStringLiteral("a3"), stamped(suspended_), suspended_.idToken).status, 403);
    EXPECT_EQ(setDocument(entry + QStringLiteral("a4"), stamped(outsider_), outsider_.idToken).status, 403);
    EXPECT_EQ(setDocument(entry + QStringLiteral("a5"), stamped(owner_), owner_.idToken).status, 200);
    // Written once: no update, no delete, not even by the owner.
    EXPECT_EQ(setDocument(entry + QStringLiteral("a1"), stamped(member_), member_.idToken).status, 403);
    // The content is the same as stored, so it is the act of writing over an entry that is
    // refused, not a change in it.
    EXPECT_EQ(setDocument(entry + QStringLiteral("a5"), stamped(owner_), owner_.idToken).status, 403);
    // a5 is the owner's own entry in the owner's own business, so neither authorship nor ownership
    // opens the way to a delete.
    const Reply removal = commit(QJsonArray { QJsonObject { { QStringLiteral("delete"), docName(entry + QStringLiteral("a5")) } } },
        owner_.idToken);
    EXPECT_EQ(removal.status, 403);

    EXPECT_EQ(getDocument(entry + QStringLiteral("a1"), owner_.idToken).status, 200);
    // Even the entry the member wrote themselves: adding to the log gives no right to read it.
    EXPECT_EQ(getDocument(entry + QStringLiteral("a1"), member_.idToken).status, 403);
    const QJsonObject query = QJsonDocument::fromJson(R"({"from":[{"collectionId":"audit_logs"}]})").object();
    EXPECT_EQ(runQuery(QStringLiteral("businesses/b1"), query, owner_.idToken).status, 200);
    EXPECT_EQ(runQuery(QStringLiteral("businesses/b1"), query, member_.idToken).status, 403);
}

// A member writes what their role's rights reach, in the shapes the program's operations send:
// for each right a write it admits and one it refuses. The member's record is rewritten before
// each case and the documents seeded again, so no case leans on another.
TEST_F(AccessRules, aMemberWritesWhatTheirRightsReach)
{
    // Each case is a role or a list of rights, the writes of one commit and the expected status.
    // The paths below are fixed ids shared by the table and the seeds, and new documents use ids
    // from the clean-up list, so an id changed in one place has to be changed in the others.
    const QString b = QStringLiteral("businesses/b1/");
    const QString product = b + QStringLiteral("inventory_items/p1");
    const QString customer = b + QStringLiteral("customers/c1");
    const QString sale = b + QStringLiteral("sales_invoices/s1");
    const QString debt = b + QStringLiteral("debts/d1");
    // Wraps names in Firestore's array form. An empty list gives an array without values, used
    // here for no rights and for no tags.
    const auto list = [](const QStringList& names) {
        QJsonArray values;
        for (const QString& n : names)
            values.append(str(n));
        return QJsonObject { { QStringLiteral("arrayValue"), QJsonObject { { QStringLiteral("values"), values } } } };
    };
    // A merge of these fields, moving `by` by increments, stamping "updatedAt" with the server's time.
    const auto merge = [&](const QString& path, const QJsonObject& fields, const QJsonObject& by = {}) {
        // The time stamp is part of each merge, so a rule that looks at which fields change must
        // allow updatedAt beside what the right covers.
        QJsonArray transforms { QJsonObject { { QStringLiteral("fieldPath"), QStringLiteral("updatedAt") },
            { QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME") } } };
        // One increment per key of "by"; its values are already in Firestore's number form.
        for (auto it = by.begin(); it != by.end(); ++it)
            transforms.append(QJsonObject { { QStringLiteral("fieldPath"), it.key() }, { QStringLiteral("increment"), it.value() } });
        return QJsonObject { { QStringLiteral("update"), QJsonObject { { QStringLiteral("name"), docName(path) }, { QStringLiteral("fields"), fields } } },
            { QStringLiteral("updateMask"), QJsonObject { { QStringLiteral("fieldPaths"), QJsonArray::fromStringList(fields.keys()) } } },
            { QStringLiteral("updateTransforms"), transforms } };
    };
    // exists = false makes this a create and not an overwrite. It also means that a document left
    // from an earlier case would fail the commit for the wrong reason, which is why the loop
    // deletes such ids.
    const auto create = [&](const QString& path, const QJsonObject& fields) {
        return QJsonObject { { QStringLiteral("update"), QJsonObject { { QStringLiteral("name"), docName(path) }, { QStringLiteral("fields"), fields } } },
            { QStringLiteral("currentDocument"), QJsonObject { { QStringLiteral("exists"), false } } } };
    };
    const auto remove = [&](const QString& path) { return QJsonObject { { QStringLiteral("delete"), docName(path) } }; };
    // A plain sale without lines, customer or invoice number, for cases where no stock or balance
    // moves with it.
    const QJsonObject newSale { { QStringLiteral("createdBy"), str(member_.uid) }, { QStringLiteral("amount"), num(100) },
        { QStringLiteral("discountAmount"), num(0) }, { QStringLiteral("status"), str(QStringLiteral("paid")) } };
    // Differs from the plain sale just in the discount, the point at which createSale alone stops
    // and applyDiscount is needed.
    QJsonObject discounted = newSale;
    discounted.insert(QStringLiteral("discountAmount"), num(10));
    // A sale as the till writes it: its lines bound the stock it moves, what it leaves owed the
    // customer's balance and its receivable, what was paid its deposit.
    QJsonObject ownSale = newSale;
    // The debt's invoiceRef and the deposit's reference name this number; it is what ties those
    // documents to the sale.
    ownSale.insert(QStringLiteral("invoiceNumber"), str(QStringLiteral("INV-2")));
    ownSale.insert(QStringLiteral("customerId"), str(QStringLiteral("c1")));
    ownSale.insert(QStringLiteral("amountPaid"), num(0));
    ownSale.insert(QStringLiteral("status"), str(QStringLiteral("unpaid")));
    // One line: 1 piece of p1. That matches "sold", which lowers both stock fields by 1.
    ownSale.insert(QStringLiteral("items"),
        QJsonObject { { QStringLiteral("arrayValue"),
            QJsonObject { { QStringLiteral("values"),
                QJsonArray { QJsonObject { { QStringLiteral("mapValue"),
                    QJsonObject { { QStringLiteral("fields"),
                        QJsonObject { { QStringLiteral("inventoryItemId"), str(QStringLiteral("p1")) },
                            { QStringLiteral("qty"), num(1) } } } } } } } } } } });
    QJsonObject ownDiscounted = ownSale;
    ownDiscounted.insert(QStringLiteral("discountAmount"), num(10));
    // The same sale paid in full: 500 into account a1, matching the deposit of 500 and the +500 on
    // the account.
    QJsonObject ownPaidSale = ownSale;
    ownPaidSale.insert(QStringLiteral("amount"), num(500));
    ownPaidSale.insert(QStringLiteral("amountPaid"), num(500));
    ownPaidSale.insert(QStringLiteral("status"), str(QStringLiteral("paid")));
    ownPaidSale.insert(QStringLiteral("paymentAccountId"), str(QStringLiteral("a1")));
    const QJsonObject newProduct { { QStringLiteral("name"), str(QStringLiteral("Sugar")) }, { QStringLiteral("unitPrice"), num(2500) },
        { QStringLiteral("currentStock"), num(5) }, { QStringLiteral("stock"), num(5) } };
    const QJsonObject newCustomer { { QStringLiteral("name"), str(QStringLiteral("Juma")) }, { QStringLiteral("phone"), str(QStringLiteral("+255700000001")) },
        { QStringLiteral("creditLimit"), num(0) }, { QStringLiteral("tags"), list({}) } };
    // One field apart from the customer a seller may add: a credit limit above 0.
    QJsonObject creditedCustomer = newCustomer;
    creditedCustomer.insert(QStringLiteral("creditLimit"), num(50000));
    const QJsonObject newDebt { { QStringLiteral("partyId"), str(QStringLiteral("c1")) }, { QStringLiteral("originalAmount"), num(1000) },
        { QStringLiteral("type"), str(QStringLiteral("receivable")) }, { QStringLiteral("createdBy"), str(member_.uid) },
        { QStringLiteral("invoiceRef"), str(QStringLiteral("INV-2")) } };
    // No sale in the test has this number, so the debt has nothing to rest on.
    QJsonObject debtOfNoSale = newDebt;
    debtOfNoSale.insert(QStringLiteral("invoiceRef"), str(QStringLiteral("INV-9")));
    // Increments, passed as the third argument of merge. A sale lowers both fields, which are kept
    // in step.
    const QJsonObject sold { { QStringLiteral("currentStock"), num(-1) }, { QStringLiteral("stock"), num(-1) } };
    // Raises the balance by 100, which is the whole amount of ownSale with nothing paid.
    const QJsonObject owes { { QStringLiteral("balance"), dbl(100) } };
    const QJsonObject pays { { QStringLiteral("balance"), dbl(-50) } };
    const QJsonObject priced { { QStringLiteral("unitPrice"), num(1) }, { QStringLiteral("sellingPrice"), num(1) } };
    const QJsonObject renamed { { QStringLiteral("name"), str(QStringLiteral("Renamed")) } };
    const QString till = b + QStringLiteral("cash_accounts/a1");
    // Seeded with isDeleted true; the reactivation, removal and transfer cases use it.
    const QString removedTill = b + QStringLiteral("cash_accounts/a0");
    const QJsonObject yes { { QStringLiteral("booleanValue"), true } };
    const QJsonObject no { { QStringLiteral("booleanValue"), false } };
    const QJsonObject deposit { { QStringLiteral("type"), str(QStringLiteral("deposit")) }, { QStringLiteral("amount"), num(500) },
        { QStringLiteral("toAccountId"), str(QStringLiteral("a1")) }, { QStringLiteral("createdBy"), str(member_.uid) },
        { QStringLiteral("reference"), str(QStringLiteral("INV-2")) } };
    const QJsonObject paidIn { { QStringLiteral("balance"), dbl(500) } };
    // A payment method's account as its activation writes it: an opening balance, not removed.
    const QJsonObject activated { { QStringLiteral("name"), str(QStringLiteral("M-Pesa")) }, { QStringLiteral("type"), str(QStringLiteral("mobile")) },
        { QStringLiteral("currency"), str(QStringLiteral("TZS")) }, { QStringLiteral("balance"), num(2000) },
        { QStringLiteral("lastReconciled"), str(QString()) }, { QStringLiteral("isDeleted"), no } };
    // Reactivation leaves out the balance, so the mask does not cover it and the stored amount
    // stays. A seller may bring the account back but sends no new balance for it.
    QJsonObject reactivated = activated;
    reactivated.remove(QStringLiteral("balance"));
    reactivated.insert(QStringLiteral("createdAt"), ts(QStringLiteral("2026-02-01T00:00:00Z")));
    const QJsonObject customerPayment { { QStringLiteral("amount"), num(500) }, { QStringLiteral("method"), str(QStringLiteral("cash")) },
        { QStringLiteral("recordedBy"), str(member_.uid) } };
    // Takes the fields by value, so the member's original keeps its stamp. The seeds need the
    // owner's uid because they are written with the owner's token.
    const auto byOwner = [&](QJsonObject fields, const char* stamp) {
        fields.insert(QLatin1String(stamp), str(owner_.uid));
        return fields;
    };
    const QJsonObject reminder { { QStringLiteral("type"), str(QStringLiteral("reminder")) }, { QStringLiteral("addedBy"), str(member_.uid) } };

    // Many rows come in pairs: a write the right admits and one it refuses. Moving and setting are
    // different things here: adjustStock may move currentStock by an increment, yet not set a
    // price. A write can also lean on its neighbour, as the cashier's deposit and the account's
    // increase rest on the sale created in the same commit. Named roles pass an empty list, as
    // their rights come with the role.
    const struct {
        const char* what;
        const char* role; // "custom" holds `rights`
        QStringList rights;
        QJsonArray writes;
        int status;
    } cases[] = {
        { "a sale: the sale, its stock, the customer's balance", "custom", { "createSale" },
            { create(b + QStringLiteral("sales_invoices/s2"), ownSale), merge(product, {}, sold),
                merge(customer, { { QStringLiteral("lastTransactionDate"), ts(QStringLiteral("2026-01-01T00:00:00Z")) } }, owes) },
            200 },
        { "a seller adds a customer from the sale", "custom", { "createSale" }, { create(b + QStringLiteral("customers/c2"), newCustomer) }, 200 },
        { "a seller marks another's sale paid", "custom", { "createSale" },
            { merge(sale, { { QStringLiteral("status"), str(QStringLiteral("paid")) } }, { { QStringLiteral("amountPaid"), dbl(100) } }),
                create(b + QStringLiteral("invoice_payments/ip1"), { { QStringLiteral("recordedBy"), str(member_.uid) } }) },
            403 },
        { "a seller sets a product's price", "custom", { "createSale" }, { merge(product, priced) }, 403 },
        { "a seller deletes a customer", "custom", { "createSale" }, { remove(customer) }, 403 },
        { "a seller gives a discount", "custom", { "createSale" }, { create(b + QStringLiteral("sales_invoices/s2"), discounted) }, 403 },
        { "a seller adds a customer with credit", "custom", { "createSale" }, { create(b + QStringLiteral("customers/c2"), creditedCustomer) }, 403 },
        { "a seller adds a product", "custom", { "createSale" }, { create(b + QStringLiteral("inventory_items/p2"), newProduct) }, 403 },
        { "a cashier's role sells", "cashier", {}, { create(b + QStringLiteral("sales_invoices/s2"), ownDiscounted), merge(product, {}, sold) }, 200 },
        { "a cashier's role reprices", "cashier", {}, { merge(product, priced) }, 403 },
        { "a discount holder gives a discount", "custom", { "createSale", "applyDiscount" }, { create(b + QStringLiteral("sales_invoices/s2"), discounted) }, 200 },
        { "a discount alone records no sale", "custom", { "applyDiscount" }, { create(b + QStringLiteral("sales_invoices/s2"), newSale) }, 403 },
        { "an editor changes a sale", "custom", { "editSale" }, { merge(sale, { { QStringLiteral("notes"), str(QStringLiteral("x")) } }), merge(product, {}, sold) }, 200 },
        { "an editor deletes a sale", "custom", { "editSale" }, { remove(sale) }, 403 },
        { "a sale's deleter deletes it and puts the stock back", "custom", { "deleteSale" }, { remove(sale), merge(product, {}, { { QStringLiteral("currentStock"), num(1) } }) }, 200 },
        { "a sale's deleter edits it", "custom", { "deleteSale" }, { merge(sale, { { QStringLiteral("notes"), str(QStringLiteral("x")) } }) }, 403 },
        { "a refund: the credit note, the sale marked, the stock back", "custom", { "issueRefund" },
            { create(b + QStringLiteral("credit_notes/n1"), { { QStringLiteral("processedBy"), str(member_.uid) } }),
                merge(sale, { { QStringLiteral("hasReturn"), QJsonObject { { QStringLiteral("booleanValue"), true } } } }, { { QStringLiteral("returnedAmount"), dbl(100) } }),
                merge(product, {}, { { QStringLiteral("currentStock"), num(1) } }) },
            200 },
        { "a refund holder marks a sale paid", "custom", { "issueRefund" }, { merge(sale, { { QStringLiteral("status"), str(QStringLiteral("paid")) } }) }, 403 },
        { "a delivery: a new product, stock and price", "custom", { "addStock" },
            { create(b + QStringLiteral("inventory_items/p2"), newProduct), merge(product, { { QStringLiteral("costPrice"), num(700) } }, sold) }, 200 },
        { "a delivery deletes a product", "custom", { "addStock" }, { remove(product) }, 403 },
        { "a stock editor renames a product", "custom", { "editStock" }, { merge(product, renamed) }, 200 },
        { "a stock editor deletes a product", "custom", { "editStock" }, { remove(product) }, 403 },
        { "a production run moves stock", "custom", { "adjustStock" }, { merge(product, {}, sold) }, 200 },
        { "a production run reprices", "custom", { "adjustStock" }, { merge(product, priced) }, 403 },
        { "a stock deleter deletes a product", "custom", { "deleteStock" }, { remove(product) }, 200 },
        { "a stock deleter renames a product", "custom", { "deleteStock" }, { merge(product, renamed) }, 403 },
        { "an expense manager records an expense", "custom", { "manageExpenses" },
            { create(b + QStringLiteral("expenses/e1"), { { QStringLiteral("createdBy"), str(member_.uid) }, { QStringLiteral("amount"), num(9000) } }) }, 200 },
        { "an expense manager records a sale", "custom", { "manageExpenses" }, { create(b + QStringLiteral("sales_invoices/s2"), newSale) }, 403 },
        { "a customer manager edits and deletes customers", "custom", { "manageCustomers" }, { merge(customer, renamed), remove(b + QStringLiteral("customers/c0")) }, 200 },
        { "a customer manager sets a credit limit", "custom", { "manageCustomers" }, { merge(customer, { { QStringLiteral("creditLimit"), num(50000) } }) }, 403 },
        { "a credit holder sets a credit limit", "custom", { "grantCredit" }, { merge(customer, { { QStringLiteral("creditLimit"), num(50000) } }) }, 200 },
        { "a credit holder renames a customer", "custom", { "grantCredit" }, { merge(customer, renamed) }, 403 },
        { "a debt viewer takes a customer's payment", "custom", { "viewDebt" }, { merge(customer, {}, pays) }, 200 },
        { "a debt viewer deletes a customer", "custom", { "viewDebt" }, { remove(customer) }, 403 },
        { "a debt manager's debt moves the balance", "custom", { "manageDebt" }, { merge(customer, {}, owes) }, 200 },
        { "a debt manager reprices", "custom", { "manageDebt" }, { merge(product, priced) }, 403 },
        { "a write-off lowers the balance", "custom", { "writeOffDebt" }, { merge(customer, {}, pays) }, 200 },
        { "a write-off holder renames a customer", "custom", { "writeOffDebt" }, { merge(customer, renamed) }, 403 },
        { "a customer viewer tags a customer", "custom", { "viewCustomers" }, { merge(customer, { { QStringLiteral("tags"), list({ QStringLiteral("vip") }) } }) }, 200 },
        { "a customer viewer moves a balance", "custom", { "viewCustomers" }, { merge(customer, {}, owes) }, 403 },
        { "a seller's sale on credit opens a debt", "custom", { "createSale" },
            { create(b + QStringLiteral("sales_invoices/s2"), ownSale), create(b + QStringLiteral("debts/d2"), newDebt) }, 200 },
        { "a seller opens a debt of no sale", "custom", { "createSale" }, { create(b + QStringLiteral("debts/d2"), debtOfNoSale) }, 403 },
        { "a seller deletes a debt", "custom", { "createSale" }, { remove(debt) }, 403 },
        { "a debt viewer takes a payment on a debt", "custom", { "viewDebt" },
            { merge(debt, { { QStringLiteral("status"), str(QStringLiteral("partial")) } }, { { QStringLiteral("paidAmount"), dbl(400) } }),
                create(debt + QStringLiteral("/payments/dp1"), { { QStringLiteral("amount"), num(400) }, { QStringLiteral("recordedBy"), str(member_.uid) } }) },
            200 },
        { "a debt viewer opens a debt", "custom", { "viewDebt" }, { create(b + QStringLiteral("debts/d2"), newDebt) }, 403 },
        { "a write-off", "custom", { "writeOffDebt" }, { merge(debt, { { QStringLiteral("status"), str(QStringLiteral("written_off")) } }) }, 200 },
        { "a write-off holder deletes a debt", "custom", { "writeOffDebt" }, { remove(debt) }, 403 },
        { "a debt manager deletes a debt and its payments", "custom", { "manageDebt" }, { remove(debt), remove(debt + QStringLiteral("/payments/dp0")) }, 200 },
        { "a stock clerk's role deletes a debt's payment", "stockClerk", {}, { remove(debt + QStringLiteral("/payments/dp0")) }, 403 },
        { "a cash viewer reconciles a day", "custom", { "viewCashFlow" }, { create(b + QStringLiteral("daily_reconciliations/r1"), { { QStringLiteral("closingBalance"), num(5000) } }) }, 200 },
        { "a seller reconciles a day", "custom", { "createSale" }, { create(b + QStringLiteral("daily_reconciliations/r1"), { { QStringLiteral("closingBalance"), num(5000) } }) }, 403 },
        { "a sale paid into an account", "cashier", {},
            { create(b + QStringLiteral("sales_invoices/s2"), ownPaidSale), create(b + QStringLiteral("cash_transactions/t1"), deposit),
                merge(till, {}, paidIn) },
            200 },
        { "a seller activates a payment method's account", "custom", { "createSale" }, { create(b + QStringLiteral("cash_accounts/a2"), activated) }, 200 },
        { "a seller activates an account the owner removed", "custom", { "createSale" }, { merge(removedTill, reactivated) }, 200 },
        { "a seller renames an account", "custom", { "createSale" }, { merge(till, renamed) }, 403 },
        { "a seller removes an account", "custom", { "createSale" }, { merge(till, { { QStringLiteral("isDeleted"), yes } }) }, 403 },
        { "a seller changes a cash entry", "custom", { "createSale" }, { merge(b + QStringLiteral("cash_transactions/t0"), { { QStringLiteral("amount"), num(1) } }) }, 403 },
        { "a cash viewer renames and removes accounts", "custom", { "viewCashFlow" },
            { merge(till, renamed), merge(removedTill, { { QStringLiteral("isDeleted"), yes } }) }, 200 },
        { "a cash viewer transfers between accounts", "custom", { "viewCashFlow" },
            { create(b + QStringLiteral("cash_transactions/t1"), deposit), merge(till, {}, paidIn), merge(removedTill, {}, { { QStringLiteral("balance"), dbl(-500) } }) }, 200 },
        { "a cash viewer deletes a cash entry", "custom", { "viewCashFlow" }, { remove(b + QStringLiteral("cash_transactions/t0")) }, 403 },
        { "a stock clerk's role moves money", "stockClerk", {}, { create(b + QStringLiteral("cash_transactions/t1"), deposit), merge(till, {}, paidIn) }, 403 },
        { "a customer viewer sets an account's balance", "custom", { "viewCustomers" }, { merge(till, paidIn) }, 403 },
        { "a debt viewer takes a customer's payment into an account", "custom", { "viewDebt" },
            { create(customer + QStringLiteral("/payments/cp1"), customerPayment), create(b + QStringLiteral("cash_transactions/t1"), deposit),
                merge(till, {}, paidIn), merge(customer, {}, pays) },
            200 },
        { "a debt viewer deletes a customer's payment", "custom", { "viewDebt" }, { remove(customer + QStringLiteral("/payments/cp0")) }, 403 },
        { "a seller records a customer's payment", "custom", { "createSale" }, { create(customer + QStringLiteral("/payments/cp1"), customerPayment) }, 403 },
        { "a debt viewer notes a reminder sent", "custom", { "viewDebt" }, { create(customer + QStringLiteral("/notes/n1"), reminder) }, 200 },
        { "a customer viewer notes a reminder sent", "custom", { "viewCustomers" }, { create(customer + QStringLiteral("/notes/n1"), reminder) }, 403 },
        { "a sales viewer records a sale", "custom", { "viewSales" }, { create(b + QStringLiteral("sales_invoices/s2"), newSale) }, 403 },
        { "a stock viewer moves stock", "custom", { "viewInventory" }, { merge(product, {}, sold) }, 403 },
        { "a member without rights stamps a sale's time", "custom", {}, { merge(sale, { { QStringLiteral("status"), str(QStringLiteral("unpaid")) } }) }, 403 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // dataScope is "all", so refusals come from the rights and not from whose record it is.
        // customPermissions is written for named roles too, as an empty list.
        QJsonObject record { { QStringLiteral("workerUid"), str(member_.uid) }, { QStringLiteral("status"), str(QStringLiteral("active")) },
            { QStringLiteral("dataScope"), str(QStringLiteral("all")) }, { QStringLiteral("role"), str(QLatin1String(c.role)) },
            { QStringLiteral("customPermissions"), list(c.rights) } };
        // Replaces the record from SetUp, including its manager role; the pointer is left as it
        // was.
        ASSERT_EQ(setDocument(b + QStringLiteral("staff/m1"), record, owner_.idToken).status, 200);
        // The first element spells out its type and the braces after it are converted to it.
        // Seeding rewrites these documents for each case, so what an earlier case changed is put
        // back, and a deleted one such as d1 exists again.
        for (const auto& [path, fields] : { std::pair<QString, QJsonObject> { product,
                 { { QStringLiteral("name"), str(QStringLiteral("Rice")) }, { QStringLiteral("unitPrice"), num(3000) },
                     { QStringLiteral("costPrice"), num(2000) }, { QStringLiteral("currentStock"), num(10) }, { QStringLiteral("stock"), num(10) } } },
                 { customer, { { QStringLiteral("name"), str(QStringLiteral("Amina")) }, { QStringLiteral("balance"), num(0) },
                     { QStringLiteral("creditLimit"), num(0) }, { QStringLiteral("tags"), list({}) } } },
                 { b + QStringLiteral("customers/c0"), { { QStringLiteral("name"), str(QStringLiteral("Old")) } } },
                 { debt, { { QStringLiteral("partyId"), str(QStringLiteral("c1")) }, { QStringLiteral("originalAmount"), num(1000) },
                     { QStringLiteral("paidAmount"), num(0) }, { QStringLiteral("status"), str(QStringLiteral("current")) } } },
                 { debt + QStringLiteral("/payments/dp0"), { { QStringLiteral("amount"), num(100) } } },
                 { till, { { QStringLiteral("name"), str(QStringLiteral("Cash")) }, { QStringLiteral("balance"), num(1000) }, { QStringLiteral("isDeleted"), no } } },
                 { removedTill, { { QStringLiteral("name"), str(QStringLiteral("M-Pesa")) }, { QStringLiteral("type"), str(QStringLiteral("mobile")) },
                     { QStringLiteral("currency"), str(QStringLiteral("TZS")) }, { QStringLiteral("balance"), num(0) },
                     { QStringLiteral("lastReconciled"), str(QStringLiteral("2026-01-31")) }, { QStringLiteral("isDeleted"), yes } } },
                 { b + QStringLiteral("cash_transactions/t0"), byOwner(deposit, "createdBy") },
                 { customer + QStringLiteral("/payments/cp0"), byOwner(customerPayment, "recordedBy") },
                 { sale, { { QStringLiteral("createdBy"), str(owner_.uid) }, { QStringLiteral("amount"), num(100) },
                     { QStringLiteral("amountPaid"), num(0) }, { QStringLiteral("status"), str(QStringLiteral("unpaid")) } } } }) {
            // Written by the owner, whose rights do not depend on the record under test.
            ASSERT_EQ(setDocument(path, fields, owner_.idToken).status, 200);
        }
        // Documents the cases may have created. Each is deleted whether it exists or not, and 200
        // is expected both ways, since Firestore accepts the delete of a missing document. A new
        // id used with create() belongs in this list, or the second case using it fails.
        for (const QString& gone : { QStringLiteral("sales_invoices/s2"), QStringLiteral("customers/c2"),
                 QStringLiteral("inventory_items/p2"), QStringLiteral("credit_notes/n1"), QStringLiteral("invoice_payments/ip1"),
                 QStringLiteral("expenses/e1"), QStringLiteral("debts/d2"), QStringLiteral("debts/d1/payments/dp1"),
                 QStringLiteral("daily_reconciliations/r1"), QStringLiteral("cash_transactions/t1"), QStringLiteral("cash_accounts/a2"),
                 QStringLiteral("customers/c1/payments/cp1"), QStringLiteral("customers/c1/notes/n1") }) {
            ASSERT_EQ(commit(QJsonArray { remove(b + gone) }, owner_.idToken).status, 200);
        }
        // The request under test; everything before it in the loop was sent by the owner.
        const Reply r = commit(c.writes, member_.idToken);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        // The owner keeps every right (stamping the writes as theirs).
        if (c.status == 403) {
            // A refused commit stored nothing, so the same writes can be sent again, now by the
            // owner. The uid is swapped in the JSON text, which turns the stamps into the owner's.
            // A 200 shows that the writes were well formed and that the refusal was about the
            // member's rights.
            const QByteArray asOwner = QJsonDocument(c.writes).toJson().replace(member_.uid.toUtf8(), owner_.uid.toUtf8());
            const Reply o = commit(QJsonDocument::fromJson(asOwner).array(), owner_.idToken);
            EXPECT_EQ(o.status, 200) << o.body.toStdString();
        }
    }
}

} // namespace

namespace {

// What a cashier's token moves, write by write: a set of a balance, a stock or a debt is
// refused, an increment passes only as far as the cashier's own sale in the same push (or one
// pushed before) bounds it. The owner and a manager make every one of these writes.
TEST_F(AccessRules, aCashierMovesMoneyAndStockOnlyAsTheirOwnSalesDo)
{
    // Each run in a business of its own: what one run's sales leave in the seller's pools
    // stays there.
    QString b;
    // Assigned by newBusiness() and captured by reference, so the builders below address whichever
    // business was made last. Writes built before a new business still point at the old one.
    QString product, customer, till, debt, ownersSale;
    int runs = 0;
    // Makes run1, run2 and so on, each with the owner and the member as manager, and points the
    // paths at it. The staff documents are written in each business, since membership is per
    // business.
    const auto newBusiness = [&] {
        const QString id = QStringLiteral("run%1").arg(++runs);
        b = QStringLiteral("businesses/") + id + QLatin1Char('/');
        product = b + QStringLiteral("inventory_items/p1");
        customer = b + QStringLiteral("customers/c1");
        till = b + QStringLiteral("cash_accounts/a1");
        debt = b + QStringLiteral("debts/d1");
        ownersSale = b + QStringLiteral("sales_invoices/s1");
        ASSERT_EQ(setDocument(QStringLiteral("businesses/") + id, { { QStringLiteral("ownerUid"), str(owner_.uid) } }, owner_.idToken).status, 200);
        addMember(id, owner_, member_, QStringLiteral("m1"), QStringLiteral("active"));
    };
    // Adds no time stamp by itself, so the writes contain just what the case is about; without
    // "by" the list of transforms is empty.
    const auto merge = [&](const QString& path, const QJsonObject& fields, const QJsonObject& by = {}) {
        QJsonArray transforms;
        for (auto it = by.begin(); it != by.end(); ++it)
            transforms.append(QJsonObject { { QStringLiteral("fieldPath"), it.key() }, { QStringLiteral("increment"), it.value() } });
        return QJsonObject { { QStringLiteral("update"), QJsonObject { { QStringLiteral("name"), docName(path) }, { QStringLiteral("fields"), fields } } },
            { QStringLiteral("updateMask"), QJsonObject { { QStringLiteral("fieldPaths"), QJsonArray::fromStringList(fields.keys()) } } },
            { QStringLiteral("updateTransforms"), transforms } };
    };
    const auto create = [&](const QString& path, const QJsonObject& fields) {
        return QJsonObject { { QStringLiteral("update"), QJsonObject { { QStringLiteral("name"), docName(path) }, { QStringLiteral("fields"), fields } } },
            { QStringLiteral("currentDocument"), QJsonObject { { QStringLiteral("exists"), false } } } };
    };
    // A sale of `quantity` of p1 to c1 for 100 each, `paid` of it into a1.
    const auto sale = [&](const char* id, qint64 quantity, qint64 paid) {
        // The line's quantity is what limits how far the stock may be lowered.
        const QJsonObject line { { QStringLiteral("mapValue"), QJsonObject { { QStringLiteral("fields"),
            QJsonObject { { QStringLiteral("inventoryItemId"), str(QStringLiteral("p1")) }, { QStringLiteral("qty"), num(quantity) } } } } } };
        // The id serves as invoice number too, so a deposit or a debt names the sale by it.
        // sale("s2", 3, 0) is 300 in total with 300 left owed; sale("s2", 5, 400) is 500 in total
        // with 400 paid and carries the status "paid", as does any amount above 0.
        return create(b + QStringLiteral("sales_invoices/") + QLatin1String(id),
            { { QStringLiteral("createdBy"), str(member_.uid) }, { QStringLiteral("invoiceNumber"), str(QLatin1String(id)) },
                { QStringLiteral("customerId"), str(QStringLiteral("c1")) }, { QStringLiteral("totalAmount"), num(100 * quantity) },
                { QStringLiteral("amountPaid"), num(paid) }, { QStringLiteral("status"), str(paid > 0 ? QStringLiteral("paid") : QStringLiteral("unpaid")) },
                { QStringLiteral("paymentAccountId"), str(QStringLiteral("a1")) },
                { QStringLiteral("items"), QJsonObject { { QStringLiteral("arrayValue"), QJsonObject { { QStringLiteral("values"), QJsonArray { line } } } } } } });
    };
    const auto entry = [&](const char* type, qint64 amount, const char* reference) {
        QJsonObject f { { QStringLiteral("type"), str(QLatin1String(type)) }, { QStringLiteral("amount"), num(amount) },
            { QStringLiteral("reference"), str(QLatin1String(reference)) }, { QStringLiteral("createdBy"), str(member_.uid) } };
        // A deposit goes to an account and other types come from one, so the account sits under a
        // different key. The document id is t1 each time, so a commit can create one entry.
        f.insert(QLatin1String(QByteArray(type) == "deposit" ? "toAccountId" : "fromAccountId"), str(QStringLiteral("a1")));
        return create(b + QStringLiteral("cash_transactions/t1"), f);
    };
    // Fixed at 300, which is what a sale of 3 with nothing paid leaves owed.
    const auto receivable = [&](const char* reference) {
        return create(b + QStringLiteral("debts/d2"), { { QStringLiteral("type"), str(QStringLiteral("receivable")) },
            { QStringLiteral("partyId"), str(QStringLiteral("c1")) }, { QStringLiteral("originalAmount"), num(300) },
            { QStringLiteral("invoiceRef"), str(QLatin1String(reference)) }, { QStringLiteral("createdBy"), str(member_.uid) } });
    };
    // The same object works both ways: as the second argument of merge it sets the fields, as the
    // third it moves them. merge(product, stock(0)) sets the stock to 0, merge(product, {},
    // stock(-3)) takes 3 away.
    const auto stock = [](qint64 by) { return QJsonObject { { QStringLiteral("currentStock"), num(by) }, { QStringLiteral("stock"), num(by) } }; };
    const auto balance = [](qint64 v) { return QJsonObject { { QStringLiteral("balance"), num(v) } }; };

    struct Case {
        const char* what;
        QJsonArray writes;
        // Status expected for the cashier; the manager and the owner get 200 in each case.
        int cashier;
    };
    // A function and not a table, because the writes contain full document names and must be built
    // after each new business. Some pairs sit right at the bound: with 3 pieces unpaid the balance
    // may rise by 300 and not by 301. Setting it to 5300 gives the same number as 5000 + 300 and
    // is still refused, because it is a set and not an increment.
    const auto casesNow = [&]() -> std::vector<Case> { return {
        { "a debt set to nothing and paid", { merge(debt, { { QStringLiteral("paidAmount"), num(734521) }, { QStringLiteral("status"), str(QStringLiteral("paid")) } }) }, 403 },
        { "a debt written off", { merge(debt, { { QStringLiteral("isWrittenOff"), QJsonObject { { QStringLiteral("booleanValue"), true } } } }) }, 403 },
        { "a debt's amount edited", { merge(debt, { { QStringLiteral("originalAmount"), num(1) } }) }, 403 },
        { "a customer's balance set", { merge(customer, balance(0)) }, 403 },
        { "a customer's balance set beside a sale", { sale("s2", 3, 0), merge(customer, balance(5300)) }, 403 },
        { "a customer's balance raised with no sale", { merge(customer, {}, balance(100)) }, 403 },
        { "a customer's balance raised by what the sale leaves owed", { sale("s2", 3, 0), merge(customer, {}, balance(300)) }, 200 },
        { "a customer's balance raised past it", { sale("s2", 3, 0), merge(customer, {}, balance(301)) }, 403 },
        { "a customer's balance lowered by a sale", { sale("s2", 3, 0), merge(customer, {}, balance(-300)) }, 403 },
        { "an account's balance set", { merge(till, balance(999999999)) }, 403 },
        { "an account's balance raised with no deposit", { merge(till, {}, balance(500)) }, 403 },
        { "a sale's deposit and its account", { sale("s2", 5, 500), entry("deposit", 500, "s2"), merge(till, {}, balance(500)) }, 200 },
        { "a deposit of more than the sale took", { sale("s2", 5, 400), entry("deposit", 500, "s2"), merge(till, {}, balance(500)) }, 403 },
        { "an account raised past its deposit", { sale("s2", 5, 500), entry("deposit", 500, "s2"), merge(till, {}, balance(900)) }, 403 },
        { "a deposit naming the owner's sale", { entry("deposit", 500, "s1"), merge(till, {}, balance(500)) }, 403 },
        { "an invented cash entry", { entry("withdrawal", 250000, "s2"), merge(till, {}, balance(-250000)) }, 403 },
        { "the owner's sale marked paid", { merge(ownersSale, { { QStringLiteral("status"), str(QStringLiteral("paid")) } }, { { QStringLiteral("amountPaid"), num(100) } }) }, 403 },
        { "a product's stock set", { merge(product, stock(0)) }, 403 },
        { "stock lowered with no sale", { merge(product, {}, stock(-3)) }, 403 },
        { "stock lowered by what the sale sold", { sale("s2", 3, 0), merge(product, {}, stock(-3)) }, 200 },
        { "stock lowered past it", { sale("s2", 3, 0), merge(product, {}, stock(-5)) }, 403 },
        { "stock raised beside a sale", { sale("s2", 3, 0), merge(product, {}, stock(3)) }, 403 },
        { "the sale's receivable", { sale("s2", 3, 0), receivable("s2") }, 200 },
        { "a receivable of no sale", { receivable("s9") }, 403 },
    }; };
    // newBusiness() comes first, as the list below reads the paths it assigns. The cases count
    // from these starting amounts: stock 10, balance 5000 for the customer and 1000 for the
    // account.
    const auto seedAll = [&] {
        newBusiness();
        for (const auto& [path, fields] : { std::pair<QString, QJsonObject> { product, stock(10) },
                 { customer, balance(5000) }, { till, balance(1000) },
                 { debt, { { QStringLiteral("type"), str(QStringLiteral("receivable")) }, { QStringLiteral("originalAmount"), num(734521) },
                     { QStringLiteral("paidAmount"), num(0) }, { QStringLiteral("status"), str(QStringLiteral("current")) },
                     { QStringLiteral("createdBy"), str(owner_.uid) } } },
                 { ownersSale, { { QStringLiteral("createdBy"), str(owner_.uid) }, { QStringLiteral("invoiceNumber"), str(QStringLiteral("s1")) },
                     { QStringLiteral("totalAmount"), num(100) }, { QStringLiteral("amountPaid"), num(0) }, { QStringLiteral("status"), str(QStringLiteral("unpaid")) } } } }) {
            ASSERT_EQ(setDocument(path, fields, owner_.idToken).status, 200);
        }
    };
    // Rewrites the record in the current business, so it has to follow seedAll(), which joins the
    // member to a new one as manager.
    const auto asRole = [&](const char* role) {
        ASSERT_EQ(setDocument(b + QStringLiteral("staff/m1"),
                      { { QStringLiteral("workerUid"), str(member_.uid) }, { QStringLiteral("status"), str(QStringLiteral("active")) },
                          { QStringLiteral("role"), str(QLatin1String(role)) } },
                      owner_.idToken)
                      .status,
            200);
    };
    // Called before any business of this test exists, so the paths in it are incomplete; just the
    // number of cases is used.
    const size_t count = casesNow().size();
    // Three rounds per case, each in a new business: the cashier, the member as manager, and the
    // owner. In a shared one a sale's id would be taken, and what it allows used up, by the round
    // before.
    for (size_t i = 0; i < count; ++i) {
        seedAll();
        asRole("cashier");
        // Built after seedAll() and kept by value, since casesNow() returns a temporary vector.
        const Case c = casesNow()[i];
        SCOPED_TRACE(c.what);
        const Reply r = commit(c.writes, member_.idToken);
        EXPECT_EQ(r.status, c.cashier) << r.body.toStdString();
        seedAll();
        asRole("manager");
        // Built again, because seedAll() has moved the paths to another business. A manager may
        // set balances and stock directly, so the bounds belong to the cashier's role and not to
        // membership as such.
        EXPECT_EQ(commit(casesNow()[i].writes, member_.idToken).status, 200);
        seedAll();
        const QByteArray asOwner = QJsonDocument(casesNow()[i].writes).toJson().replace(member_.uid.toUtf8(), owner_.uid.toUtf8());
        EXPECT_EQ(commit(QJsonDocument::fromJson(asOwner).array(), owner_.idToken).status, 200);
    }

    // A till that pushes its sale's entries one by one: the sale first, its moves after it,
    // each taken once.
    seedAll();
    asRole("cashier");
    // 2 pieces, 200 in total and fully paid. This leaves room for 2 pieces of stock and a deposit
    // of 200, each to be used in later commits.
    ASSERT_EQ(commit(QJsonArray { sale("s2", 2, 200) }, member_.idToken).status, 200);
    EXPECT_EQ(commit(QJsonArray { merge(product, {}, stock(-2)) }, member_.idToken).status, 200);
    // The 2 pieces were used up by the commit before, so even 1 more has no sale behind it. What a
    // sale allows has to be remembered between commits.
    EXPECT_EQ(commit(QJsonArray { merge(product, {}, stock(-1)) }, member_.idToken).status, 403);
    EXPECT_EQ(commit(QJsonArray { entry("deposit", 200, "s2"), merge(till, {}, balance(200)) }, member_.idToken).status, 200);
    // Frees the id t1. Otherwise the repeated deposit could fail because the entry exists, and not
    // because the sale's 200 has already been taken.
    ASSERT_EQ(commit(QJsonArray { QJsonObject { { QStringLiteral("delete"), docName(b + QStringLiteral("cash_transactions/t1")) } } }, owner_.idToken).status, 200);
    EXPECT_EQ(commit(QJsonArray { entry("deposit", 200, "s2"), merge(till, {}, balance(200)) }, member_.idToken).status, 403);
    // Their own sale's payment later, and what it takes off the customer's balance.
    EXPECT_EQ(commit(QJsonArray { merge(b + QStringLiteral("sales_invoices/s2"), { { QStringLiteral("status"), str(QStringLiteral("paid")) } },
                                      { { QStringLiteral("amountPaid"), num(50) } }),
                         merge(customer, {}, balance(-50)) },
                  member_.idToken)
                  .status,
        200);
    // The same 50 again, without a payment beside it: the first one was used up.
    EXPECT_EQ(commit(QJsonArray { merge(customer, {}, balance(-50)) }, member_.idToken).status, 403);
}

} // namespace

namespace {

// What each role reads below a business, for a get, a query (the program's list), a
// collection-group query and a listen of a document or a query alike; the owner reads everything.
TEST_F(AccessRules, aMemberReadsOnlyTheKindsTheirRoleReads)
{
    const QString b = QStringLiteral("businesses/b1/");
    struct Kind {
        const char* collection; // below the business
        const char* id;
    };
    // Collection names here are compared as text with the lists of the roles below, so a kind
    // missing from a list is expected to be refused.
    const Kind kinds[] = { { "cash_transactions", "t1" }, { "daily_reconciliations", "r1" },
        { "debts", "d1" }, { "expenses", "x1" }, { "cash_accounts", "a1" },
        { "customers", "c2" }, { "inventory_items", "p1" } };
    // Stamped by the owner, so for the member these are somebody else's records, and reading them
    // rests on the role.
    for (const Kind& k : kinds) {
        ASSERT_EQ(setDocument(b + QLatin1String(k.collection) + u'/' + QLatin1String(k.id),
                      { { QStringLiteral("name"), str(QStringLiteral("x")) },
                          { QStringLiteral("createdBy"), str(owner_.uid) } },
                      owner_.idToken)
                      .status,
            200);
    }
    // Sits deeper than the kinds above. "payments" is not a direct collection of the business, so
    // its paths are added separately further down.
    ASSERT_EQ(setDocument(b + QStringLiteral("debts/d1/payments/y1"),
                  { { QStringLiteral("amount"), num(5) } }, owner_.idToken)
                  .status,
        200);
    // The cashier reads the accounts but not the transactions on them, the stock clerk reads
    // customers and stock alone, and accountant and manager read the same kinds here.
    const struct {
        const char* role;
        QStringList reads; // of the kinds above, in their order, and debt payments
    } cases[] = {
        { "cashier", { "cash_accounts", "customers", "inventory_items" } },
        { "stockClerk", { "customers", "inventory_items" } },
        { "accountant",
            { "cash_transactions", "daily_reconciliations", "debts", "expenses", "cash_accounts",
                "customers", "inventory_items", "payments" } },
        { "manager",
            { "cash_transactions", "daily_reconciliations", "debts", "expenses", "cash_accounts",
                "customers", "inventory_items", "payments" } },
    };
    // With group false the query asks for the collection directly below the parent, with group
    // true for those of that id at any depth.
    const auto queryOf = [](const QString& collection, bool group) {
        QJsonObject from { { QStringLiteral("collectionId"), collection } };
        if (group)
            from.insert(QStringLiteral("allDescendants"), true);
        return QJsonObject { { QStringLiteral("from"), QJsonArray { from } } };
    };
    for (const auto& c : cases) {
        // No dataScope is set, so what differs between rounds is the role.
        ASSERT_EQ(setDocument(b + QStringLiteral("staff/m1"),
                      { { QStringLiteral("workerUid"), str(member_.uid) },
                          { QStringLiteral("role"), str(QLatin1String(c.role)) },
                          { QStringLiteral("status"), str(QStringLiteral("active")) } },
                      owner_.idToken)
                      .status,
            200);
        // Held as pairs so that the nested payments go through the same checks as the collections
        // right below the business.
        std::vector<std::pair<QString, QString>> all; // (collection path, document path)
        for (const Kind& k : kinds) {
            const QString collection = b + QLatin1String(k.collection);
            all.emplace_back(collection, collection + u'/' + QLatin1String(k.id));
        }
        all.emplace_back(b + QStringLiteral("debts/d1/payments"), b + QStringLiteral("debts/d1/payments/y1"));
        for (const auto& [collection, document] : all) {
            // Last part of the path, for instance "payments" from businesses/b1/debts/d1/payments,
            // which is the word used in the roles' lists.
            const QString kind = collection.section(u'/', -1);
            SCOPED_TRACE(std::string(c.role) + " " + kind.toStdString());
            const bool reads = c.reads.contains(kind);
            for (const Session* who : { &member_, &owner_ }) {
                // The owner's expectation does not depend on the role; asking as both users shows
                // that a 403 is not caused by the document itself.
                const int expected = who == &owner_ || reads ? 200 : 403;
                EXPECT_EQ(getDocument(document, who->idToken).status, expected);
                // The program's list of a collection is a query of it.
                const QString parent = collection.section(u'/', 0, -2);
                // The parent is the path without its last part: businesses/b1 for the plain kinds,
                // businesses/b1/debts/d1 for the payments.
                const Reply q = runQuery(parent, queryOf(kind, false), who->idToken);
                EXPECT_EQ(q.status, expected) << q.body.toStdString();
                // Listens are tried where a refusal is expected, first for the single document and
                // then for the query.
                if (who == &member_ && !reads) {
                    EXPECT_EQ(send("GET", docsPath(u'/' + document + QStringLiteral(":listen")), {},
                                  who->idToken)
                                  .status,
                        403);
                    // The same query as above, wrapped as the body of a listen and sent to the
                    // parent's path. A kind closed to queries has to be closed to listens as well,
                    // or the role would still read it.
                    const QByteArray listen = QJsonDocument(QJsonObject {
                        { QStringLiteral("structuredQuery"), queryOf(kind, false) } }).toJson(QJsonDocument::Compact);
                    EXPECT_EQ(send("POST", docsPath(u'/' + parent + QStringLiteral(":listen")), listen,
                                  who->idToken)
                                  .status,
                        403);
                }
            }
        }
        // A group query reaches every collection of its id below the business: debt payments
        // make "payments" a debt reader's.
        for (const char* group : { "debts", "payments", "customers" }) {
            SCOPED_TRACE(std::string(c.role) + " group " + group);
            // The lists decide for group queries too: the cashier may ask for the group
            // "customers" but not for "debts" or "payments".
            const bool reads = c.reads.contains(QLatin1String(group));
            const Reply q = runQuery(QStringLiteral("businesses/b1"), queryOf(QLatin1String(group), true), member_.idToken);
            EXPECT_EQ(q.status, reads ? 200 : 403) << q.body.toStdString();
        }
    }
}

} // namespace
