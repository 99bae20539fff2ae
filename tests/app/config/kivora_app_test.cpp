// The root view: what it shows over what, the routed view kept alive under the lock and the
// update notice, the first unlock, the window's life, and the start values.

#include "config/kivora_app.h"
#include "config/start_values.h"
#include "core/data/memory_preferences_store.h"
#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/services/version_gate_service.h"
#include "shared/routing/page_payload.h"
#include "shared/routing/router_view.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Stands in for a real page: it holds typed text, which a rebuilt page would lose, and a
// translated placeholder, which must change with the language.
class LanguageAwareField : public QLineEdit {
public:
    LanguageAwareField()
    {
        setObjectName(QStringLiteral("amountLineEdit"));
        applyTexts();
    }
    void applyTexts()
    {
        setPlaceholderText(LocalizationService::tr(QStringLiteral("Amount"), QStringLiteral("Kiasi")));
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // The base class handles the change first; the texts are then read again in the new
        // language.
        QLineEdit::changeEvent(event);
        if (event->type() == QEvent::LanguageChange) {
            applyTexts();
        }
    }
};

std::vector<Route> table()
{
    std::vector<Route> routes;
    routes.push_back(Route::page(QStringLiteral("/sale"), PageKind::auth, false,
        pageBuilder([](const RouterState&, Router&) -> QWidget* { return new LanguageAwareField; })));
    // Has no builder because the tests check only that the location becomes "/", not what is shown
    // there.
    routes.push_back(Route::page(QStringLiteral("/"), PageKind::primary, false, nullptr));
    return routes;
}

// Gives each test a router at "/sale" and a KivoraApp in a real window. The tests drive it through
// locked_, signedIn_ and the version gate, and read the results from the location, the shown layer
// and the two counters.
class RootFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both services hold process-wide state, so they are reset before and after each test to
        // keep one test from affecting the next.
        VersionGateService::resetForTesting();
        LocalizationService::resetForTesting();
        Router::Options options;
        options.initialLocation = QStringLiteral("/sale");
        router_ = std::make_unique<Router>(table(), options);
    }
    void TearDown() override
    {
        // The app holds a pointer to locked_, which is declared after window_ and so would be
        // destroyed before it. Resetting the window here ends the app while locked_ and the router
        // still exist.
        window_.reset();
        VersionGateService::resetForTesting();
        LocalizationService::resetForTesting();
    }

    KivoraApp& makeApp(bool startLocked)
    {
        // Set before the app is constructed, because the app records whether it started locked.
        locked_.setValue(startLocked);
        KivoraApp::Services services;
        services.router = router_.get();
        services.locked = &locked_;
        // Writes to the notifier the app also observes, so a lock requested by the app comes back
        // to it as a change.
        services.lockApp = [this] { locked_.setValue(true); };
        services.isSignedIn = [this] { return signedIn_; };
        services.checkVersion = [this] { ++versionChecks_; };
        services.syncNow = [this] { ++syncs_; };
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* app = new KivoraApp(std::move(services));
        // The layout makes window_ the parent and owner of the app; app_ merely tracks it.
        layout->addWidget(app);
        app_ = app;
        window_->resize(420, 800);
        window_->show();
        return *app_;
    }

    // Drives the update notice through the service's own notifier: true sets a hard block, false
    // sets the tier back to ok.
    void block(bool on)
    {
        VersionGateStatus status;
        status.tier = on ? VersionGateTier::hardBlock : VersionGateTier::ok;
        VersionGateService::statusNotifier().setValue(status);
    }

    // Searches below the app, so makeApp must have run; null means the page is not in the widget
    // tree.
    QLineEdit* field() const { return app_->findChild<QLineEdit*>(QStringLiteral("amountLineEdit")); }

    std::unique_ptr<Router> router_;
    std::unique_ptr<QWidget> window_;
    QPointer<KivoraApp> app_;
    ValueNotifier<bool> locked_ { false };
    bool signedIn_ = true;
    int versionChecks_ = 0;
    int syncs_ = 0;
};

} // namespace

TEST_F(RootFixture, UpdateNoticeOverLockOverTheRoutedViewWhichKeepsItsWork)
{
    KivoraApp& app = makeApp(false);
    ASSERT_NE(field(), nullptr);
    field()->setText(QStringLiteral("12,500"));
    EXPECT_EQ(app.shown(), KivoraApp::Shown::routed);

    locked_.setValue(true);
    EXPECT_EQ(app.shown(), KivoraApp::Shown::locked);
    // Raised while the lock is still on, so the notice has to win over it; lifting the notice must
    // then reveal the lock, not the page.
    block(true);
    EXPECT_EQ(app.shown(), KivoraApp::Shown::updateRequired);
    block(false);
    EXPECT_EQ(app.shown(), KivoraApp::Shown::locked);
    locked_.setValue(false);
    EXPECT_EQ(app.shown(), KivoraApp::Shown::routed);

    // The same page, as it was left.
    ASSERT_NE(field(), nullptr);
    // A rebuilt page would have an empty field, so the kept text shows that the widget survived
    // both covers.
    EXPECT_EQ(field()->text(), QStringLiteral("12,500"));
    EXPECT_TRUE(field()->isVisible());
    EXPECT_EQ(router_->location(), QStringLiteral("/sale"));
}

TEST_F(RootFixture, FirstUnlockAfterALockedStartGoesToTheDashboardOnce)
{
    KivoraApp& app = makeApp(true);
    EXPECT_TRUE(app.startedLocked());
    EXPECT_EQ(app.shown(), KivoraApp::Shown::locked);
    locked_.setValue(false);
    // Checked straight after the unlock, before any events are processed, so the move must be
    // deferred.
    EXPECT_EQ(router_->location(), QStringLiteral("/sale")) << "two frames later, not at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return router_->location() == QStringLiteral("/"); }, 2000));

    // Goes back to "/sale" so that a second jump to "/" would be noticed.
    router_->go(QStringLiteral("/sale"));
    locked_.setValue(true);
    locked_.setValue(false);
    // Gives a wrongly scheduled move time to happen before the location is checked.
    QTest::qWait(30);
    EXPECT_EQ(router_->location(), QStringLiteral("/sale")) << "only the first unlock";
}

TEST_F(RootFixture, UnlockAfterAnUnlockedStartStaysWhereTheUserWas)
{
    makeApp(false);
    // The same lock and unlock as above, but after an unlocked start, so the first unlock must not
    // navigate.
    locked_.setValue(true);
    locked_.setValue(false);
    QTest::qWait(30);
    EXPECT_EQ(router_->location(), QStringLiteral("/sale"));
}

TEST_F(RootFixture, FirstUnlockWithNobodySignedInStays)
{
    // The app asks through a callback, so the value counts when it is read; here it is false from
    // the start.
    signedIn_ = false;
    makeApp(true);
    locked_.setValue(false);
    QTest::qWait(30);
    EXPECT_EQ(router_->location(), QStringLiteral("/sale"));
}

TEST_F(RootFixture, MinimisingLocksAndRestoringChecksTheVersionAndSyncs)
{
    KivoraApp& app = makeApp(false);
    window_->showMinimized();
    QTest::qWait(10);
    // Nothing in this test writes to locked_ after the start, so the value can come only from the
    // app calling lockApp.
    EXPECT_TRUE(locked_.value());
    window_->showNormal();
    QTest::qWait(10);
    EXPECT_EQ(versionChecks_, 1);
    EXPECT_EQ(syncs_, 1);
    signedIn_ = false;
    // Called directly to repeat the resume without another minimise: version checks go from 1 to
    // 2, while syncs stay at 1.
    app.applicationResumed();
    EXPECT_EQ(versionChecks_, 2);
    EXPECT_EQ(syncs_, 1) << "no sync without a user";
}

TEST_F(RootFixture, LanguageSwitchKeepsThePageAndReappliesItsTexts)
{
    KivoraApp& app = makeApp(false);
    field()->setText(QStringLiteral("300"));
    QLineEdit* before = field();
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    // Comparing pointers shows that the page was kept, not replaced by an equal one.
    EXPECT_EQ(field(), before);
    EXPECT_EQ(field()->text(), QStringLiteral("300"));
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Kiasi"));
    EXPECT_EQ(app.routedView()->locale().language(), QLocale::Swahili);
    EXPECT_NE(QLocale().language(), QLocale::Swahili) << "the process default stays";
    locked_.setValue(true);
    // The lock's page keeps US English even though the routed view has switched to Swahili.
    EXPECT_EQ(app.findChild<QWidget*>(QStringLiteral("placeholderPage"))->locale(),
        QLocale(QLocale::English, QLocale::UnitedStates));
}

// One row of inputs followed by expected results. An empty complete means the preference was never
// written, which differs from a stored false.
struct StartCase {
    const char* name;
    std::optional<bool> complete;
    bool signedIn;
    bool bootstrap;
    bool phoneEntry;
    bool draftRead;
};

TEST(StartValues, FromThePreferenceAndTheSignedInUser)
{
    // The draft is read unless onboarding is stored as complete. Once it is, the signed-in flag
    // picks the result: completeSignedIn expects the onboarding bootstrap, completeSignedOut the
    // phone entry.
    const std::vector<StartCase> cases {
        { "fresh", std::nullopt, false, false, false, true },
        { "freshSignedIn", std::nullopt, true, false, false, true },
        { "incomplete", false, false, false, false, true },
        { "completeSignedIn", true, true, true, false, false },
        { "completeSignedOut", true, false, false, true, false },
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferencesStore prefs;
        // Tests whether a value is present, not what it is, so the "incomplete" row does store
        // false.
        if (c.complete) {
            prefs.setBool(StartValues::onboardingCompleteKey, *c.complete);
        }
        bool read = false;
        const StartValues values = StartValues::compute(prefs, c.signedIn, [&] {
            // Records that compute asked for the draft; the empty result is why no row expects
            // one.
            read = true;
            return std::optional<OnboardingDraft>();
        });
        EXPECT_EQ(values.onboardingBootstrap, c.bootstrap);
        EXPECT_EQ(values.phoneEntryBootstrap, c.phoneEntry);
        EXPECT_EQ(read, c.draftRead);
        EXPECT_FALSE(values.draft.has_value());
    }
}
