/*
 * Checks that deleting an account wipes both the cloud and the device, at three levels. The first
 * tests run the deletion's step sequence over recorded fakes and look at the order, the place
 * where it stops and where a retry resumes. The next group calls the cloud function against a
 * local server and inspects the documents and files left behind through admin access. The last
 * group drives the real screen with a database file, in-memory preferences and a router, from the
 * tick box to the welcome page. Each server-backed test builds its own cloud, and the screen tests
 * take theirs down in a fixed order because the container borrows raw pointers.
 */
#include "../business/business_cloud.h"

#include "core/data/memory_preferences_store.h"
#include "core/database/app_database.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/platform_exception.h"
#include "core/platform/collection_reference.h"
#include "core/platform/query_snapshot.h"
#include "core/routing/router.h"
#include "core/services/app_functions.h"
#include "core/services/callable_function_exception.h"
#include "core/services/localization_service.h"
#include "core/sync/sync_coordinator.h"
#include "core/sync/sync_providers.h"
#include "core/providers/client_providers.h"
#include "features/settings/data/account_deletion.h"
#include "features/settings/presentation/screens/delete_account_logic.h"
#include "features/settings/presentation/screens/delete_account_screen.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "cloud_admin.h"
#include "firestore_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTest>

namespace kivora::test {
namespace {

using Step = AccountDeletion::Step;

// Steps that record their order and fail where the test says.
struct FakeSteps {
    // Names in the order the steps ran. A step made by the factory is added once it succeeds, so a
    // failed one is absent; the cloud call is added before it throws.
    QStringList done;
    // Compared with the names given to the factory in steps(). Empty matches none of them, and the
    // pause, cloud, preference and file steps do not look at it.
    QString failAt;
    QString failCode; // a credential store's channel error, else a plain failure
    // When not empty, the cloud call fails with this code instead of returning.
    QString cloudCode;
    // The answer to whether the account no longer exists. Asking for it leaves no entry in done.
    bool gone = false;
    // Follows pause and resume, so a run that stops halfway can be seen to leave sync paused.
    bool paused = false;

    // The lambdas keep a pointer to this object, so it must outlive the AccountDeletion built from
    // them. In return a test can change failAt or clear done between two runs and the same steps
    // see it.
    AccountDeletion::Steps steps()
    {
        AccountDeletion::Steps s;
        // Builds a named step. The inner lambda is a coroutine that reads its captures from the
        // lambda object itself, so that object has to stay alive until the task ends; here it is
        // stored in the returned Steps.
        auto step = [this](const char* name) {
            return [this, name]() -> QCoro::Task<void> {
                // The coded failure is tried first. Without a code the same step falls through to
                // the plain runtime_error, which the runner sees as an ordinary failure.
                if (failAt == QLatin1String(name) && !failCode.isEmpty())
                    throw PlatformException(ChannelError { failCode, QStringLiteral("x"), QCborValue() });
                if (failAt == QLatin1String(name))
                    throw std::runtime_error(name);
                // Reached when neither throw fired, so done lists completed work.
                done << QLatin1String(name);
                co_return;
            };
        };
        s.pauseSync = [this]() -> QCoro::Task<void> {
            paused = true;
            done << QStringLiteral("pause");
            co_return;
        };
        s.resumeSync = [this] {
            paused = false;
            done << QStringLiteral("resume");
        };
        s.callCloud = [this]() -> QCoro::Task<void> {
            // Recorded ahead of the throw: a refused or timed-out call still shows as "cloud" in
            // the expected lists.
            done << QStringLiteral("cloud");
            if (!cloudCode.isEmpty())
                throw CallableFunctionException(cloudCode, QStringLiteral("x"));
            co_return;
        };
        s.accountGone = [this]() -> QCoro::Task<bool> { co_return gone; };
        s.clearLocalData = step("local");
        s.disableAppLock = step("lock");
        s.clearRoleCache = step("role");
        // Preferences and files are plain calls rather than tasks, and these fakes cannot fail.
        s.clearPreferences = [this] { done << QStringLiteral("prefs"); };
        s.removeFiles = [this] { done << QStringLiteral("files"); };
        s.signOut = step("signOut");
        return s;
    }
};

// Each row runs a fresh deletion once and compares four things: the steps done, the step a retry
// would begin with, whether sync is still paused, and the step named in the exception. For "local
// wipe fails" the run pauses, calls the cloud and throws in the wipe, so done is pause and cloud,
// the next step is localData, and sync stays paused.
TEST(AccountDeletionTest, EachFailureStopsAtItsStepAndARetryGoesOnFromThere)
{
    const struct {
        const char* name;
        const char* failAt;
        const char* failCode;
        const char* cloudCode;
        // Being gone does not turn every cloud error into success: the "internal" row has it true
        // and still expects a stop, while "deadline-exceeded" with true runs to the end.
        bool gone;
        QStringList done;
        // After a failed cloud call this is pauseSync, not the cloud step: sync was resumed, so a
        // retry has to pause it again first. After a later failure it is the failed step itself.
        Step next;
        // True exactly in the rows that stop after the cloud call. Sync then stays off so that it
        // does not run against an account already deleted.
        bool paused;
    } cases[] = {
        { "refused", "", "", "unauthenticated", false, { "pause", "cloud", "resume" }, Step::pauseSync, false },
        { "server error", "", "", "internal", true, { "pause", "cloud", "resume" }, Step::pauseSync, false },
        { "offline, account still there", "", "", "unavailable", false, { "pause", "cloud", "resume" }, Step::pauseSync, false },
        // No answer in time, but the account is gone: the work was done.
        { "time-out, account gone", "", "", "deadline-exceeded", true,
            { "pause", "cloud", "local", "lock", "role", "prefs", "files", "signOut", "resume" }, Step::done, false },
        { "local wipe fails", "local", "", "", false, { "pause", "cloud" }, Step::localData, true },
        // Without a credential store nothing was kept there: the rest goes on.
        { "no credential store", "lock", "unavailable", "", false,
            { "pause", "cloud", "local", "role", "prefs", "files", "signOut", "resume" }, Step::done, false },
        // A store that runs and fails stops there, to be pressed again.
        { "app lock fails", "lock", "failed", "", false, { "pause", "cloud", "local" }, Step::appLock, true },
        { "role cache fails", "role", "access-denied", "", false, { "pause", "cloud", "local", "lock" }, Step::roleCache,
            true },
        { "sign-out fails", "signOut", "", "", false, { "pause", "cloud", "local", "lock", "role", "prefs", "files" }, Step::signOut,
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps fake;
        fake.failAt = QLatin1String(c.failAt);
        fake.failCode = QLatin1String(c.failCode);
        fake.cloudCode = QLatin1String(c.cloudCode);
        fake.gone = c.gone;
        auto deletion = std::make_shared<AccountDeletion>(fake.steps());
        // Stays empty when the run succeeds or fails with something other than StepFailed, such as
        // the cloud error. The broad catch below lets those rows go on to the state checks.
        std::optional<Step> failedStep;
        try {
            waitForTask(AccountDeletion::run(deletion));
        } catch (const AccountDeletion::StepFailed& e) {
            failedStep = e.step();
        } catch (const std::exception&) {
        }
        // A step after the cloud call that stops the run is named to the screen.
        if (c.next != Step::done && c.next != Step::pauseSync)
            EXPECT_EQ(failedStep, std::optional<Step>(c.next));
        EXPECT_EQ(fake.done, c.done);
        EXPECT_EQ(deletion->nextStep(), c.next);
        EXPECT_EQ(fake.paused, c.paused);
    }

    // A retry after a local failure starts at that step: the cloud is not asked again.
    FakeSteps fake;
    // The second half keeps one AccountDeletion over two runs, because the place to resume from
    // lives in that object.
    fake.failAt = QStringLiteral("local");
    auto deletion = std::make_shared<AccountDeletion>(fake.steps());
    EXPECT_ANY_THROW(waitForTask(AccountDeletion::run(deletion)));
    // The step reads failAt when it runs, so clearing it repairs the existing deletion. Clearing
    // done as well leaves the second run's entries alone in the list.
    fake.failAt.clear();
    fake.done.clear();
    waitForTask(AccountDeletion::run(deletion));
    // Neither pause nor cloud is repeated: sync was still paused from the first run, and resume
    // comes at the very end.
    EXPECT_EQ(fake.done, (QStringList { "local", "lock", "role", "prefs", "files", "signOut", "resume" }));
    // Counted over both runs, so a second request to the cloud would make it 2.
    EXPECT_EQ(deletion->cloudCalls(), 1);
}

// Fixes the wording by case. A cloud failure is told apart by its code, so "unauthenticated" asks
// for a new sign-in while a time-out speaks of the connection; the last flag selects Swahili. A
// failed step after the cloud call says that the account is already deleted, since pressing again
// only finishes the device's part.
TEST(DeleteAccountLogicTest, Toasts)
{
    EXPECT_EQ(DeleteAccountLogic::failureMessage(true, QStringLiteral("unauthenticated"), false),
        QStringLiteral("Please sign in again before deleting your account."));
    EXPECT_EQ(DeleteAccountLogic::failureMessage(true, QStringLiteral("deadline-exceeded"), false),
        QStringLiteral("Account deletion could not be completed. Check your connection and try again."));
    EXPECT_EQ(DeleteAccountLogic::failureMessage(false, QString(), true),
        QStringLiteral("Ufutaji wa akaunti haujakamilika. Tafadhali jaribu tena."));
    EXPECT_EQ(DeleteAccountLogic::stepFailureMessage(Step::appLock, false),
        QStringLiteral("Your account was deleted, but the app lock could not be reset. Tap Delete My Account again to finish."));
}

// The stand-in's deleteAccountData over the client the program uses.
class DeleteAccountDataTest : public ::testing::Test {
protected:
    // Every test starts with a new server and a signed-in owner of biz-a.
    void SetUp() override
    {
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-a"));
        owner_ = cloud_->uid;
    }
    // The temporaries in this chain live until the whole co_await expression is finished, so the
    // callable outlasts the request it makes. The call carries no data; the account to delete
    // follows from who is signed in.
    QCoro::Task<void> call() { co_await cloud_->clients->functions(network_).callable(QStringLiteral("deleteAccountData")).callValue(std::nullopt); }
    // Read and written with the stand-in's own access: the caller may be gone.
    std::optional<QJsonObject> doc(const QString& path)
    {
        // Filled inside the callback and returned right after, which relies on withAdmin running
        // the callback before it returns. Stays empty when the document does not exist.
        std::optional<QJsonObject> out;
        cloud_->server->withAdmin([&](cloud::CloudAdmin& admin) { out = admin.getDocument(path); });
        return out;
    }
    // Lists the documents under a path. It is needed beside doc() because in Firestore deleting a
    // document does not delete what lies in its subcollections.
    std::vector<QString> below(const QString& path)
    {
        std::vector<QString> out;
        cloud_->server->withAdmin([&](cloud::CloudAdmin& admin) { out = admin.descendants(path); });
        return out;
    }
    // Writes the documents as admin, in the order given. Each entry is a path relative to the
    // database and its already typed fields.
    void put(const QList<std::pair<QString, QJsonObject>>& docs)
    {
        cloud_->server->withAdmin([&](cloud::CloudAdmin& admin) {
            QJsonArray writes;
            for (const auto& [path, fields] : docs) {
                writes.append(QJsonObject { { QStringLiteral("update"),
                    QJsonObject { { QStringLiteral("name"), admin.documentName(path) }, { QStringLiteral("fields"), fields } } } });
                // Splits a large seed into several commits. The owner test's 630 documents go out
                // as one commit of 400 and one of 230; a count that is an exact multiple leaves
                // nothing for the last commit below.
                if (writes.size() == 400) {
                    // An ASSERT leaves the lambda, not the test: the failure is recorded, the
                    // remaining writes are skipped and the caller goes on.
                    ASSERT_TRUE(admin.commit(writes));
                    // Emptied so that the next batch does not send the same writes again.
                    writes = {};
                }
            }
            if (!writes.isEmpty())
                ASSERT_TRUE(admin.commit(writes));
        });
    }
    // Wraps plain text in Firestore's typed form, the same shape that the checks unpack through
    // "stringValue".
    static QJsonObject s(const QString& text) { return cloud::value::string(text); }
    // Turns the outcome into one comparable string: the function's error code, or "ok" when
    // nothing was thrown. An exception of another type passes through and fails the test.
    QString codeOfCall()
    {
        try {
            waitForTask(call());
        } catch (const CallableFunctionException& e) {
            return e.code();
        }
        return QStringLiteral("ok");
    }

    // Declared before the network manager, so the manager is destroyed first and the server it
    // talks to afterwards.
    std::unique_ptr<BusinessCloud> cloud_;
    QString owner_;
    QNetworkAccessManager network_;
};

// Seeds a business with many records, a staff member, an invitation and data below the owner's
// profile, then checks that all of it goes while the worker's own profile and another owner's
// business remain.
TEST_F(DeleteAccountDataTest, AnOwnerTakesTheBusinessesAndEverythingBelowThem)
{
    QList<std::pair<QString, QJsonObject>> seed;
    // 620 records make the deletion deal with a large collection. The first and the last, c0 and
    // c619, are checked afterwards, so a deletion that handles just part of it is noticed.
    for (int i = 0; i < 620; ++i)
        seed.append({ QStringLiteral("businesses/biz-a/customers/c%1").arg(i), { { "name", s(QStringLiteral("C%1").arg(i)) } } });
    seed.append({ QStringLiteral("businesses/biz-a/customers/c1/payments/p1"), { { "amount", cloud::value::integer(5) } } });
    // A member is stored twice: under the member id, and under the worker's uid with memberId
    // pointing back. The worker's own profile holds the link in the other direction.
    seed.append({ QStringLiteral("businesses/biz-a/staff/m1"), { { "workerUid", s("worker-uid") }, { "status", s("active") } } });
    seed.append({ QStringLiteral("businesses/biz-a/staff/worker-uid"), { { "workerUid", s("worker-uid") }, { "memberId", s("m1") } } });
    seed.append({ QStringLiteral("users/worker-uid"), { { "isTeamMember", cloud::value::boolean(true) }, { "businessId", s("biz-a") },
                                                        { "memberId", s("m1") }, { "name", s("Juma") } } });
    // Lies outside the business, tied to it by fields alone, so removing everything below
    // businesses/biz-a would not reach it.
    seed.append({ QStringLiteral("pendingInvites/i1"), { { "invitedBy", s(owner_) }, { "businessId", s("biz-a") } } });
    // Here the document id itself is the owner's uid.
    seed.append({ QStringLiteral("websiteRequests/") + owner_, { { "note", s("site") } } });
    // What the account keeps below its profile: sync markers, a catalog submission's marker.
    seed.append({ QStringLiteral("users/") + owner_ + QStringLiteral("/sync_ops/op-1"), { { "createdBy", s(owner_) } } });
    // The document op-2 is not written, just one deeper below it. A deletion that lists existing
    // documents level by level would pass it by.
    seed.append({ QStringLiteral("users/") + owner_ + QStringLiteral("/sync_ops/op-2/deeper/x"), { { "n", s("x") } } });
    // Another owner's business stays as it is.
    seed.append({ QStringLiteral("businesses/biz-z"), { { "ownerUid", s("someone-else") } } });
    seed.append({ QStringLiteral("businesses/biz-z/customers/k1"), { { "name", s("Kept") } } });
    put(seed);

    EXPECT_EQ(codeOfCall(), QStringLiteral("ok"));
    for (const char* gone : { "businesses/biz-a", "businesses/biz-b", "businesses/biz-a/customers/c0",
             "businesses/biz-a/customers/c619", "businesses/biz-a/customers/c1/payments/p1", "businesses/biz-a/staff/m1",
             "pendingInvites/i1" })
        EXPECT_FALSE(doc(QLatin1String(gone)).has_value()) << gone;
    // The profile and what lies below it are checked apart, since either can be left without the
    // other.
    EXPECT_FALSE(doc(QStringLiteral("users/") + owner_).has_value());
    EXPECT_TRUE(below(QStringLiteral("users/") + owner_).empty());
    EXPECT_FALSE(doc(QStringLiteral("websiteRequests/") + owner_).has_value());
    const auto worker = doc(QStringLiteral("users/worker-uid"));
    // Has to stop the test on failure, because the next lines dereference the optional.
    ASSERT_TRUE(worker.has_value());
    // The worker loses the link to the deleted business but keeps the rest of the profile, such as
    // the name.
    EXPECT_FALSE(worker->contains(QStringLiteral("businessId")));
    EXPECT_EQ(worker->value(QStringLiteral("name")).toObject().value(QStringLiteral("stringValue")).toString(), QStringLiteral("Juma"));
    EXPECT_TRUE(doc(QStringLiteral("businesses/biz-z/customers/k1")).has_value());
    // The sign-in account went last.
    CloudAuth& auth = cloud_->clients->auth();
    // Dropping the local session first makes the sign-in below a real question to the server,
    // which must refuse the old credentials.
    waitForTask(auth.signOut());
    EXPECT_ANY_THROW(waitForTask(auth.signInWithEmailAndPassword(QStringLiteral("owner@example.com"), QStringLiteral("secret-pw-1"))));
}

// The reverse case: a worker deletes their own account and the employer's business has to survive,
// with its staff list put right.
TEST_F(DeleteAccountDataTest, AMemberLeavesTheEmployerWithItsRecords)
{
    // The fixture signed in the owner. From here on the worker is the caller whose account is
    // deleted.
    waitForTask(cloud_->clients->auth().signOut());
    const QString worker = cloud_->clients->signIn(QStringLiteral("worker@example.com"));
    // Seeded after the sign-in because the worker's uid is part of the paths. The invitation has
    // no uid at all; what links it to the worker is the phone number, equal to the one in the
    // profile.
    put({
        { QStringLiteral("businesses/biz-x"), { { "ownerUid", s("boss") }, { "staffCount", cloud::value::integer(1) } } },
        { QStringLiteral("businesses/biz-x/staff/m7"), { { "workerUid", s(worker) }, { "status", s("active") } } },
        { QStringLiteral("businesses/biz-x/staff/") + worker, { { "workerUid", s(worker) }, { "memberId", s("m7") } } },
        { QStringLiteral("businesses/biz-x/sales_invoices/s1"), { { "createdBy", s(worker) } } },
        { QStringLiteral("users/") + worker,
            { { "isTeamMember", cloud::value::boolean(true) }, { "businessId", s("biz-x") }, { "memberId", s("m7") },
                { "phone", s("+255712000111") } } },
        { QStringLiteral("pendingInvites/i9"), { { "phoneNumber", s("+255712000111") }, { "businessId", s("biz-x") } } },
    });
    EXPECT_EQ(codeOfCall(), QStringLiteral("ok"));
    EXPECT_FALSE(doc(QStringLiteral("businesses/biz-x/staff/m7")).has_value());
    EXPECT_FALSE(doc(QStringLiteral("businesses/biz-x/staff/") + worker).has_value());
    EXPECT_FALSE(doc(QStringLiteral("pendingInvites/i9")).has_value());
    EXPECT_FALSE(doc(QStringLiteral("users/") + worker).has_value());
    // A sale the worker entered belongs to the employer's books, so it stays although createdBy
    // names the deleted account.
    EXPECT_TRUE(doc(QStringLiteral("businesses/biz-x/sales_invoices/s1")).has_value());
    // Two staff documents were removed, but they describe one person, so the count goes from 1 to
    // 0. Firestore's JSON carries integers as strings, hence the comparison with "0".
    EXPECT_EQ(doc(QStringLiteral("businesses/biz-x"))->value(QStringLiteral("staffCount")).toObject().value(QStringLiteral("integerValue")).toString(),
        QStringLiteral("0"));
}

// The caller's logos and receipt photos go with the account; another user's stay.
TEST_F(DeleteAccountDataTest, TheCallersUploadedFilesGoOthersStay)
{
    // Uploads as whoever is signed in at that moment and returns the file's address. The order of
    // sign-ins below therefore decides who owns each file.
    const auto upload = [this](const char* kind) {
        const QString token = waitForTask(cloud_->clients->auth().idToken(false));
        QNetworkRequest request(QUrl(cloud_->server->baseUrl().toString() + QStringLiteral("/v1/files?kind=") + QLatin1String(kind)));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
        // Not a picture that could be decoded; the test needs some stored bytes with an owner.
        QNetworkReply* reply = network_.post(request, QByteArray("\x89PNG not really", 16));
        // The reply finishes while the event loop runs, so the test spins it, for ten seconds at
        // most.
        EXPECT_TRUE(spinUntil([reply] { return reply->isFinished(); }, 10000));
        const QString url = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("url")).toString();
        reply->deleteLater();
        EXPECT_FALSE(url.isEmpty()) << kind;
        return url;
    };
    // Asks without an Authorization header. A 404 then tells that the file is gone, whoever is
    // signed in.
    const auto status = [this](const QString& url) {
        QNetworkReply* reply = network_.get(QNetworkRequest(QUrl(url)));
        EXPECT_TRUE(spinUntil([reply] { return reply->isFinished(); }, 10000));
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return code;
    };
    // The other user uploads first, so that the owner is the one signed in when the deletion is
    // called.
    waitForTask(cloud_->clients->auth().signOut());
    cloud_->clients->signIn(QStringLiteral("other@example.com"));
    const QString others = upload("logo");
    waitForTask(cloud_->clients->auth().signOut());
    cloud_->clients->signIn(QStringLiteral("owner@example.com"));
    const QString logo = upload("logo");
    const QString receipt = upload("receipt");
    // Shows that the file can be fetched before the deletion; otherwise the 404 below would prove
    // nothing.
    ASSERT_EQ(status(logo), 200);

    EXPECT_EQ(codeOfCall(), QStringLiteral("ok"));
    EXPECT_EQ(status(logo), 404);
    EXPECT_EQ(status(receipt), 404);
    EXPECT_EQ(status(others), 200);
}

// An account without a business is deleted without error. With nobody signed in the same function
// answers "unauthenticated", the code for which the toast asks for a new sign-in.
TEST_F(DeleteAccountDataTest, NothingLeftIsSuccessAndNoCallerIsRefused)
{
    waitForTask(cloud_->clients->auth().signOut());
    cloud_->clients->signIn(QStringLiteral("empty@example.com"));
    EXPECT_EQ(codeOfCall(), QStringLiteral("ok"));
    waitForTask(cloud_->clients->auth().signOut());
    EXPECT_EQ(codeOfCall(), QStringLiteral("unauthenticated"));
}

// Puts the real screen in an overlay host over a database file, preferences and cloud that the
// test can inspect afterwards. The container borrows the database and the preferences as raw
// pointers, so both have to outlive it.
class DeleteAccountScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useAppLook();
        // The language is held statically, so an earlier test's choice would otherwise carry over.
        LocalizationService::resetForTesting();
        cloud_ = std::make_unique<BusinessCloud>(QStringLiteral("biz-a"));
        // The file lies in the cloud's directory, which is why TearDown closes the database before
        // letting the cloud go. The path is kept for reading the raw bytes.
        dbPath_ = cloud_->dir.filePath(QStringLiteral("kivora_db.sqlite"));
        db_ = std::make_unique<AppDatabase>(dbPath_);
        prefs_ = std::make_shared<MemoryPreferencesStore>();
        // Gives the wipe two keys to remove; the full run checks that both are gone.
        prefs_->setValue(QStringLiteral("app_language"), QStringLiteral("sw"));
        prefs_->setValue(QStringLiteral("onboarding_complete"), true);
        std::vector<Override> overrides = cloud_->overrides();
        overrides.push_back(appDatabaseProvider.overrideWithValue(db_.get()));
        overrides.push_back(preferencesStoreProvider.overrideWithValue(prefs_.get()));
        overrides.push_back(appFunctionsProvider.overrideWithValue(cloud_->clients->functions(network_)));
        overrides.push_back(connectivitySourceProvider.overrideWithValue(std::shared_ptr<ConnectivitySource>(connection_)));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
        // One route to start on and one that a finished deletion goes to. They have no page
        // builder because the tests read the router's location and show the screen themselves.
        std::vector<Route> routes;
        routes.push_back(Route::page(QStringLiteral("/settings"), PageKind::primary, false, nullptr));
        routes.push_back(Route::page(QStringLiteral("/welcome"), PageKind::auth, false, nullptr));
        Router::Options options;
        options.initialLocation = QStringLiteral("/settings");
        router_ = std::make_unique<Router>(std::move(routes), options);
    }
    void TearDown() override
    {
        // The screen refers to the router and the container, so the host goes first.
        host_.reset();
        router_.reset();
        container_.reset();
        // A condition that is never true turns this into a 50 ms wait in which events still run,
        // so work already queued can finish while the database is open.
        spinUntil([] { return false; }, 50);
        db_->close();
        cloud_.reset();
        // The coordinator is shared by the whole process. A test that ended halfway through a
        // deletion would leave sync paused for the next one.
        if (SyncCoordinator::instance().isPaused())
            SyncCoordinator::instance().resume();
    }
    // Shows the screen at the given size. Without a deletion the screen uses one of its own,
    // reachable through deletion(). Each call replaces the host, so a screen pointer from an
    // earlier call must not be used any more.
    DeleteAccountScreen* open(QSize size = { 420, 800 }, std::shared_ptr<AccountDeletion> deletion = {})
    {
        host_ = std::make_unique<OverlayHost>();
        auto* screen = new DeleteAccountScreen(*container_, *router_, [] {}, std::move(deletion));
        host_->setPage(screen);
        host_->resize(size);
        host_->show();
        return screen;
    }
    // Looks past hidden widgets of the same name and returns the first one visible within the
    // host, or null if there is none.
    QWidget* visible(const QString& name)
    {
        for (QWidget* w : host_->findChildren<QWidget*>(name)) {
            if (w->isVisibleTo(host_.get()))
                return w;
        }
        return nullptr;
    }
    // Waits up to five seconds for the widget, since a dialog comes up some time after the click
    // that asks for it, then clicks its middle. If it does not appear, the failure is recorded but
    // the calling test goes on.
    void tap(const QString& name)
    {
        QWidget* w = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (w = visible(name)) != nullptr; }, 5000)) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    // Waits for movement to settle, then saves a picture for people to look at. Nothing is
    // compared, so a changed look does not fail a test.
    void snapshot(const QString& name)
    {
        spinUntil([] { return false; }, 400);
        QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
        host_->grab().save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }
    // A file that is missing or cannot be opened reads as empty. That suits the write-ahead log,
    // which need not exist.
    QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<BusinessCloud> cloud_;
    QString dbPath_;
    std::unique_ptr<AppDatabase> db_;
    std::shared_ptr<MemoryPreferencesStore> prefs_;
    std::shared_ptr<TestConnection> connection_ = std::make_shared<TestConnection>();
    QNetworkAccessManager network_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<OverlayHost> host_;
};

TEST_F(DeleteAccountScreenTest, TheButtonWaitsForTheTickAndCancelChangesNothing)
{
    DeleteAccountScreen* screen = open();
    auto* button = static_cast<QPushButton*>(visible(QStringLiteral("deleteMyAccountButton")));
    EXPECT_FALSE(button->isEnabled());
    tap(QStringLiteral("understandCheckBox"));
    EXPECT_TRUE(button->isEnabled());
    snapshot(QStringLiteral("delete_account_en_420"));
    // This asks for confirmation; the deletion itself waits for the dialog's answer.
    tap(QStringLiteral("deleteMyAccountButton"));
    ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("dialogCancelButton")) != nullptr; }, 5000));
    snapshot(QStringLiteral("delete_account_dialog_en_420"));
    // A tap beside the question does not answer it.
    OverlayEntry* question = host_->topOverlay();
    ASSERT_TRUE(question);
    // The overlay covers the host, so a point near its corner falls outside the dialog.
    QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(6, 6));
    // Leaves time for a wrong close to begin before looking for it.
    spinUntil([] { return false; }, 300);
    EXPECT_FALSE(question->isClosing());
    EXPECT_NE(visible(QStringLiteral("dialogCancelButton")), nullptr);
    tap(QStringLiteral("dialogCancelButton"));
    spinUntil([] { return false; }, 300);
    EXPECT_FALSE(screen->isDeleting());
    EXPECT_TRUE(static_cast<QCheckBox*>(visible(QStringLiteral("understandCheckBox")))->isChecked());
    EXPECT_TRUE(cloud_->clients->auth().currentUser().has_value());
    // Stricter than the user still being signed in: no request went out at all.
    EXPECT_EQ(screen->deletion()->cloudCalls(), 0);
}

// The page and its question, in both languages at both widths.
TEST_F(DeleteAccountScreenTest, PicturesInBothLanguagesAtBothWidths)
{
    for (const AppLanguage language : { AppLanguage::english, AppLanguage::swahili }) {
        // Changed before open, so the page is built in this language from the start.
        waitForTask(LocalizationService::changeLanguage(language));
        const QString lang = language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
        for (const QSize size : { QSize(1280, 800), QSize(420, 800) }) {
            const QString suffix = QStringLiteral("_%1_%2").arg(lang).arg(size.width());
            SCOPED_TRACE(suffix.toStdString());
            DeleteAccountScreen* screen = open(size);
            // Its label ends long before the wide row does: tick the box itself.
            ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("understandCheckBox")) != nullptr; }, 5000));
            static_cast<QCheckBox*>(visible(QStringLiteral("understandCheckBox")))->click();
            snapshot(QStringLiteral("delete_account") + suffix);
            tap(QStringLiteral("deleteMyAccountButton"));
            ASSERT_TRUE(spinUntil([this] { return visible(QStringLiteral("dialogCancelButton")) != nullptr; }, 5000));
            snapshot(QStringLiteral("delete_account_dialog") + suffix);
            tap(QStringLiteral("dialogCancelButton"));
            // The next open destroys this screen, so the cancelled question has to be finished
            // with first.
            ASSERT_TRUE(spinUntil([screen] { return !screen->isDeleting(); }, 5000));
        }
    }
    EXPECT_EQ(cloud_->clients->auth().currentUser().has_value(), true);
}

TEST_F(DeleteAccountScreenTest, AfterTheCloudTheDeviceKeepsNothing)
{
    // A name found nowhere else, so that a search through raw bytes cannot match by chance.
    const QString unique = QStringLiteral("Zawadi-Unique-7Q3X");
    waitForTask(db_->run([unique](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO customers (id, business_id, name, phone, created_at, updated_at) VALUES "
                                 "('c1', 'biz-a', ?, '0712', 1, 1)"),
            { unique });
        return 0;
    }));
    // Taken now, because after the deletion no user is left to ask for one.
    const QString token = waitForTask(cloud_->clients->auth().idToken(false));
    DeleteAccountScreen* screen = open();
    tap(QStringLiteral("understandCheckBox"));
    tap(QStringLiteral("deleteMyAccountButton"));
    tap(QStringLiteral("dialogConfirmButton"));
    // Arriving at the welcome page marks the end of the run. The long limit covers the cloud call
    // and all the local steps.
    ASSERT_TRUE(spinUntil([this] { return router_->location() == QStringLiteral("/welcome"); }, 30000));
    (void)screen;
    EXPECT_FALSE(cloud_->clients->auth().currentUser().has_value());
    EXPECT_FALSE(prefs_->contains(QStringLiteral("app_language")));
    EXPECT_FALSE(prefs_->contains(QStringLiteral("onboarding_complete")));
    EXPECT_FALSE(SyncCoordinator::instance().isPaused());
    // A query would not be enough: SQLite can leave deleted rows as old bytes in free pages and in
    // the write-ahead log. Both files are therefore searched for the name.
    EXPECT_FALSE(fileBytes(dbPath_).contains(unique.toUtf8()));
    EXPECT_FALSE(fileBytes(dbPath_ + QStringLiteral("-wal")).contains(unique.toUtf8()));
    // A token kept from before the deletion writes nothing any more.
    QNetworkRequest request(QUrl(cloud_->server->baseUrl().toString()
        + QStringLiteral("/v1/projects/kivora-local/databases/(default)/documents/users/") + cloud_->uid));
    // Sent by hand with the old token, since the client itself is signed out by now.
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // In Firestore a PATCH creates a missing document, so if it were accepted the deleted profile
    // would come back.
    QNetworkReply* reply = network_.sendCustomRequest(request, "PATCH", R"({"fields":{"name":{"stringValue":"back"}}})");
    ASSERT_TRUE(spinUntil([reply] { return reply->isFinished(); }, 10000));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Either answer will do: the token may no longer be accepted at all, or the write may be
    // refused.
    EXPECT_TRUE(status == 401 || status == 403) << status;
    reply->deleteLater();
}

// One step on the device fails once: the screen names it instead of reporting success, and
// pressing again finishes from there, leaving nothing of the account in the cloud.
TEST_F(DeleteAccountScreenTest, AFailedStepIsNamedAndPressingAgainFinishes)
{
    const QString user = QStringLiteral("users/") + cloud_->uid;
    // Puts a document below the profile, so that the final check for leftovers has something it
    // could find.
    cloud_->server->withAdmin([&](cloud::CloudAdmin& admin) {
        ASSERT_TRUE(admin.commit(QJsonArray { QJsonObject { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), admin.documentName(user + QStringLiteral("/sync_ops/op-1")) },
                { QStringLiteral("fields"), QJsonObject { { QStringLiteral("createdBy"), cloud::value::string(cloud_->uid) } } } } } } }));
    });
    // The program's own steps, of which one is replaced. The rest of the run is real, including
    // the cloud call.
    AccountDeletion::Steps steps = AccountDeletion::defaultSteps(*container_);
    // Shared, because the lambda is moved away into the deletion. The first run finds 1, throws
    // and leaves 0; the second finds 0 and succeeds.
    auto failures = std::make_shared<int>(1);
    steps.disableAppLock = [failures]() -> QCoro::Task<void> {
        // The code matters: "failed" stops the run, while "unavailable" would count as having no
        // credential store and be passed over.
        if ((*failures)-- > 0)
            throw PlatformException(ChannelError { QStringLiteral("failed"), QStringLiteral("x"), QCborValue() });
        co_return;
    };
    open({ 420, 800 }, std::make_shared<AccountDeletion>(std::move(steps)));
    tap(QStringLiteral("understandCheckBox"));
    tap(QStringLiteral("deleteMyAccountButton"));
    tap(QStringLiteral("dialogConfirmButton"));
    // Searches every widget of the application, so it does not matter where the message is shown,
    // and accepts it in either language.
    const auto named = [] {
        for (QWidget* w : QApplication::allWidgets()) {
            const auto* label = qobject_cast<QLabel*>(w);
            if (label && label->isVisible()
                && (label->text().contains(QStringLiteral("the app lock could not be reset"))
                    || label->text().contains(QStringLiteral("kufuli la programu halikuweza"))))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(spinUntil(named, 30000));
    snapshot(QStringLiteral("delete_account_step_failed_420"));
    // A half-finished deletion must not leave the page, or the button for finishing it would be
    // lost.
    EXPECT_EQ(router_->location(), QStringLiteral("/settings"));

    // The tick is still set, so the button can be pressed at once. The same deletion object goes
    // on from the app lock.
    tap(QStringLiteral("deleteMyAccountButton"));
    tap(QStringLiteral("dialogConfirmButton"));
    ASSERT_TRUE(spinUntil([this] { return router_->location() == QStringLiteral("/welcome"); }, 30000));
    std::vector<QString> left;
    std::optional<QJsonObject> profile;
    // Read with admin access because the account that could have read these documents no longer
    // exists.
    cloud_->server->withAdmin([&](cloud::CloudAdmin& admin) {
        left = admin.descendants(user);
        profile = admin.getDocument(user);
    });
    // Prints the first leftover path on failure, which tells what the deletion missed.
    EXPECT_TRUE(left.empty()) << (left.empty() ? std::string() : left.front().toStdString());
    EXPECT_FALSE(profile.has_value());
}

} // namespace
} // namespace kivora::test
