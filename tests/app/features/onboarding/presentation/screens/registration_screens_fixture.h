/*
 * Sets up what a registration screen needs and gathers what it does. SetUp puts the test's
 * preferences, connection and clock in place of the shared ones, start() passes the connection and
 * service to a new container, and show() builds a screen on that container inside an overlay host.
 * start() therefore has to come before show(), notifier() and state(), which all use the
 * container. Tests then drive the widgets and read the result from the state, the visible texts,
 * the collected paths and notices, and what the service recorded. TearDown undoes the shared
 * settings, so one test does not reach into the next.
 */
#pragma once

// The registration screens over the real onboarding notifier and a service the test answers.
#include "core/data/memory_preferences_store.h"
#include "core/providers/client_providers.h"
#include "core/services/callable_function_exception.h"
#include "core/services/motion_service.h"
#include "core/services/online_guard.h"
#include "core/state/provider_container.h"
#include "features/onboarding/presentation/screens/business_details_screen.h"
#include "features/onboarding/presentation/screens/business_details_views.h"
#include "features/onboarding/presentation/screens/business_location_section.h"
#include "features/onboarding/presentation/screens/new_user_info_screen.h"
#include "features/onboarding/presentation/screens/security_setup_screen.h"
#include "features/onboarding/presentation/screens/team_member_setup_screen.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/presentation/widgets/otp_verify_body.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "screen_driver.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/sign_in/onboarding_timer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>

namespace kivora::test {

// Wraps a value as a task that never suspends, so an awaiting caller gets it without a turn of the
// event loop. The value is taken by copy and lives in the coroutine's own frame.
template <class T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

// The same for a task without a result.
inline QCoro::Task<> done()
{
    co_return;
}

// The device's connection as the test sets it; a check can be held open.
class TestConnectivity final : public ConnectivitySource {
public:
    bool online = true;
    // Read when a check begins, so it must be set before the action that starts the check.
    bool hold = false;
    int checks = 0;
    // Has room for one suspended check; a test holds one at a time and lets it go with release().
    std::coroutine_handle<> waiter;

    QCoro::Task<QStringList> checkConnectivity() override
    {
        // Counted before any suspension, so a test can count a check that is still being held.
        ++checks;
        if (hold) {
            // Suspends unconditionally and leaves the handle in waiter, which keeps the caller in
            // the middle of its check until release().
            struct Awaiter {
                TestConnectivity* c;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> h) noexcept { c->waiter = h; }
                void await_resume() const noexcept { }
            };
            co_await Awaiter { this };
        }
        // Reads the connection after the wait, so a change made while the check is held decides
        // its answer.
        co_return online ? QStringList { QStringLiteral("wifi") }
                         : QStringList { QStringLiteral("none") };
    }
    // Changes the connection and tells the subscribers.
    void set(bool isOnline)
    {
        // Stored before the listener is told, so a check started from inside the listener already
        // sees the new connection.
        online = isOnline;
        if (listener)
            listener(online ? QStringList { QStringLiteral("wifi") }
                            : QStringList { QStringLiteral("none") });
    }
    std::unique_ptr<ConnectivitySubscription> subscribe(Listener l) override
    {
        // Keeps one listener: a later subscription replaces the earlier one, and set() then tells
        // just the latest.
        listener = std::move(l);
        return std::make_unique<ConnectivitySubscription>();
    }
    Listener listener;
    void release()
    {
        // Hold is lifted and waiter emptied before the resume, because the resumed code runs right
        // here and may start another check. With hold still set that check would be suspended too.
        // With nothing waiting the call only lifts the hold.
        hold = false;
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

// The service behind the notifier: answers set by each test, calls recorded.
class TestService final : public OnboardingService {
public:
    // The base gets no object as its first argument; the overrides below answer by themselves and
    // do not call the base.
    TestService()
        : OnboardingService(
            nullptr, []() -> PreferencesStore& { return PreferencesStore::instance(); },
            AuditLogService(CloudDocuments()))
    {
    }

    // A number is new unless a test sets another answer; it has to be set before the lookup runs.
    UserLookupResult lookup = NewUser {};
    // The failures of the next registrations, in turn; none left means success.
    QList<std::exception_ptr> registrationFailures;
    int sends = 0;
    // Counts attempts, failed ones included; registered is filled only by an attempt that
    // succeeds.
    int registrations = 0;
    std::optional<OnboardingState> registered;
    std::optional<OnboardingRepository::TeamMemberSetup> memberSetup;
    std::optional<OnboardingState> savedDraft;

    QCoro::Task<UserLookupResult> lookupPhone(QString) override { return ready(lookup); }
    QCoro::Task<OnboardingRepository::OtpRequest> sendOtp(QString) override
    {
        ++sends;
        return ready(OnboardingRepository::OtpRequest { false, QStringLiteral("pin-1") });
    }
    QCoro::Task<bool> verifyOtp(QString code, QString, QString) override
    {
        // This one code is right and any other is wrong; the remaining arguments play no part.
        return ready(code == QStringLiteral("123456"));
    }
    QCoro::Task<QString> saveAndCompleteNewUser(OnboardingState state) override
    {
        ++registrations;
        if (!registrationFailures.isEmpty()) {
            // Thrown inside the coroutine, so the failure reaches the caller when it awaits the
            // task. Taking the entry off the list lets one queued failure break one attempt and
            // the next go through.
            std::rethrow_exception(registrationFailures.takeFirst());
        }
        registered = state;
        co_return QStringLiteral("biz-1");
    }
    QCoro::Task<> setupTeamMemberPin(OnboardingRepository::TeamMemberSetup setup) override
    {
        memberSetup = setup;
        return done();
    }
    QCoro::Task<> saveDraft(OnboardingState state) override
    {
        savedDraft = state;
        return done();
    }
    QCoro::Task<> clearDraft() override { return done(); }
};

// Each test gets new fakes from SetUp but no container or screen; those wait until the test has
// chosen its draft.
class RegistrationScreensTest : public ::testing::Test, public ScreenDriver {
protected:
    static void SetUpTestSuite()
    {
        AppFonts::ensureLoaded();
        AppTheme::applyToApplication(*qApp);
    }
    void SetUp() override
    {
        // These two settings are shared by the whole process. With the manual clock, time passes
        // for OnboardingTimer only when a test calls advance().
        MotionService::reducedMotionNotifier().setValue(true);
        OnboardingTimer::useManualClock(true);
        prefs = std::make_shared<MemoryPreferencesStore>();
        PreferencesStore::setInstance(prefs);
        connectivity = std::make_shared<TestConnectivity>();
        // The lambda holds its own share of the connection and hands out that same object, so a
        // change made by the test reaches whoever asks for a source.
        OnlineGuard::setConnectivitySourceFactory([c = connectivity] { return c; });
        OnlineGuard::setNoticePresenter([this](QObject*, const QString& text) { toasts << text; });
        service = std::make_shared<TestService>();
    }
    void TearDown() override
    {
        // The host goes first, because the screen inside it was built with a reference to the
        // container.
        host.reset();
        container.reset();
        // The presenter holds a pointer to this fixture and must be gone before the fixture is.
        OnlineGuard::setNoticePresenter({});
        OnlineGuard::setConnectivitySourceFactory({});
        OnboardingTimer::useManualClock(false);
        MotionService::resetForTesting();
    }

    // A container whose flow resumes from `draft`, or starts at phone entry without one.
    void start(std::optional<OnboardingDraft> draft = std::nullopt)
    {
        // The casts give the providers the interface types they are declared with. Phone entry is
        // true exactly when there is no draft, so the two starting values cannot contradict each
        // other.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            connectivitySourceProvider.overrideWithValue(
                std::static_pointer_cast<ConnectivitySource>(connectivity)),
            onboardingServiceProvider.overrideWithValue(
                std::static_pointer_cast<OnboardingService>(service)),
            onboardingPhoneEntryBootstrapProvider.overrideWithValue(!draft.has_value()),
            onboardingDraftBootstrapProvider.overrideWithValue(draft),
        });
    }
    OnboardingNotifier& notifier() { return *container->read(onboardingNotifierProvider); }
    const OnboardingState& state() { return notifier().state(); }

    // Puts a new screen over the current container. A second call in the same test therefore shows
    // how a screen refills itself from the stored state. The screen's navigation goes no further
    // than the list of paths, so the screen stays in place after leaving.
    template <class S> S& show(QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        auto* screen = new S(*container, [this](const QString& path) { went << path; });
        host->setPage(screen);
        host->resize(size);
        host->show();
        settle();
        return *screen;
    }

    // Every visible text of the host's labels, joined.
    QString texts() const
    {
        QStringList out;
        for (QLabel* l : host->findChildren<QLabel*>()) {
            // Asks about visibility up to the host, so a label inside a hidden parent is left out
            // as well. The bar between texts keeps a search from matching across two labels.
            if (l->isVisibleTo(host.get()) && !l->text().isEmpty())
                out << l->text();
        }
        return out.join(u'|');
    }

    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<TestConnectivity> connectivity;
    std::shared_ptr<TestService> service;
    std::unique_ptr<ProviderContainer> container;
    // Grows through the whole test, across start() and show(); a test that needs a fresh list
    // clears it.
    QStringList went;
    QStringList toasts;
};

inline OnboardingDraft draftAt(OnboardingStep step)
{
    OnboardingDraft d;
    d.phone = QStringLiteral("+255712345678");
    d.firstName = QStringLiteral("Asha");
    d.lastName = QStringLiteral("Mushi");
    d.email = QStringLiteral("asha@duka.tz");
    d.step = step;
    // Only the PIN step comes with the business filled in. A draft at the business details has an
    // empty form, which is what lets that form be refused.
    if (step == OnboardingStep::pinSetup) {
        d.businessName = QStringLiteral("Duka la Asha");
        d.businessType = QStringLiteral("retail");
    }
    return d;
}

// An invited cashier at the team set-up.
inline void invite(TestService& service, OnboardingNotifier& n, TeamMemberPending member)
{
    // The answer must be in place before the lookup below asks for it.
    service.lookup = member;
    n.setPhone(QStringLiteral("+255700000001"));
    // Keeps the task while the loop below runs events; this is a plain function and cannot await
    // it.
    auto run = n.lookupPhone();
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
    }
}

inline TeamMemberPending cashierInvite()
{
    return { QStringLiteral("m1"), QStringLiteral("Juma Ali"), QStringLiteral("cashier"),
        QStringLiteral("Duka Bora"), QStringLiteral("owner-1"), QStringLiteral("b1"),
        QStringLiteral("inv-1"), QStringLiteral("juma@old.tz") };
}

} // namespace kivora::test
