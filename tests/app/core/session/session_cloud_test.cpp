// Who is signed in, in which business, with which rights: the providers against the stand-in
// over HTTP, with an in-memory secret store behind the secure-storage plugin.

#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/data/context_firestore_repository.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/audit_log_service.h"
#include "core/services/callable_function_exception.h"
#include "core/utils/path_segment.h"
#include "secure_storage_plugin.h"
#include "wait_for_task.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace kivora::test {
namespace {

// Answers come in a later event-loop turn, never during the call. The lambdas look at values and
// failure when the timer fires, so their content at that moment counts. Tests use values directly
// to fill the store and to see what was written.
class MemorySecretStore final : public plugins::SecretStore {
public:
    std::map<QString, QString> values;
    std::optional<plugins::SecretStoreError> failure;

    void read(const QString& key, ReadAnswer answer) override
    {
        later([=, this] {
            const auto it = values.find(key);
            answer(it == values.end() ? std::nullopt : std::optional<QString>(it->second), failure);
        });
    }
    void write(const QString& key, const QString& value, WriteAnswer answer) override
    {
        later([=, this] {
            if (!failure)
                values[key] = value;
            answer(failure);
        });
    }
    void remove(const QString& key, WriteAnswer answer) override
    {
        later([=, this] {
            if (!failure)
                values.erase(key);
            answer(failure);
        });
    }

private:
    // A zero timeout queues the work behind the running code, so a caller gets its answer only
    // once the event loop runs.
    static void later(std::function<void()> work) { QTimer::singleShot(0, work); }
};

// One program instance: cloud clients, a secret store and a root container over them.
struct Instance {
    // secrets is declared before storage, so the raw pointer is set when storage wraps it in a
    // unique_ptr and takes ownership. Afterwards secrets is a borrowed view, valid as long as
    // storage holds the store.
    explicit Instance(const QUrl& base)
        : clients(base)
        , secrets(new MemorySecretStore)
        , storage(clients.messenger().handle(), std::unique_ptr<plugins::SecretStore>(secrets))
    {
    }

    AppFunctions functions() { return clients.functions(network); }

    ProviderContainer& container()
    {
        // Built on the first call, not with the Instance, so a test can sign in, seed documents,
        // fill the secret store or take the server offline before any provider is read.
        if (!root) {
            root = std::make_unique<ProviderContainer>(std::vector<Override> {
                cloudAuthProvider.overrideWithValue(&clients.auth()),
                cloudDocumentsProvider.overrideWithValue(clients.documents()),
                secureStorageProvider.overrideWithValue(SecureStorageClient(&clients.messenger())),
                appFunctionsProvider.overrideWithValue(functions()),
            });
        }
        return *root;
    }

    DocumentReference doc(const QString& path) { return clients.documents().doc(path); }

    // The order of these members matters: they are destroyed in reverse, so the container goes
    // first, while the clients, the storage plugin and the network manager it was built over still
    // exist.
    QNetworkAccessManager network;
    CloudClientSet clients;
    MemorySecretStore* secrets;
    plugins::SecureStoragePlugin storage;
    std::unique_ptr<ProviderContainer> root;
};

class SessionCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
    }
    void TearDown() override
    {
        // Clients and containers go first, while their server still runs; events already queued
        // are then handled before the server object is destroyed.
        instances_.clear();
        QCoreApplication::processEvents();
        server_.reset();
    }

    Instance& instance()
    {
        // The vector holds pointers, so a reference returned earlier stays valid when a second or
        // third instance makes the vector grow.
        instances_.push_back(std::make_unique<Instance>(server_->baseUrl()));
        return *instances_.back();
    }

    // An owner with business b1 and a cashier member m1 whose account is `member`.
    void seedTeam(Instance& owner, const QString& memberUid, bool withPointer,
        const QString& status = QStringLiteral("active"))
    {
        waitForTask(owner.doc(QStringLiteral("businesses/b1"))
                        .set({ { "ownerUid", ownerUid_ }, { "businessName", "Duka" } }));
        // The staff collection holds two kinds of document: the record under the member id, here
        // m1, and the pointer under the member's uid. Only the record takes the status argument.
        waitForTask(owner.doc(QStringLiteral("businesses/b1/staff/m1"))
                        .set(staffRecord(memberUid, status)));
        if (withPointer) {
            // The pointer lists createSale alone while the record lists viewSales and createSale.
            // The difference lets a test tell an untouched pointer from one copied out of the
            // record.
            waitForTask(
                owner.doc(QStringLiteral("businesses/b1/staff/") + memberUid)
                    .set({ { "workerUid", memberUid }, { "memberId", "m1" }, { "status", "active" },
                        { "permissions", QStringList { "createSale" } } }));
        }
    }
    static QVariantMap staffRecord(const QString& memberUid, const QString& status)
    {
        // The spaces around the phone number matter: the repair test expects the pointer to hold
        // it without them.
        return { { "name", "Asha" }, { "role", "cashier" }, { "status", status },
            { "workerUid", memberUid }, { "phone", " +255700000001 " },
            { "permissions", QStringList { "viewSales", "createSale" } } };
    }
    static QVariantMap memberProfile()
    {
        return { { "isTeamMember", true }, { "ownerUid", "owner" }, { "businessId", "b1" },
            { "memberId", "m1" } };
    }

    template <class P, class V> static bool becomes(ProviderContainer& c, const P& p, V expected)
    {
        return spinUntil([&] { return c.read(p) == expected; }, 15000);
    }

    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::vector<std::unique_ptr<Instance>> instances_;
    // Empty until a test stores its owner's uid here, which must happen before seedTeam writes it
    // into the business.
    QString ownerUid_;
};

} // namespace

TEST_F(SessionCloudTest, AnOwnersSessionAndBusiness)
{
    Instance& app = instance();
    ownerUid_ = app.clients.signIn(QStringLiteral("owner@example.com"));
    // There is no isTeamMember field, so the profile counts as an owner's. The business comes from
    // defaultContext: business:b1 resolves to b1.
    waitForTask(app.doc(QStringLiteral("users/") + ownerUid_)
                    .set({ { "defaultContext", "business:b1" }, { "firstName", "Juma" } }));
    ProviderContainer& c = app.container();
    EXPECT_TRUE(becomes(c, sessionStateProvider, SessionState::ownerReady));
    EXPECT_EQ(c.read(permissionServiceProvider), PermissionService::owner());
    EXPECT_TRUE(c.read(permissionsLoadedProvider));
    EXPECT_EQ(c.read(tenantOwnerUidProvider), ownerUid_);
    EXPECT_TRUE(spinUntil([&] { return c.read(currentBusinessIdProvider).value() == "b1"; }));
    // The cache now lets an offline start know the business.
    EXPECT_TRUE(
        spinUntil([&] { return app.secrets->values["vyra_resolved_business_id"] == "b1"; }));
    EXPECT_EQ(app.secrets->values["vyra_role_uid"], ownerUid_);
    EXPECT_EQ(app.secrets->values["vyra_role_isTeamMember"], "false");
}

TEST_F(SessionCloudTest, TheBusinessIdFollowsCacheDocumentOverrideAndSignOut)
{
    Instance& app = instance();
    ownerUid_ = app.clients.signIn(QStringLiteral("owner@example.com"));
    const DocumentReference user = app.doc(QStringLiteral("users/") + ownerUid_);
    waitForTask(user.set({ { "selectedBusinessId", "b1" } }));
    // Must happen before the first container() call, so that the providers find a cached business
    // at start. The id differs from the document's to tell the two sources apart.
    app.secrets->values
        = { { "vyra_role_uid", ownerUid_ }, { "vyra_resolved_business_id", "cached" } };
    ProviderContainer& c = app.container();
    QStringList ids;
    // The last argument makes the listener fire at once with the current value, which is where the
    // leading empty id comes from. Loading and error states are left out, so ids holds data values
    // alone, in order.
    c.listen(
        currentBusinessIdProvider, nullptr,
        [&](const auto&, const AsyncValue<QString>& v) {
            if (v.isData())
                ids.append(*v.value());
        },
        true);
    ASSERT_TRUE(spinUntil([&] { return ids.endsWith("b1"); }));
    // First nothing is known, then the secret store answers, then the user document replaces the
    // cached id.
    EXPECT_EQ(ids, QStringList({ "", "cached", "b1" }));

    // A switch: the override at once; the document naming the old business is ignored.
    ids.clear();
    // Setting the override reaches the listener before set returns: the check below runs without
    // letting the event loop turn.
    pendingBusinessIdOverrideProvider.set(c, QStringLiteral("b2"));
    EXPECT_EQ(ids, QStringList({ "b2" }));
    // The added note makes this a real change of the document while it still names b1; following
    // it would undo the switch. The next write names b2, equal to the override, so it must not
    // notify again.
    waitForTask(user.set({ { "selectedBusinessId", "b1" }, { "note", "touched" } }));
    waitForTask(user.set({ { "selectedBusinessId", "b2" } }));
    // The predicate is never true, so this spins for the full time and gives a late notification
    // the chance to show up.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(ids, QStringList({ "b2" }));

    // Sign-out: no business, the override is gone, and nothing restarts again and again.
    waitForTask(app.clients.auth().signOut());
    ASSERT_TRUE(spinUntil([&] { return !c.read(pendingBusinessIdOverrideProvider).has_value(); }));
    QCoreApplication::processEvents();
    const qsizetype told = ids.size();
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(ids.size(), told);
    EXPECT_EQ(ids.first(), "b2");
    // After b2 every further entry must be empty. With told at 3, ids is b2 followed by two empty
    // strings, and the list built here has told - 1 = 2 of them.
    EXPECT_EQ(ids.mid(1), QStringList(told - 1, QString())); // the reset restarts it once
    EXPECT_LE(told, 3);
    // Signed out reads as loading with no rights, yet permissions count as loaded, because without
    // a user there is nothing left to wait for.
    EXPECT_EQ(c.read(sessionStateProvider), SessionState::loading);
    EXPECT_EQ(c.read(permissionServiceProvider), PermissionService::nobody());
    EXPECT_TRUE(c.read(permissionsLoadedProvider));
}

TEST_F(SessionCloudTest, AMemberRecordDeletedAndRestoredOnTheServer)
{
    // Two separate instances, so that the owner's changes reach the member's providers by way of
    // the server and not through shared state.
    Instance& owner = instance();
    ownerUid_ = owner.clients.signIn(QStringLiteral("owner@example.com"));
    Instance& member = instance();
    const QString memberUid = member.clients.signIn(QStringLiteral("asha@example.com"));
    seedTeam(owner, memberUid, true);
    QVariantMap profile = memberProfile();
    profile["ownerUid"] = ownerUid_;
    waitForTask(member.doc(QStringLiteral("users/") + memberUid).set(profile));

    ProviderContainer& c = member.container();
    ASSERT_TRUE(becomes(c, sessionStateProvider, SessionState::memberReady));
    EXPECT_TRUE(c.read(permissionServiceProvider).isPosUser());
    EXPECT_EQ(c.read(tenantOwnerUidProvider), ownerUid_);
    // The profile names the owner's business.
    EXPECT_TRUE(spinUntil([&] { return c.read(currentBusinessIdProvider).value() == "b1"; }));

    // Only the record goes. The pointer under the member's uid stays, and it must not keep the
    // member in.
    waitForTask(owner.doc(QStringLiteral("businesses/b1/staff/m1")).remove());
    EXPECT_TRUE(becomes(c, sessionStateProvider, SessionState::memberNotFound));
    EXPECT_EQ(c.read(permissionServiceProvider), PermissionService::nobody());

    waitForTask(
        owner.doc(QStringLiteral("businesses/b1/staff/m1")).set(staffRecord(memberUid, "active")));
    EXPECT_TRUE(becomes(c, sessionStateProvider, SessionState::memberReady));

    // A record the member model cannot read is the member provider's error, not a member.
    waitForTask(owner.doc(QStringLiteral("businesses/b1/staff/m1")).update({ { "role", 42 } }));
    // The role is now the number 42, which TeamMember::fromFirestore refuses by throwing; the
    // exception ends up in the provider's error state. Rights drop to nobody although the pointer
    // still says active.
    EXPECT_TRUE(spinUntil([&] { return c.read(currentMemberProvider).hasError(); }));
    EXPECT_EQ(c.read(permissionServiceProvider), PermissionService::nobody());
    waitForTask(
        owner.doc(QStringLiteral("businesses/b1/staff/m1")).set(staffRecord(memberUid, "active")));
    EXPECT_TRUE(spinUntil([&] { return c.read(permissionServiceProvider).isPosUser(); }));
    waitForTask(
        owner.doc(QStringLiteral("businesses/b1/staff/m1")).update({ { "status", "suspended" } }));
    EXPECT_TRUE(spinUntil(
        [&] { return c.read(permissionServiceProvider) == PermissionService::nobody(); }));
    // State and rights are separate answers: the state says the record was found and read, while
    // the status decides the rights. Suspension therefore removes the permissions without changing
    // memberReady.
    EXPECT_EQ(c.read(sessionStateProvider), SessionState::memberReady);
}

TEST_F(SessionCloudTest, AnOfflineStartKeepsTheCachedRoleAndBusiness)
{
    Instance& app = instance();
    const QString uid = app.clients.signIn(QStringLiteral("asha@example.com"));
    app.secrets->values = { { "vyra_role_uid", uid }, { "vyra_role_isTeamMember", "true" },
        { "vyra_role_ownerUid", "owner" }, { "vyra_role_businessId", "b1" },
        { "vyra_role_memberId", "m1" }, { "vyra_resolved_business_id", "b1" } };
    // Goes offline after the sign-in, which needs the server, and before container() creates the
    // providers, so that they have only the secret store to draw on.
    server_->switches().setOffline(true);
    ProviderContainer& c = app.container();
    EXPECT_TRUE(spinUntil([&] { return c.read(currentBusinessIdProvider).value() == "b1"; }));
    EXPECT_TRUE(spinUntil([&] { return c.read(tenantOwnerUidProvider) == "owner"; }));
    // The cache knows no user or staff document: the member is still loading, not missing.
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(c.read(sessionStateProvider), SessionState::loading);
    EXPECT_FALSE(c.read(permissionsLoadedProvider));
    EXPECT_EQ(c.read(currentBusinessIdProvider).value(), QString("b1"));
    server_->switches().setOffline(false);
}

TEST_F(SessionCloudTest, AMissingPointerIsRepairedByTheServerWithTheRecordsStatus)
{
    Instance& owner = instance();
    ownerUid_ = owner.clients.signIn(QStringLiteral("owner@example.com"));
    Instance& member = instance();
    const QString memberUid = member.clients.signIn(QStringLiteral("asha@example.com"));
    // No pointer, and a suspended record: if the repair wrote a fixed active status rather than
    // the record's own, the checks below would show it.
    seedTeam(owner, memberUid, false, QStringLiteral("suspended"));
    QVariantMap profile = memberProfile();
    profile["ownerUid"] = ownerUid_;
    waitForTask(member.doc(QStringLiteral("users/") + memberUid).set(profile));

    // The member's own client may not give itself access.
    try {
        waitForTask(
            member.doc(QStringLiteral("businesses/b1/staff/") + memberUid)
                .set({ { "workerUid", memberUid }, { "memberId", "m1" }, { "status", "active" } }));
        ADD_FAILURE() << "the member wrote their own pointer";
    } catch (const CloudException& e) {
        EXPECT_EQ(e.code(), "permission-denied");
    }

    // The test never calls the repair itself; starting the member's session is what leads to the
    // new pointer.
    ProviderContainer& c = member.container();
    ASSERT_TRUE(becomes(c, sessionStateProvider, SessionState::memberReady)); // reads its record
    const DocumentReference pointer = owner.doc(QStringLiteral("businesses/b1/staff/") + memberUid);
    ASSERT_TRUE(spinUntil([&] { return waitForTask(pointer.get()).exists(); }));
    const DocumentSnapshot repaired = waitForTask(pointer.get());
    EXPECT_EQ(repaired.value("status").toString(), "suspended");
    EXPECT_EQ(repaired.value("workerUid").toString(), memberUid);
    EXPECT_EQ(repaired.value("memberId").toString(), "m1");
    EXPECT_EQ(repaired.value("phone").toString(), "+255700000001");
    EXPECT_EQ(
        repaired.value("permissions").toStringList(), QStringList({ "viewSales", "createSale" }));
    EXPECT_EQ(c.read(permissionServiceProvider), PermissionService::nobody());
}

TEST_F(SessionCloudTest, EnsureStaffPointerRefusesAnyoneTheRecordDoesNotName)
{
    Instance& owner = instance();
    ownerUid_ = owner.clients.signIn(QStringLiteral("owner@example.com"));
    Instance& member = instance();
    const QString memberUid = member.clients.signIn(QStringLiteral("asha@example.com"));
    seedTeam(owner, memberUid, true);
    Instance& stranger = instance();
    stranger.clients.signIn(QStringLiteral("mallory@example.com"));
    const auto code = [](Instance& who, QVariantMap data) {
        try {
            waitForTask(who.functions().callable("ensureStaffPointer").callValue(data));
            return QStringLiteral("ok");
        } catch (const CallableFunctionException& e) {
            return e.code();
        }
    };
    // The stranger asks for a record that exists and the member for one that does not. Both get
    // permission-denied, so the code does not reveal which ids are in use. The last row needs the
    // pointer from seedTeam: a call for an existing pointer succeeds.
    const struct {
        const char* name;
        Instance* caller;
        QVariantMap data;
        QString code;
    } cases[] = {
        { "a stranger", &stranger, { { "businessId", "b1" }, { "memberId", "m1" } },
            "permission-denied" },
        { "no such record", &member, { { "businessId", "b1" }, { "memberId", "m9" } },
            "permission-denied" },
        { "a path in an id", &member, { { "businessId", "b1/staff" }, { "memberId", "m1" } },
            "invalid-argument" },
        { "the pointer exists", &member, { { "businessId", "b1" }, { "memberId", "m1" } }, "ok" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(code(*c.caller, c.data), c.code);
    }
    // The existing pointer is left as it was.
    EXPECT_EQ(waitForTask(owner.doc(QStringLiteral("businesses/b1/staff/") + memberUid).get())
                  .value("permissions")
                  .toStringList(),
        QStringList({ "createSale" }));
}

TEST_F(SessionCloudTest, AuditEntries)
{
    Instance& app = instance();
    ownerUid_ = app.clients.signIn(QStringLiteral("owner@example.com"));
    waitForTask(app.doc(QStringLiteral("businesses/b1")).set({ { "ownerUid", ownerUid_ } }));
    const AuditLogService audit(app.clients.documents());
    waitForTask(audit.log({ "member_removed", "b1", ownerUid_, "Owner", "m1", "Asha" }));
    waitForTask(audit.log({ "role_changed", "b1", ownerUid_, "Owner", "m1", "Asha",
        QVariant("cashier"), QVariant("manager") }));
    // The amount is a real 0.0 and the details are absent; the entry must store the first and
    // leave out the key of the second.
    waitForTask(audit.logSaleAction(
        "sale_created", "b1", "s1", "INV-1", "owner", ownerUid_, { 0.0, std::nullopt }));
    waitForTask(audit.logCustomerAction(
        "tag_added", "b1", "c1", "Neema", ownerUid_, std::nullopt, QVariant("vip")));
    waitForTask(audit.logSignIn("b1", "Juma", ownerUid_));
    // Nothing for no business, and a refused write is swallowed.
    waitForTask(audit.logSignIn("", "Juma", ownerUid_));
    waitForTask(audit.log({ "member_removed", "", ownerUid_, "Owner", "m1", "Asha" }));
    // This id is no valid path segment, and the next names a business this user never created.
    // Neither call may throw: an exception out of waitForTask would fail the test.
    waitForTask(audit.logSaleAction("sale_created", "../b1", "s1", "INV-1", "owner", ownerUid_));
    waitForTask(
        audit.logSaleAction("sale_created", "someone-elses", "s1", "INV-1", "owner", ownerUid_));

    const QuerySnapshot entries
        = waitForTask(app.clients.documents().collection("businesses/b1/audit_logs").get());
    // Five accepted calls, five entries; the four calls after them add none. The map below relies
    // on the actions being distinct, since equal ones would overwrite each other.
    ASSERT_EQ(entries.size(), 5);
    std::map<QString, QVariantMap> byAction;
    for (const DocumentSnapshot& d : entries.docs()) {
        EXPECT_TRUE(d.data().contains("timestamp"));
        byAction[d.value("action").toString()] = d.data();
    }
    const struct {
        const char* action;
        QStringList present;
        QStringList absent;
    } cases[] = {
        { "member_removed", { "performedBy", "performedByName", "targetMemberId", "targetName" },
            { "previousValue", "newValue", "entityType" } },
        { "role_changed", { "previousValue", "newValue" }, {} },
        { "sale_created", { "entityType", "entityId", "entityName", "performedByRole", "amount" },
            { "details" } },
        { "tag_added", { "entityType", "newValue" }, { "previousValue" } },
        { "user_signed_in", { "entityType", "performedByName" }, { "entityId" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const QVariantMap& data = byAction[c.action];
        for (const QString& key : c.present)
            EXPECT_TRUE(data.contains(key)) << key.toStdString();
        for (const QString& key : c.absent)
            EXPECT_FALSE(data.contains(key)) << key.toStdString();
    }
    EXPECT_EQ(byAction["sale_created"].value("amount").toDouble(), 0.0);
    EXPECT_EQ(byAction["user_signed_in"].value("entityType").toString(), "session");
}

TEST_F(SessionCloudTest, TheRepositoryWritesTeamDocumentsUnderItsBusiness)
{
    Instance& app = instance();
    ownerUid_ = app.clients.signIn(QStringLiteral("owner@example.com"));
    waitForTask(
        app.doc(QStringLiteral("businesses/b1"))
            .set({ { "ownerUid", ownerUid_ }, { "businessName", "Duka" }, { "staffCount", 0 } }));
    const ContextFirestoreRepository repo(app.clients.documents());
    const ResolvedFinanceContext b1 { "b1" };
    EXPECT_EQ(waitForTask(repo.getBusinessName(b1)), "Duka");
    EXPECT_EQ(waitForTask(repo.getBusinessName({ "../x" })), "");
    const DocumentReference added = waitForTask(repo.addTeamMember(
        b1, { { "name", "Asha" }, { "workerUid", "w1" }, { "customRoleId", "r1" } }));
    EXPECT_EQ(waitForTask(app.doc("businesses/b1").get()).value("staffCount").toInt(), 1);
    // The pointer of w1 holds the role too, and is skipped as a member.
    waitForTask(
        app.doc("businesses/b1/staff/w1").set({ { "workerUid", "w1" }, { "customRoleId", "r1" } }));
    // Two documents carry r1, the record and the pointer, yet the result is 1 because it counts
    // members. The pointer still gets the new permissions, while the role's name goes to the
    // record alone.
    EXPECT_EQ(
        waitForTask(repo.propagateCustomRole(b1, "r1", "Seller", { "createSale" }, "own")), 1);
    const DocumentSnapshot member = waitForTask(added.get());
    EXPECT_EQ(member.value("customRoleName").toString(), "Seller");
    EXPECT_EQ(member.value("dataScope").toString(), "own");
    const DocumentSnapshot pointer = waitForTask(app.doc("businesses/b1/staff/w1").get());
    EXPECT_EQ(pointer.value("permissions").toStringList(), QStringList({ "createSale" }));
    EXPECT_FALSE(pointer.data().contains("customRoleName"));

    // Takes the record's id and the worker's uid, because one change touches two documents: the
    // status is passed on to the pointer, the name is not.
    waitForTask(repo.updateTeamMember(
        b1, { { "status", "suspended" }, { "name", "A." } }, added.id(), QStringLiteral("w1")));
    EXPECT_EQ(waitForTask(app.doc("businesses/b1/staff/w1").get()).value("status").toString(),
        "suspended");
    EXPECT_FALSE(waitForTask(app.doc("businesses/b1/staff/w1").get()).data().contains("name"));

    for (const QString& bad : { QString(), QStringLiteral("x/y") }) {
        EXPECT_THROW(
            waitForTask(repo.addRecurringTemplate({ bad }, { { "a", 1 } })), InvalidPathSegment);
        EXPECT_THROW(waitForTask(repo.addTeamMember({ bad }, { { "a", 1 } })), InvalidPathSegment);
    }
    // No users document was written for this owner, so there is no business to resolve, and the
    // answer is an empty id and not an error.
    EXPECT_EQ(waitForTask(repo.resolveContextForUser(ownerUid_)).businessId, "");
}

} // namespace kivora::test
