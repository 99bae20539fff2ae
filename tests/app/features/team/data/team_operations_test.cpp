// The team writes against the in-process stand-in: what lands together, what is refused, and
// what the local mirror and the audit log hold afterwards.

#include "cloud_admin.h"
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/data/context_firestore_repository.h"
#include "core/database/app_database.h"
#include "core/database/daos/team_dao.h"
#include "core/platform/cloud_field_value.h"
#include "core/services/call_timer.h"
#include "features/onboarding/data/repositories/onboarding_repository.h"
#include "features/team/data/team_member_mapper.h"
#include "features/team/data/team_operations.h"
#include "wait_for_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// Empty braces give the remaining fields their default values; the tests rely on the id alone.
ReturningUser returning(const QString& uid)
{
    ReturningUser r {};
    r.userId = uid;
    return r;
}

TeamMemberPending pendingAs(const QString& memberId)
{
    TeamMemberPending p {};
    p.memberId = memberId;
    return p;
}

// The server's phone look-up, answered by the test: a result, or an answer that comes late.
class ScriptedLookup final : public OnboardingRepository {
public:
    // The base class gets working client parts, but the phone look-up is overridden, so a test
    // decides its result without any server data.
    explicit ScriptedLookup(CloudClientSet& clients, AppFunctions functions)
        : OnboardingRepository(clients.documents(), &clients.auth(), std::move(functions))
    {
    }
    // The phone is taken by value because the coroutine may suspend, and a reference could dangle
    // by the time it resumes. The number is recorded before the wait, so `asked` lists a look-up
    // even if the caller gives up on it. With lateMs at 0 the coroutine finishes without
    // suspending.
    QCoro::Task<UserLookupResult> lookupByPhone(QString phone) const override
    {
        asked.append(phone);
        if (lateMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(lateMs);
            co_await qCoro(timer).waitForTimeout();
        }
        co_return answer;
    }
    UserLookupResult answer = NewUser {};
    int lateMs = 0;
    // Mutable because the overridden look-up is const but still has to record what it was asked.
    mutable QStringList asked;
};

// Limits that pass as soon as the event loop turns, so a late answer is late at once.
class ImpatientTimer final : public CallTimer {
public:
    // The requested duration is ignored. Passing the context ties the callback to that object's
    // life: Qt drops the shot if the context is destroyed first.
    void start(std::chrono::milliseconds, QObject* context, std::function<void()> fire) override
    {
        QTimer::singleShot(0, context, std::move(fire));
    }
};

class TeamOperationsTest : public ::testing::Test {
protected:
    // The order matters: the clients need the address of a started server, the business document
    // needs the uid from signing in, and the look-up is built from the clients. The count starts
    // at 0, so a test can read staffCount() as the number of members added.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.filePath(QStringLiteral("cloud"));
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        clients_ = std::make_unique<CloudClientSet>(server_->baseUrl());
        ownerUid_ = clients_->signIn(QStringLiteral("owner@example.com"));
        db_ = std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("local.sqlite")));
        waitForTask(doc("businesses/b1")
                        .set({ { "ownerUid", ownerUid_ }, { "businessName", "Duka la Asha" },
                            { "staffCount", 0 } }));
        lookup_ = std::make_shared<ScriptedLookup>(*clients_, clients_->functions(network_));
    }

    void TearDown() override
    {
        // The clients go while the server is still running, and the events queued by then are
        // handled before the server is taken down.
        clients_.reset();
        QCoreApplication::processEvents();
        server_.reset();
    }

    // Each call builds a fresh object over the same clients, database and look-up, so no state
    // inside TeamOperations carries over between calls. Changes to lookup_ still reach objects
    // made earlier, because the pointer is shared.
    std::shared_ptr<TeamOperations> operations(
        const QString& businessId = QStringLiteral("b1"), bool impatient = false)
    {
        TeamOperationsContext context;
        context.documents = clients_->documents();
        context.functions = clients_->functions(network_);
        context.db = db_.get();
        context.businessId = businessId;
        context.uid = ownerUid_;
        context.onboarding = lookup_;
        if (impatient)
            context.timer = std::make_shared<ImpatientTimer>();
        return std::make_shared<TeamOperations>(context);
    }

    DocumentReference doc(const QString& path) { return clients_->documents().doc(path); }
    QVariantMap read(const QString& path) { return waitForTask(doc(path).get()).data(); }
    int staffCount() { return read("businesses/b1").value("staffCount").toInt(); }

    // Returns the invitations that name the signed-in owner. One written for a different ownerUid
    // would not be counted.
    QList<QVariantMap> invitations()
    {
        const QuerySnapshot s = waitForTask(clients_->documents()
                                                .collection("pendingInvites")
                                                .whereEqualTo("ownerUid", ownerUid_)
                                                .get());
        QList<QVariantMap> out;
        for (const DocumentSnapshot& d : s.docs())
            out.append(d.data());
        return out;
    }

    // Audit entries are written without waiting: wait for `count` of them.
    QStringList auditActions(int count)
    {
        // The list is cleared on each round because the whole collection is read again; without
        // that, earlier entries would be counted twice. If the wait runs out, the entries found so
        // far are returned and the caller's comparison fails. Sorting removes any dependence on
        // the order in which the entries come back.
        QStringList actions;
        spinUntil([&] {
            actions.clear();
            const QuerySnapshot s
                = waitForTask(clients_->documents().collection("businesses/b1/audit_logs").get());
            for (const DocumentSnapshot& d : s.docs())
                actions.append(d.value("action").toString());
            return actions.size() >= count;
        });
        actions.sort();
        return actions;
    }

    // The owner of b1 as the server holds it, changed behind the client's back.
    void moveOwnership(const QString& uid)
    {
        // The write carries no field mask, so it replaces the whole document, and the name and
        // count have to be repeated or they would be lost. It also sets staffCount to 0, which a
        // test must allow for when it calls this after adding members. In this JSON form an
        // integer travels as a string.
        server_->withAdmin([&](cloud::CloudAdmin& admin) {
            const QJsonObject write { { "update",
                QJsonObject { { "name", admin.documentName("businesses/b1") },
                    { "fields",
                        QJsonObject { { "ownerUid", QJsonObject { { "stringValue", uid } } },
                            { "businessName",
                                QJsonObject { { "stringValue", "Duka la Asha" } } },
                            { "staffCount", QJsonObject { { "integerValue", "0" } } } } } } } };
            ASSERT_TRUE(admin.commit(QJsonArray { write }));
        });
    }

    // A soft-deleted row counts as absent, so tests see the member as the app would and not as the
    // table stores it.
    std::optional<TeamMember> localMember(const QString& id)
    {
        const auto row = waitForTask(db_->run(
            [this, id](Connection& c) { return db_->teamDao().getById(c, id); }));
        if (!row || row->isDeleted)
            return std::nullopt;
        return TeamMemberMapper::fromRow(*row);
    }

    // Role, scope and notes are left at their defaults, which the first test expects to end up as
    // cashier, all records and no notes.
    TeamOperations::Invite asha()
    {
        TeamOperations::Invite invite;
        invite.name = QStringLiteral("Asha Juma");
        invite.phone = QStringLiteral("+255712345678");
        return invite;
    }

    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    QNetworkAccessManager network_;
    std::unique_ptr<CloudClientSet> clients_;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<ScriptedLookup> lookup_;
    QString ownerUid_;
};

TEST_F(TeamOperationsTest, AnInvitationWritesTheMemberTheCountAndTheInvitationTogether)
{
    TeamOperations::Invite invite = asha();
    // Notes made of blanks count as no notes: the field must be missing from the cloud document
    // and absent in the local member, not stored as spaces.
    invite.notes = QStringLiteral("  ");
    const TeamWriteResult result = waitForTask(operations()->invite(invite));
    ASSERT_TRUE(result.ok());
    const QString id = result.member->id();

    const QVariantMap staff = read("businesses/b1/staff/" + id);
    EXPECT_EQ(staff.value("role").toString(), "cashier");
    EXPECT_EQ(staff.value("status").toString(), "pending");
    EXPECT_EQ(staff.value("dataScope").toString(), "all");
    EXPECT_EQ(staff.value("permissions").toStringList(),
        AppPermissionX::names(TeamRoles::defaultPermissionsFor(TeamRole::cashier)));
    EXPECT_EQ(staff.value("invitedBy").toString(), ownerUid_);
    // Absent is not the same as null or empty here. workerUid, for one, belongs to a member who
    // has signed in, and this one is still pending.
    for (const char* absent : { "notes", "customRoleId", "customRoleName", "updatedAt", "workerUid" })
        EXPECT_FALSE(staff.contains(absent)) << absent;
    EXPECT_EQ(staffCount(), 1);

    const QList<QVariantMap> invites = invitations();
    ASSERT_EQ(invites.size(), 1);
    // The invitation points back to the member through memberId, so the id made for the staff
    // document must be the one written here.
    EXPECT_EQ(invites[0].value("memberId").toString(), id);
    EXPECT_EQ(invites[0].value("invitedBy").toString(), ownerUid_);
    EXPECT_EQ(invites[0].value("businessName").toString(), "Duka la Asha");
    EXPECT_EQ(invites[0].value("phoneNumber").toString(), "+255712345678");
    EXPECT_EQ(lookup_->asked, QStringList { "+255712345678" });

    // The local copy may land after invite() has returned, so it is polled for. Reading it at once
    // could find nothing.
    ASSERT_TRUE(spinUntil([&] { return localMember(id).has_value(); }));
    EXPECT_EQ(localMember(id)->status(), "pending");
    EXPECT_FALSE(localMember(id)->notes().has_value());
    EXPECT_EQ(auditActions(1), QStringList { "member_invited" });
}

TEST_F(TeamOperationsTest, ASavedRoleGivesItsPermissionsScopeAndName)
{
    TeamOperations::Invite invite = asha();
    invite.role = TeamRole::manager; // the saved role wins over what the sheet showed before
    invite.ownRecordsOnly = false;
    // The saved role disagrees with the invitation on purpose. Manager gives way to "custom", and
    // ownRecordsOnly = false gives way to the role's own scope, so the staff document must say
    // "own".
    invite.savedRole = CustomRole(CustomRole::Fields { "r1", "Driver", { AppPermission::viewInventory }, DataScope::own });
    const TeamWriteResult result = waitForTask(operations()->invite(invite));
    ASSERT_TRUE(result.ok());
    const QVariantMap staff = read("businesses/b1/staff/" + result.member->id());
    EXPECT_EQ(staff.value("role").toString(), "custom");
    EXPECT_EQ(staff.value("customRoleId").toString(), "r1");
    EXPECT_EQ(staff.value("customRoleName").toString(), "Driver");
    EXPECT_EQ(staff.value("dataScope").toString(), "own");
    EXPECT_EQ(staff.value("customPermissions").toStringList(), QStringList { "viewInventory" });
}

TEST_F(TeamOperationsTest, AKnownNumberALateLookUpAndARefusedBatchWriteNothing)
{
    struct Case {
        const char* name;
        UserLookupResult answer;
        int lateMs;
        TeamWriteStatus expected;
    };
    // The first two answers say that the number is already known, which ends the invitation before
    // any write. In the third the number is free, but the answer takes 200 ms while the limit
    // fires on the next turn of the event loop, so the limit wins.
    const Case cases[] = {
        { "signs in already", returning("u9"), 0, TeamWriteStatus::phoneTaken },
        { "invited elsewhere", pendingAs("m7"), 0, TeamWriteStatus::phoneTaken },
        { "look-up over the limit", NewUser {}, 200, TeamWriteStatus::timedOut },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lookup_->answer = c.answer;
        lookup_->lateMs = c.lateMs;
        // The impatient timer is used for all three cases. It does not disturb the first two,
        // because their look-up finishes without giving the event loop a turn.
        EXPECT_EQ(waitForTask(operations("b1", true)->invite(asha())).status, c.expected);
    }
    lookup_->answer = NewUser {};
    lookup_->lateMs = 0;

    // Ownership moved: the server refuses the batch as a whole.
    moveOwnership(QStringLiteral("someone-else"));
    const TeamWriteResult refused = waitForTask(operations()->invite(asha()));
    EXPECT_EQ(refused.status, TeamWriteStatus::failed);
    // Ownership goes back first because the checks below read as the original owner.
    moveOwnership(ownerUid_);
    EXPECT_EQ(staffCount(), 0);
    EXPECT_TRUE(invitations().isEmpty());
    EXPECT_TRUE(waitForTask(clients_->documents().collection("businesses/b1/staff").get()).isEmpty());

    // An invitation the server refuses (its number is not the member's) takes the member and
    // the count with it.
    const ContextFirestoreRepository repo(clients_->documents());
    // The repository is called directly because an Invite holds a single phone number and could
    // not produce this mismatch: the member has +255712345678 and the invitation +255799999999.
    EXPECT_ANY_THROW(waitForTask(repo.inviteTeamMember({ "b1" },
        { { "name", "Asha" }, { "phone", "+255712345678" }, { "status", "pending" } },
        { { "businessId", "b1" }, { "ownerUid", ownerUid_ }, { "invitedBy", ownerUid_ },
            { "status", "pending" }, { "phoneNumber", "+255799999999" } })));
    EXPECT_EQ(staffCount(), 0);
    EXPECT_TRUE(waitForTask(clients_->documents().collection("businesses/b1/staff").get()).isEmpty());

    // The same number goes through once the cause is gone, counted once.
    ASSERT_TRUE(waitForTask(operations()->invite(asha())).ok());
    // One member and one invitation after several refused tries show that none of them left
    // anything behind to be counted.
    EXPECT_EQ(staffCount(), 1);
    EXPECT_EQ(invitations().size(), 1);
}

TEST_F(TeamOperationsTest, ARecordAndItsPointerChangeTogetherOrNotAtAll)
{
    waitForTask(doc("businesses/b1/staff/m1")
                    .set({ { "name", "Baraka" }, { "role", "cashier" }, { "status", "active" },
                        { "workerUid", "w1" }, { "permissions", QStringList { "createSale" } } }));
    // The user document names another shop: the writes still go to the current one.
    waitForTask(doc("users/" + ownerUid_).set({ { "selectedBusinessId", "b9" } }));
    // userId is what links the two documents: the record is staff/m1, and the pointer is staff/w1,
    // named after the user's uid.
    TeamMember::Fields f;
    f.id = "m1";
    f.name = "Baraka";
    f.role = TeamRole::cashier;
    f.status = "active";
    f.userId = QStringLiteral("w1");
    const TeamMember baraka(f);

    // No pointer yet: the merge makes one that names its record.
    TeamWriteResult r = waitForTask(operations()->updateMember(baraka, { { "status", "suspended" } }));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(read("businesses/b1/staff/m1").value("status").toString(), "suspended");
    // The pointer receives the changed status and the two ids that tie it to its record. The name
    // is not copied, so personal details stay in the record.
    const QVariantMap pointer = read("businesses/b1/staff/w1");
    EXPECT_EQ(pointer.value("status").toString(), "suspended");
    EXPECT_EQ(pointer.value("workerUid").toString(), "w1");
    EXPECT_EQ(pointer.value("memberId").toString(), "m1");
    EXPECT_FALSE(pointer.contains("name"));
    EXPECT_EQ(r.member->status(), "suspended");
    // The audit goes out without being awaited: let it land while the owner still owns b1.
    EXPECT_EQ(auditActions(1), QStringList { "member_suspended" });

    // A refused commit changes neither document.
    moveOwnership(QStringLiteral("someone-else"));
    // The update starts from the member returned by the first write, which is already suspended,
    // so this is a real change of status and not a repeat of the old value.
    r = waitForTask(operations()->updateMember(*r.member, { { "status", "active" } }));
    EXPECT_EQ(r.status, TeamWriteStatus::failed);
    moveOwnership(ownerUid_);
    EXPECT_EQ(read("businesses/b1/staff/m1").value("status").toString(), "suspended");
    EXPECT_EQ(read("businesses/b1/staff/w1").value("status").toString(), "suspended");
    // The single entry is the earlier suspension. The refused activation must not be logged, since
    // it did not take place.
    EXPECT_EQ(auditActions(1), QStringList { "member_suspended" });
}

TEST_F(TeamOperationsTest, ARoleEditReachesEveryHolderInOneBatchAndADeleteLeavesThemAlone)
{
    const auto ops = operations();
    // Passing no existing role makes this a create; the edit further down passes one and so keeps
    // the same document id.
    ASSERT_TRUE(waitForTask(ops->saveCustomRole(std::nullopt, "Driver",
                                TeamRoles::defaultPermissionsFor(TeamRole::cashier), DataScope::all))
                    .ok());
    const QuerySnapshot roles
        = waitForTask(clients_->documents().collection("businesses/b1/customRoles").get());
    ASSERT_EQ(roles.size(), 1);
    const QString roleId = roles.docs().front().id();
    EXPECT_EQ(roles.docs().front().value("dataScope").toString(), "all");
    EXPECT_EQ(roles.docs().front().value("createdBy").toString(), ownerUid_);

    // Three members hold the role, but m1 alone has a workerUid, so it is the one with a pointer
    // document to keep in step.
    for (const QString& m : { QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3") }) {
        QVariantMap holder { { "role", "custom" }, { "customRoleId", roleId }, { "status", "active" } };
        if (m == "m1")
            holder.insert("workerUid", "w1");
        waitForTask(doc("businesses/b1/staff/" + m).set(holder));
    }
    // Stands for the role as it was before the edit. The new name, permissions and scope are
    // passed separately, and its id is what finds the holders.
    const CustomRole driver(CustomRole::Fields { roleId, "Driver", {}, DataScope::all });
    const TeamWriteResult edited = waitForTask(
        ops->saveCustomRole(driver, "Dereva", { AppPermission::viewInventory }, DataScope::own));
    ASSERT_TRUE(edited.ok());
    // The count covers member records, not documents: the pointer staff/w1 is written as well but
    // does not make it 4.
    EXPECT_EQ(edited.refreshed, 3);
    EXPECT_EQ(read("businesses/b1/staff/m2").value("customRoleName").toString(), "Dereva");
    EXPECT_EQ(read("businesses/b1/staff/m3").value("dataScope").toString(), "own");
    // No staff/w1 was set up above, so the edit itself creates the pointer, just as a status
    // update does.
    EXPECT_EQ(read("businesses/b1/staff/w1").value("permissions").toStringList(),
        QStringList { "viewInventory" });

    ASSERT_TRUE(waitForTask(ops->deleteCustomRole(roleId)).ok());
    EXPECT_TRUE(waitForTask(clients_->documents().collection("businesses/b1/customRoles").get()).isEmpty());
    // Deleting the role does not touch its holders. They keep the old id, and with it the
    // permissions already copied into their own documents.
    EXPECT_EQ(read("businesses/b1/staff/m2").value("customRoleId").toString(), roleId);
}

TEST_F(TeamOperationsTest, NewDetailsReachTheInvitationUnlessTheNumberBelongsToSomeoneElse)
{
    const TeamWriteResult invited = waitForTask(operations()->invite(asha()));
    ASSERT_TRUE(invited.ok());
    // Kept as it was right after the invitation, with the old phone number. Both saves below start
    // from this copy, so each one is a change of number and needs a look-up.
    const TeamMember member = *invited.member;

    // Another person's number is refused; the member's own pending entry is not.
    lookup_->answer = pendingAs("someone-else");
    EXPECT_EQ(waitForTask(operations()->saveDetails(member, "Asha J.", "+255700000001")).status,
        TeamWriteStatus::phoneTaken);
    // The look-up again reports a pending entry, but with this member's own id. Comparing the ids
    // is what separates someone else's number from one's own.
    lookup_->answer = pendingAs(member.id());
    const TeamWriteResult saved
        = waitForTask(operations()->saveDetails(member, "Asha J.", "+255700000001"));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(read("businesses/b1/staff/" + member.id()).value("phone").toString(), "+255700000001");
    const QList<QVariantMap> invites = invitations();
    // Still one invitation: the existing one is changed in place, and no second one is added for
    // the new number.
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(invites[0].value("fullName").toString(), "Asha J.");
    EXPECT_EQ(invites[0].value("phoneNumber").toString(), "+255700000001");
    ASSERT_TRUE(spinUntil([&] {
        const auto local = localMember(member.id());
        return local && local->name() == "Asha J.";
    }));

    // The same name and number again: no look-up is needed.
    lookup_->asked.clear();
    // The name does change here, from "Asha J." to "Asha"; it is the unchanged number that makes
    // the look-up unnecessary. The call has to start from saved.member, because the older copy
    // still holds the previous number.
    EXPECT_TRUE(waitForTask(operations()->saveDetails(*saved.member, "Asha", "+255700000001")).ok());
    EXPECT_TRUE(lookup_->asked.isEmpty());
}

TEST_F(TeamOperationsTest, WithoutABusinessOrAUserNothingIsTried)
{
    // An empty business id stands for no business chosen. The check comes before the look-up, so
    // `asked` stays empty.
    const auto noBusiness = operations(QString());
    EXPECT_EQ(waitForTask(noBusiness->invite(asha())).status, TeamWriteStatus::noBusiness);
    EXPECT_EQ(waitForTask(noBusiness->deleteCustomRole("r1")).status, TeamWriteStatus::noBusiness);
    EXPECT_TRUE(lookup_->asked.isEmpty());

    // Takes a valid context and clears the uid alone, so the result can be put down to the missing
    // user. The business is still b1, which is why the status is failed and not noBusiness.
    TeamOperationsContext context = operations()->context();
    context.uid.clear();
    const auto signedOut = std::make_shared<TeamOperations>(context);
    EXPECT_EQ(waitForTask(signedOut->remove(TeamMember())).status, TeamWriteStatus::failed);
    EXPECT_EQ(staffCount(), 0);
}

// The member after a write, and the audit entries of an update.
TEST(TeamOperationsRules, AWrittenMapChangesOnlyWhatItHolds)
{
    TeamMember::Fields f;
    f.id = "m1";
    f.name = "Baraka";
    f.role = TeamRole::custom;
    f.customPermissions = { AppPermission::createSale };
    f.customRoleId = QStringLiteral("r1");
    f.customRoleName = QStringLiteral("Driver");
    const TeamMember member(f);

    // The map mixes the kinds of value a write can hold. An unknown permission name is dropped, a
    // delete marker clears its field instead of being stored, and an unknown scope falls back to
    // all. Keys missing from the map, such as the name, leave the member as it was.
    const TeamMember detached = TeamOperations::applied(member,
        { { "role", "cashier" }, { "customPermissions", QVariantList { "viewInventory", "noSuchRight" } },
            { "customRoleId", CloudFieldValue::deleteField() },
            { "customRoleName", CloudFieldValue::deleteField() },
            { "dataScope", "weird" } });
    EXPECT_EQ(detached.role(), TeamRole::cashier);
    EXPECT_EQ(detached.customPermissions(), PermissionSet { AppPermission::viewInventory });
    EXPECT_FALSE(detached.customRoleId().has_value());
    EXPECT_FALSE(detached.customRoleName().has_value());
    EXPECT_EQ(detached.dataScope(), DataScope::all);
    EXPECT_EQ(detached.name(), "Baraka");

    struct Case {
        const char* name;
        QVariantMap fields;
        QStringList actions;
    };
    // The member already has the custom role with createSale. Saving a role is logged as
    // role_changed even when it stays "custom"; permissions_changed is added when the new set
    // differs, as with viewSales. A status write gives one entry named after the new status.
    const Case cases[] = {
        { "same permissions, role saved", { { "role", "custom" }, { "customPermissions", QStringList { "createSale" } } },
            { "role_changed" } },
        { "new permissions", { { "role", "custom" }, { "customPermissions", QStringList { "viewSales" } } },
            { "permissions_changed", "role_changed" } },
        { "suspend", { { "status", "suspended" } }, { "member_suspended" } },
        { "activate", { { "status", "active" } }, { "member_activated" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList actions;
        for (const AuditTeamEntry& e :
            TeamOperations::updateAudits(member, c.fields, "b1", "owner", "Owner"))
            actions.append(e.action);
        // The actions are compared unsorted, so their order is part of the rule:
        // permissions_changed comes before role_changed.
        EXPECT_EQ(actions, c.actions);
    }
}

} // namespace
} // namespace kivora::test
