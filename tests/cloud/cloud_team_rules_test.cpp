/*
 * Checks who may read and change a business's team data on a running local server: invitations,
 * staff records, user profiles and records limited to their creator. A member is held in two staff
 * documents, a record with its own id such as m1 and a pointer whose id is the member's uid and
 * which names that record. An invited person joins by one commit that updates the record, pointer,
 * invitation and profile together, and a server function takes the member out again. The fixture
 * prepares accounts, two businesses and a pending invitation; most tests then run tables of
 * callers and expected statuses. Refusals tend to come before the success that would change the
 * state they depend on.
 */
#include "cloud_fixture.h"

#include <QJsonDocument>

#include <functional>
#include <tuple>

using namespace kivora::cloud;
using namespace kivora::cloud::testing;

namespace {

// The JSON queries further down spell this number out as text, so a change here has to be made
// there too.
const QString kPhone = QStringLiteral("+255712345678");

// Wraps texts in the typed form of the document API: {"arrayValue":{"values":[...]}}, with each
// text as a string value. An empty list gives an empty values array.
QJsonObject list(const QStringList& texts)
{
    QJsonArray values;
    for (const QString& t : texts)
        values.append(str(t));
    return { { QStringLiteral("arrayValue"),
        QJsonObject { { QStringLiteral("values"), values } } } };
}

QJsonObject boolean(bool b)
{
    return { { QStringLiteral("booleanValue"), b } };
}

// Owner O of b1 (staffCount 1) has invited the phone kPhone as member record m1 with the
// cashier's permissions; H holds that phone (its sign-in e-mail), S is a stranger, A an active
// member of b1 with every permission, X the owner of b2.
class TeamRules : public CloudFixture {
protected:
    // The order matters. The business must exist before its staff, and record m1 must be pending
    // before the invitation that refers to it, because an invitation without a matching pending
    // record is refused.
    void SetUp() override
    {
        CloudFixture::SetUp();
        owner_ = signUp(QStringLiteral("owner@example.com"));
        holder_ = phoneAccount(kPhone);
        stranger_ = signUp(QStringLiteral("stranger@example.com"));
        active_ = signUp(QStringLiteral("active@example.com"));
        other_ = signUp(QStringLiteral("other@example.com"));
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1"),
                      { { QStringLiteral("ownerUid"), str(owner_.uid) },
                          { QStringLiteral("staffCount"), num(1) } },
                      owner_.idToken)
                      .status,
            200);
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b2"),
                      { { QStringLiteral("ownerUid"), str(other_.uid) } }, other_.idToken)
                      .status,
            200);
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/m1"), pendingRecord(kPhone),
                      owner_.idToken)
                      .status,
            200);
        // The active member's record, under an id of its own. The permissions are kept here; the
        // pointer written next leads to it by memberId.
        ASSERT_EQ(
            setDocument(QStringLiteral("businesses/b1/staff/m2"),
                { { QStringLiteral("workerUid"), str(active_.uid) },
                    { QStringLiteral("status"), str(QStringLiteral("active")) },
                    { QStringLiteral("permissions"),
                        list({ QStringLiteral("manageTeam"), QStringLiteral("viewSales") }) } },
                owner_.idToken)
                .status,
            200);
        // The pointer has the account's uid as its document id, so a signed-in caller's membership
        // can be found from the uid alone.
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/") + active_.uid,
                      { { QStringLiteral("workerUid"), str(active_.uid) },
                          { QStringLiteral("memberId"), str(QStringLiteral("m2")) },
                          { QStringLiteral("status"), str(QStringLiteral("active")) } },
                      owner_.idToken)
                      .status,
            200);
        // The reply is kept so that a refusal by the rules shows its body in the failure message.
        const Reply invite
            = setDocument(QStringLiteral("pendingInvites/inv1"), invitation(), owner_.idToken);
        ASSERT_EQ(invite.status, 200) << invite.body.toStdString();
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/customers/c1"),
                      { { QStringLiteral("name"), str(QStringLiteral("Amina")) } }, owner_.idToken)
                      .status,
            200);
    }

    // What the owner stores for someone who hasn't joined yet: there is no workerUid, and the
    // phone is what ties the record to a person. The permissions must match those in setUpFor, or
    // the valid join would no longer be valid.
    static QJsonObject pendingRecord(const QString& phone)
    {
        return { { QStringLiteral("name"), str(QStringLiteral("Neema")) },
            { QStringLiteral("phone"), str(phone) },
            { QStringLiteral("role"), str(QStringLiteral("cashier")) },
            { QStringLiteral("permissions"),
                list({ QStringLiteral("viewSales"), QStringLiteral("createSale") }) },
            { QStringLiteral("status"), str(QStringLiteral("pending")) },
            { QStringLiteral("invitedBy"), str(QStringLiteral("set-in-test")) } };
    }

    // Phone, business and member id agree with the pending record, and both ownerUid and invitedBy
    // name the owner. Tests take this valid form and change single fields to see which of these
    // ties is enforced.
    QJsonObject invitation(const QString& memberId = QStringLiteral("m1")) const
    {
        return { { QStringLiteral("businessId"), str(QStringLiteral("b1")) },
            { QStringLiteral("fullName"), str(QStringLiteral("Neema")) },
            { QStringLiteral("phoneNumber"), str(kPhone) },
            { QStringLiteral("role"), str(QStringLiteral("cashier")) },
            { QStringLiteral("invitedBy"), str(owner_.uid) },
            { QStringLiteral("ownerUid"), str(owner_.uid) },
            { QStringLiteral("memberId"), str(memberId) },
            { QStringLiteral("status"), str(QStringLiteral("pending")) },
            { QStringLiteral("pinCreated"), boolean(false) } };
    }

    // Builds a write that changes just the given fields. The mask comes from the keys, so
    // {staffCount: 2} yields fieldPaths ["staffCount"] and the business keeps its ownerUid. Keys
    // are used as paths unescaped, so they should be plain names.
    QJsonObject merge(const QString& relative, const QJsonObject& fields) const
    {
        return { { QStringLiteral("update"),
                     QJsonObject { { QStringLiteral("name"), docName(relative) },
                         { QStringLiteral("fields"), fields } } },
            { QStringLiteral("updateMask"),
                QJsonObject { { QStringLiteral("fieldPaths"),
                    QJsonArray::fromStringList(fields.keys()) } } } };
    }

    // The invited person's set-up commit, one piece of which a case may spoil.
    struct Joining {
        // Merged into staff/m1, so the name, phone, role and permissions set by the owner stay as
        // they were.
        QJsonObject record;
        // Becomes staff/ plus the joining account's uid. It repeats the permissions, so it has to
        // be compared with the record to keep anyone from granting themself more.
        QJsonObject pointer;
        // Merged into pendingInvites/inv1, marking it accepted by the joining account.
        QJsonObject invite;
        // Merged into the joining account's own profile and points to the same business and
        // record.
        QJsonObject user;
    };
    // Gives the valid pieces for record m1 with the uid of whoever is passed. For an account that
    // doesn't hold the phone, the pieces still agree with each other, so a refusal then rests on
    // who is asking.
    Joining setUpFor(const Session& who) const
    {
        Joining s;
        s.record = { { QStringLiteral("status"), str(QStringLiteral("active")) },
            { QStringLiteral("workerUid"), str(who.uid) } };
        s.pointer = { { QStringLiteral("workerUid"), str(who.uid) },
            { QStringLiteral("memberId"), str(QStringLiteral("m1")) },
            { QStringLiteral("permissions"),
                list({ QStringLiteral("viewSales"), QStringLiteral("createSale") }) },
            { QStringLiteral("phone"), str(kPhone) },
            { QStringLiteral("status"), str(QStringLiteral("active")) } };
        s.invite = { { QStringLiteral("status"), str(QStringLiteral("accepted")) },
            { QStringLiteral("pinCreated"), boolean(true) },
            { QStringLiteral("uid"), str(who.uid) } };
        s.user = { { QStringLiteral("isTeamMember"), boolean(true) },
            { QStringLiteral("businessId"), str(QStringLiteral("b1")) },
            { QStringLiteral("memberId"), str(QStringLiteral("m1")) } };
        return s;
    }
    // Sends the four writes as one commit under the joining account's own token. They depend on
    // each other: a pointer is acceptable because the record becomes active for the same uid in
    // the same commit, so sending them one by one would test something else.
    Reply commitSetUp(const Session& who, const Joining& s)
    {
        return commit(
            QJsonArray { merge(QStringLiteral("users/") + who.uid, s.user),
                merge(QStringLiteral("businesses/b1/staff/m1"), s.record),
                // The pointer is written whole.
                QJsonObject { { QStringLiteral("update"),
                    QJsonObject { { QStringLiteral("name"),
                                      docName(QStringLiteral("businesses/b1/staff/") + who.uid) },
                        { QStringLiteral("fields"), s.pointer } } } },
                merge(QStringLiteral("pendingInvites/inv1"), s.invite) },
            who.idToken);
    }

    // Calls a server function by name. The arguments travel inside a "data" object, the form
    // callable functions expect, and an empty token stands for a caller who isn't signed in.
    Reply call(const QString& name, const QJsonObject& data, const QByteArray& token)
    {
        return post(QStringLiteral("/demo/us-central1/") + name,
            { { QStringLiteral("data"), data } }, token);
    }

    Session owner_, holder_, stranger_, active_, other_;
};

TEST_F(TeamRules, invitationsAreCreatedByTheOwnerForTheirPendingRecord)
{
    // Three more records, differing in what an invitation depends on: m3 is pending with the right
    // phone, m4 is already active and m5 has another phone. No m9 is made, for the missing-record
    // case.
    ASSERT_EQ(
        setDocument(QStringLiteral("businesses/b1/staff/m3"), pendingRecord(kPhone), owner_.idToken)
            .status,
        200);
    QJsonObject activeRecord = pendingRecord(kPhone);
    activeRecord[QStringLiteral("status")] = str(QStringLiteral("active"));
    ASSERT_EQ(
        setDocument(QStringLiteral("businesses/b1/staff/m4"), activeRecord, owner_.idToken).status,
        200);
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/m5"),
                  pendingRecord(QStringLiteral("+255700000001")), owner_.idToken)
                  .status,
        200);
    const struct {
        const char* what;
        const Session* who;
        // Edits a fresh valid invitation. Most cases first point it at m3, so that the remaining
        // change is what decides the result.
        std::function<void(QJsonObject&)> change;
        int status;
    } cases[] = {
        { "owner, for a pending record of the phone", &owner_,
            [](QJsonObject& i) { i[QStringLiteral("memberId")] = str(QStringLiteral("m3")); },
            200 },
        { "a member with every right", &active_,
            [](QJsonObject& i) { i[QStringLiteral("memberId")] = str(QStringLiteral("m3")); },
            403 },
        { "another business's owner naming themself", &other_,
            [this](QJsonObject& i) {
                // Both fields name the caller, so the invitation is consistent in itself. It is
                // refused because b1 belongs to someone else.
                i[QStringLiteral("memberId")] = str(QStringLiteral("m3"));
                i[QStringLiteral("ownerUid")] = str(other_.uid);
                i[QStringLiteral("invitedBy")] = str(other_.uid);
            },
            403 },
        { "inviter other than the caller", &owner_,
            [this](QJsonObject& i) {
                // The caller is the true owner and ownerUid is right; the wrong invitedBy alone
                // leads to the refusal.
                i[QStringLiteral("memberId")] = str(QStringLiteral("m3"));
                i[QStringLiteral("invitedBy")] = str(active_.uid);
            },
            403 },
        { "record already active", &owner_,
            [](QJsonObject& i) { i[QStringLiteral("memberId")] = str(QStringLiteral("m4")); },
            403 },
        { "record of another phone", &owner_,
            [](QJsonObject& i) { i[QStringLiteral("memberId")] = str(QStringLiteral("m5")); },
            403 },
        { "no such record", &owner_,
            [](QJsonObject& i) { i[QStringLiteral("memberId")] = str(QStringLiteral("m9")); },
            403 },
        { "created accepted", &owner_,
            [](QJsonObject& i) {
                // An invitation has to begin as pending. Created as accepted, it would skip the
                // invited person's own commit.
                i[QStringLiteral("memberId")] = str(QStringLiteral("m3"));
                i[QStringLiteral("status")] = str(QStringLiteral("accepted"));
            },
            403 },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case so that no change carries over to the next.
        QJsonObject invite = invitation();
        c.change(invite);
        // A new document id per case, new1, new2 and so on, keeps every write a creation. Reusing
        // an id would turn later cases into updates of an existing invitation.
        const Reply r
            = setDocument(QStringLiteral("pendingInvites/new%1").arg(++n), invite, c.who->idToken);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    }
}

TEST_F(TeamRules, invitationsAreReadByTheOwnerAndTheirPhonesHolder)
{
    // Asks for invitations by phone number, the one thing the invited person is known by before
    // joining.
    const QJsonObject byPhone
        = QJsonDocument::fromJson(R"({"from":[{"collectionId":"pendingInvites"}],
        "where":{"fieldFilter":{"field":{"fieldPath":"phoneNumber"},"op":"EQUAL",
        "value":{"stringValue":"+255712345678"}}}})")
              .object();
    // Asks by owner. The uid is placed into the JSON text as it is, which works as long as it has
    // no characters that JSON would need escaped.
    const auto byOwner = [](const QString& uid) {
        return QJsonDocument::fromJson(R"({"from":[{"collectionId":"pendingInvites"}],
            "where":{"fieldFilter":{"field":{"fieldPath":"ownerUid"},"op":"EQUAL",
            "value":{"stringValue":")" + uid.toUtf8() + R"("}}}})")
            .object();
    };
    // A query is decided from what it asks: the owner asks by owner, the holder by phone.
    const struct {
        const char* what;
        const Session* who;
        int get;
        int queryByPhone;
        int queryByOwner;
    } cases[] = {
        { "owner", &owner_, 200, 403, 200 },
        { "holder of the phone", &holder_, 200, 200, 403 },
        { "stranger", &stranger_, 403, 403, 403 },
        { "member of the business", &active_, 403, 403, 403 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(getDocument(QStringLiteral("pendingInvites/inv1"), c.who->idToken).status, c.get);
        // The empty parent runs the query at the root, where pendingInvites lies, and not under a
        // business.
        EXPECT_EQ(runQuery({}, byPhone, c.who->idToken).status, c.queryByPhone);
        EXPECT_EQ(runQuery({}, byOwner(owner_.uid), c.who->idToken).status, c.queryByOwner);
    }
    // The owner renames the invitation; the holder cannot.
    EXPECT_EQ(commit(QJsonArray { merge(QStringLiteral("pendingInvites/inv1"),
                         { { QStringLiteral("fullName"), str(QStringLiteral("Neema J")) } }) },
                  owner_.idToken)
                  .status,
        200);
    // The holder may accept the invitation but not alter what it offers; here they try to raise
    // the role.
    EXPECT_EQ(commit(QJsonArray { merge(QStringLiteral("pendingInvites/inv1"),
                         { { QStringLiteral("role"), str(QStringLiteral("manager")) } }) },
                  holder_.idToken)
                  .status,
        403);
    // Even the owner can't hand the invitation to another account, since ownerUid decides who may
    // read and manage it.
    EXPECT_EQ(commit(QJsonArray { merge(QStringLiteral("pendingInvites/inv1"),
                         { { QStringLiteral("ownerUid"), str(active_.uid) } }) },
                  owner_.idToken)
                  .status,
        403);
}

TEST_F(TeamRules, theHolderSetsThemselfUpInOneCommit)
{
    // Before: the holder reads the record of their phone, and nothing else of the business.
    EXPECT_EQ(getDocument(QStringLiteral("businesses/b1/staff/m1"), holder_.idToken).status, 200);
    // The same record is closed to an account without the phone, so the read above comes from the
    // phone and not from merely being signed in.
    EXPECT_EQ(getDocument(QStringLiteral("businesses/b1/staff/m1"), stranger_.idToken).status, 403);
    EXPECT_EQ(
        getDocument(QStringLiteral("businesses/b1/customers/c1"), holder_.idToken).status, 403);
    // Even with the holder's own phone as the filter and a limit of 1, the query is refused.
    const QJsonObject staffByPhone = QJsonDocument::fromJson(R"({"from":[{"collectionId":"staff"}],
        "where":{"fieldFilter":{"field":{"fieldPath":"phone"},"op":"EQUAL",
        "value":{"stringValue":"+255712345678"}}},"limit":1})")
                                         .object();
    // Not by a query: the look-up of sign-in gives the record's id.
    EXPECT_EQ(runQuery(QStringLiteral("businesses/b1"), staffByPhone, holder_.idToken).status, 403);

    const struct {
        const char* what;
        const Session* who;
        // Changes one piece of an otherwise valid set-up, so a refusal can be traced to that
        // piece.
        std::function<void(Joining&)> spoil;
    } refused[] = {
        { "a stranger takes the invitation", &stranger_, [](Joining&) {} },
        { "pointer grants itself more", &holder_,
            [](Joining& s) {
                // Swaps createSale for manageTeam, which the record doesn't grant. The list keeps
                // its length of two, so comparing sizes alone wouldn't notice.
                s.pointer[QStringLiteral("permissions")]
                    = list({ QStringLiteral("viewSales"), QStringLiteral("manageTeam") });
            } },
        { "record names someone else", &holder_,
            [this](Joining& s) { s.record[QStringLiteral("workerUid")] = str(stranger_.uid); } },
        { "record gains a role", &holder_,
            [](Joining& s) { s.record[QStringLiteral("role")] = str(QStringLiteral("manager")); } },
        { "pointer for another record", &holder_,
            [](Joining& s) { s.pointer[QStringLiteral("memberId")] = str(QStringLiteral("m2")); } },
        { "invitation accepted for someone else", &holder_,
            [this](Joining& s) { s.invite[QStringLiteral("uid")] = str(stranger_.uid); } },
        { "profile claims another record", &holder_,
            [](Joining& s) { s.user[QStringLiteral("memberId")] = str(QStringLiteral("m2")); } },
    };
    // The refused cases run while the record is still pending. They must leave nothing behind: if
    // one had activated m1, the valid commit after the loop would fail.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Joining s = setUpFor(*c.who);
        c.spoil(s);
        const Reply r = commitSetUp(*c.who, s);
        EXPECT_EQ(r.status, 403) << r.body.toStdString();
    }
    // The unspoiled commit is the counterpart to the table: it shows that the pieces are
    // acceptable as they stand, so the refusals above came from the changes or the caller.
    const Reply ok = commitSetUp(holder_, setUpFor(holder_));
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    // The same read gave 403 before the commit; membership is what opens it now.
    EXPECT_EQ(
        getDocument(QStringLiteral("businesses/b1/customers/c1"), holder_.idToken).status, 200);
    // Only once: the record is no longer pending.
    EXPECT_EQ(commitSetUp(stranger_, setUpFor(stranger_)).status, 403);
}

TEST_F(TeamRules, aProfileClaimsOnlyARecordNamingItsOwner)
{
    // The first two cases send identical fields and differ in the caller. Record m2 names the
    // active member in workerUid, so 200 turns into 403 for the stranger.
    const struct {
        const char* what;
        const Session* who;
        QJsonObject fields;
        int status;
    } cases[] = {
        { "member claims their own record", &active_,
            { { QStringLiteral("isTeamMember"), boolean(true) },
                { QStringLiteral("businessId"), str(QStringLiteral("b1")) },
                { QStringLiteral("memberId"), str(QStringLiteral("m2")) } },
            200 },
        { "stranger claims that record", &stranger_,
            { { QStringLiteral("isTeamMember"), boolean(true) },
                { QStringLiteral("businessId"), str(QStringLiteral("b1")) },
                { QStringLiteral("memberId"), str(QStringLiteral("m2")) } },
            403 },
        { "stranger claims membership without a record", &stranger_,
            { { QStringLiteral("isTeamMember"), boolean(true) } }, 403 },
        { "an owner's own profile", &owner_,
            { { QStringLiteral("isTeamMember"), boolean(false) },
                { QStringLiteral("selectedBusinessId"), str(QStringLiteral("b1")) } },
            200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            setDocument(QStringLiteral("users/") + c.who->uid, c.fields, c.who->idToken).status,
            c.status);
    }
}

TEST_F(TeamRules, onlyTheOwnerChangesTheTeam)
{
    // The member used here has manageTeam, so the refusals show that this permission doesn't
    // extend to writing team data directly. The role and staff-count writes are tried by the
    // member and then by the owner with the same content, which leaves the caller as the only
    // difference.
    const struct {
        const char* what;
        const Session* who;
        // Usually a commit takes several writes; here each case holds a single merge, so its
        // status belongs to that one change.
        QJsonArray writes;
        int status;
    } cases[] = {
        { "member with manageTeam adds a custom role", &active_,
            { merge(QStringLiteral("businesses/b1/customRoles/r1"),
                { { QStringLiteral("name"), str(QStringLiteral("Chef")) } }) },
            403 },
        { "owner adds a custom role", &owner_,
            { merge(QStringLiteral("businesses/b1/customRoles/r1"),
                { { QStringLiteral("name"), str(QStringLiteral("Chef")) } }) },
            200 },
        { "member edits another record", &active_,
            { merge(QStringLiteral("businesses/b1/staff/m1"),
                { { QStringLiteral("status"), str(QStringLiteral("suspended")) } }) },
            403 },
        { "member raises the staff count", &active_,
            { merge(
                QStringLiteral("businesses/b1"), { { QStringLiteral("staffCount"), num(2) } }) },
            403 },
        { "member renames the business", &active_,
            { merge(QStringLiteral("businesses/b1"),
                { { QStringLiteral("businessName"), str(QStringLiteral("Duka")) } }) },
            403 },
        { "owner raises the staff count", &owner_,
            { merge(
                QStringLiteral("businesses/b1"), { { QStringLiteral("staffCount"), num(2) } }) },
            200 },
    };
    // The cases share one stored state and run in order. The member's attempts come before the
    // owner's matching writes, so they meet the untouched documents.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(commit(c.writes, c.who->idToken).status, c.status);
    }
}

TEST_F(TeamRules, removeTeamMember)
{
    // The holder joins first, so that the removal has a record, a pointer, an accepted invitation
    // and a profile to deal with.
    ASSERT_EQ(commitSetUp(holder_, setUpFor(holder_)).status, 200);
    ASSERT_EQ(
        setDocument(QStringLiteral("pendingInvites/inv2"), invitation(), owner_.idToken).status,
        403); // m1 is no longer pending
    const auto data = [](const QString& business, const QString& member) {
        return QJsonObject { { QStringLiteral("businessId"), business },
            { QStringLiteral("memberId"), member } };
    };
    // Compared by error name and not by number, which tells a malformed argument from a missing
    // right: a bad id gives INVALID_ARGUMENT even for the true owner.
    const struct {
        const char* what;
        const QByteArray token;
        QJsonObject data;
        QString status;
    } refused[] = {
        { "no token", {}, data("b1", "m1"), "UNAUTHENTICATED" },
        { "a path as business", owner_.idToken, data("b1/staff", "m1"), "INVALID_ARGUMENT" },
        { "an empty member", owner_.idToken, data("b1", ""), "INVALID_ARGUMENT" },
        { "a pointer's id", owner_.idToken, data("b1", holder_.uid), "INVALID_ARGUMENT" },
        { "the caller's own uid", owner_.idToken, data("b1", owner_.uid), "INVALID_ARGUMENT" },
        { "a member with manageTeam", active_.idToken, data("b1", "m1"), "PERMISSION_DENIED" },
        { "another business's owner", other_.idToken, data("b1", "m1"), "PERMISSION_DENIED" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const Reply r = call(QStringLiteral("removeTeamMember"), c.data, c.token);
        EXPECT_EQ(r.errorStatus(), c.status) << r.body.toStdString();
    }
    // After all the refused calls the holder can still read, so none of them removed anything
    // halfway.
    EXPECT_EQ(
        getDocument(QStringLiteral("businesses/b1/customers/c1"), holder_.idToken).status, 200);

    const Reply removed
        = call(QStringLiteral("removeTeamMember"), data("b1", "m1"), owner_.idToken);
    ASSERT_EQ(removed.status, 200) << removed.body.toStdString();
    // Access ends at once, with the token the holder already had; no new sign-in is involved.
    EXPECT_EQ(
        getDocument(QStringLiteral("businesses/b1/customers/c1"), holder_.idToken).status, 403);
    // Read as the owner, so that 404 means the document is gone. From the removed member a 403
    // would say nothing about that.
    EXPECT_EQ(getDocument(QStringLiteral("businesses/b1/staff/m1"), owner_.idToken).status, 404);
    EXPECT_EQ(
        getDocument(QStringLiteral("businesses/b1/staff/") + holder_.uid, owner_.idToken).status,
        404);
    // A failed read gives an empty object here, so the checks for missing fields would pass on it
    // as well. The isTeamMember check further down needs a real profile and so guards against
    // that.
    const auto fieldsOf = [this](const QString& path, const Session& who) {
        return getDocument(path, who.idToken).object().value(QStringLiteral("fields")).toObject();
    };
    // SetUp stored 1 and the removal took one off.
    EXPECT_EQ(fieldsOf(QStringLiteral("businesses/b1"), owner_).value(QStringLiteral("staffCount")),
        QJsonValue(num(0)));
    const QJsonObject profile = fieldsOf(QStringLiteral("users/") + holder_.uid, holder_);
    EXPECT_FALSE(profile.contains(QStringLiteral("memberId")));
    EXPECT_FALSE(profile.contains(QStringLiteral("businessId")));
    // The profile itself stays, with the links to the business taken out and the flag set to
    // false.
    EXPECT_EQ(profile.value(QStringLiteral("isTeamMember")), QJsonValue(boolean(false)));
    // Already gone is success; the count stays at 0.
    EXPECT_EQ(
        call(QStringLiteral("removeTeamMember"), data("b1", "m1"), owner_.idToken).status, 200);
    // A second call finds no member to count down for; otherwise the count would have become -1.
    EXPECT_EQ(fieldsOf(QStringLiteral("businesses/b1"), owner_).value(QStringLiteral("staffCount")),
        QJsonValue(num(0)));
}

TEST_F(TeamRules, removingAPendingMemberRevokesTheInvitation)
{
    // Here nobody has joined, so there is no pointer or member profile, just the pending record
    // and its invitation.
    EXPECT_EQ(call(QStringLiteral("removeTeamMember"),
                  { { QStringLiteral("businessId"), QStringLiteral("b1") },
                      { QStringLiteral("memberId"), QStringLiteral("m1") } },
                  owner_.idToken)
                  .status,
        200);
    const QJsonObject invite = getDocument(QStringLiteral("pendingInvites/inv1"), owner_.idToken)
                                   .object()
                                   .value(QStringLiteral("fields"))
                                   .toObject();
    // The invitation is kept with a new status instead of being deleted, so the owner can still
    // read what became of it.
    EXPECT_EQ(invite.value(QStringLiteral("status")), QJsonValue(str(QStringLiteral("revoked"))));
    // The holder can no longer take it.
    EXPECT_EQ(commitSetUp(holder_, setUpFor(holder_)).status, 403);
}

// Reading can be limited to records a member created. The test compares a limited member, an
// unlimited one and the owner on single reads, queries and streams.
TEST_F(TeamRules, aMemberLimitedToOwnRecordsReadsOnlyTheirs)
{
    const Session all = signUp(QStringLiteral("all@example.com"));
    // Gives two members the same role and status, so that dataScope, "own" against "all", is what
    // separates their results.
    for (const auto& [who, id, scope] :
        { std::tuple<const Session*, const char*, const char*> { &active_, "m2", "own" },
            std::tuple<const Session*, const char*, const char*> { &all, "m6", "all" } }) {
        // The scope is stored in the record. The pointer written next doesn't repeat it, so it has
        // to be looked up through memberId.
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/") + id,
                      { { QStringLiteral("workerUid"), str(who->uid) },
                          { QStringLiteral("role"), str(QStringLiteral("manager")) },
                          { QStringLiteral("status"), str(QStringLiteral("active")) },
                          { QStringLiteral("dataScope"), str(QLatin1String(scope)) } },
                      owner_.idToken)
                      .status,
            200);
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/") + who->uid,
                      { { QStringLiteral("workerUid"), str(who->uid) },
                          { QStringLiteral("memberId"), str(QLatin1String(id)) },
                          { QStringLiteral("status"), str(QStringLiteral("active")) } },
                      owner_.idToken)
                      .status,
            200);
    }
    // The same checks run on two collections, each with its own pair of documents, so one pass
    // doesn't affect the other.
    for (const QString& kind : { QStringLiteral("expenses"), QStringLiteral("sales_invoices") }) {
        SCOPED_TRACE(kind.toStdString());
        const QString base = QStringLiteral("businesses/b1/") + kind + QLatin1Char('/');
        // Each document is written by the account named in createdBy, because that stamp is what
        // the limit is measured against.
        ASSERT_EQ(setDocument(base + QStringLiteral("mine"),
                      { { QStringLiteral("createdBy"), str(active_.uid) } }, active_.idToken)
                      .status,
            200);
        ASSERT_EQ(setDocument(base + QStringLiteral("theirs"),
                      { { QStringLiteral("createdBy"), str(owner_.uid) } }, owner_.idToken)
                      .status,
            200);
        const QJsonObject every { { QStringLiteral("from"),
            QJsonArray { QJsonObject { { QStringLiteral("collectionId"), kind } } } } };
        // Starts as a copy of the unfiltered query and adds createdBy equal to the limited
        // member's uid. The two differ in that filter alone.
        QJsonObject mine = every;
        mine.insert(QStringLiteral("where"),
            QJsonObject { { QStringLiteral("fieldFilter"),
                QJsonObject { { QStringLiteral("field"),
                                  QJsonObject { { QStringLiteral("fieldPath"),
                                      QStringLiteral("createdBy") } } },
                    { QStringLiteral("op"), QStringLiteral("EQUAL") },
                    { QStringLiteral("value"), str(active_.uid) } } } });
        // The plain send suits a listen request here because it is used just for refusals, which
        // finish; an accepted stream would stay open.
        const auto listen = [&](const QJsonObject& q, const Session& who) {
            return send("POST", docsPath(QStringLiteral("/businesses/b1:listen")),
                QJsonDocument(QJsonObject { { QStringLiteral("structuredQuery"), q } }).toJson(),
                who.idToken)
                .status;
        };
        // The columns are the expected status for reading the member's own document, for reading
        // the owner's, and for the query without a filter.
        const struct {
            const char* what;
            const Session* who;
            int own;
            int other;
            int unfiltered;
        } cases[] = {
            { "scope own", &active_, 200, 403, 403 },
            { "scope all", &all, 200, 200, 200 },
            { "owner", &owner_, 200, 200, 200 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(getDocument(base + QStringLiteral("mine"), c.who->idToken).status, c.own);
            EXPECT_EQ(getDocument(base + QStringLiteral("theirs"), c.who->idToken).status, c.other);
            // The filter asks for nothing beyond the limited member's own documents, so all three
            // callers are allowed to run it.
            EXPECT_EQ(runQuery(QStringLiteral("businesses/b1"), mine, c.who->idToken).status, 200);
            EXPECT_EQ(runQuery(QStringLiteral("businesses/b1"), every, c.who->idToken).status,
                c.unfiltered);
            // Streams have to follow the same limit as reads, for the foreign document and for the
            // unfiltered query; otherwise listening would be a way around it. The other callers
            // are left out because their streams would open and not finish.
            if (c.other == 403) {
                EXPECT_EQ(
                    send("GET", docsPath(QLatin1Char('/') + base + QStringLiteral("theirs:listen")),
                        {}, c.who->idToken)
                        .status,
                    403);
                EXPECT_EQ(listen(every, *c.who), 403);
            }
        }
        // Even when every stored record is theirs, an unfiltered query could return another's.
        ASSERT_EQ(send("DELETE", docsPath(QLatin1Char('/') + base + QStringLiteral("theirs")), {},
                      owner_.idToken)
                      .status,
            200);
        // With the owner's document deleted, what is left was created by this member, and the
        // answer is still 403. The decision rests on the query's form, so a client must send the
        // createdBy filter itself.
        EXPECT_EQ(runQuery(QStringLiteral("businesses/b1"), every, active_.idToken).status, 403);
    }
}

TEST_F(TeamRules, anEmptyStampNamesNobody)
{
    // A's role records cash entries too.
    ASSERT_EQ(commit(QJsonArray { merge(QStringLiteral("businesses/b1/staff/m2"),
                         { { QStringLiteral("permissions"),
                             list({ QStringLiteral("manageTeam"), QStringLiteral("viewSales"),
                                 QStringLiteral("viewCashFlow") }) } }) },
                  owner_.idToken)
                  .status,
        200);
    EXPECT_EQ(setDocument(QStringLiteral("businesses/b1/cash_transactions/t1"),
                  { { QStringLiteral("createdBy"), str(QString()) } }, active_.idToken)
                  .status,
        200);
    // The same member, collection and permissions, but createdBy names the owner: a member can't
    // record an entry in another account's name.
    EXPECT_EQ(setDocument(QStringLiteral("businesses/b1/cash_transactions/t2"),
                  { { QStringLiteral("createdBy"), str(owner_.uid) } }, active_.idToken)
                  .status,
        403);
}

} // namespace
