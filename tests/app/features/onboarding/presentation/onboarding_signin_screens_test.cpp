// Phone entry, PIN sign-in with its forgot-PIN sheet, the success screen and both PIN resets,
// over the real onboarding notifier and a service the test answers; the alternate sign-in over
// the real attempt throttle on a test clock. Pictures of every state.
#include "screen_test_support.h"

#include "core/data/memory_preferences_store.h"
#include "core/platform/cloud_exception.h"
#include "core/services/motion_service.h"
#include "core/services/online_guard.h"
#include "core/session/session_providers.h"
#include "features/auth/domain/pin_auth_password.h"
#include "features/auth/domain/reset_link.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/onboarding/presentation/screens/onboarding_success_screen.h"
#include "features/onboarding/presentation/screens/phone_entry_screen.h"
#include "features/onboarding/presentation/screens/pin_login_screen.h"
#include "features/onboarding/presentation/screens/pin_reset_code_screen.h"
#include "features/onboarding/presentation/screens/pin_reset_screen.h"
#include "features/onboarding/presentation/widgets/country_picker_sheet.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "phone/phone_number_utils.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_timer.h"
#include "shared/widgets/toast/app_notification.h"

#include <QLineEdit>
#include <QListView>
#include <QUrlQuery>
#include <QPushButton>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <tuple>

using namespace kivora;
using namespace kivora::testing;
using namespace std::chrono_literals;

namespace {

// Gives back a task that has finished by the time the caller awaits it: the coroutine has no
// suspension point of its own. Overrides that are plain functions return ready(...) and so need no
// co_return themselves. The value is taken by value, so it lives in the coroutine's frame and not
// in the caller's.
template <class T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

// The void counterpart of ready(), for calls whose outcome no test looks at.
QCoro::Task<> done()
{
    co_return;
}

// Answers the connectivity question from one flag, read afresh on each call, so a test can go
// offline and come back in the middle of a screen's life. Offline is a list holding "none", not an
// empty list.
class TestConnectivity final : public ConnectivitySource {
public:
    bool online = true;
    QCoro::Task<QStringList> checkConnectivity() override
    {
        co_return online ? QStringList { QStringLiteral("wifi") } : QStringList { QStringLiteral("none") };
    }
};

// Stands in for the backend beneath the real notifier. Each override notes what it was asked and
// then answers from a public field, so a test sets the field first, drives the screen, and reads
// the notes afterwards. The answers stay as set until the test changes them, except resetRequests,
// which is used up.
class TestService final : public OnboardingService {
public:
    TestService()
        : OnboardingService(
            nullptr, []() -> PreferencesStore& { return PreferencesStore::instance(); },
            AuditLogService(CloudDocuments()))
    {
    }

    UserLookupResult lookup = NewUser {};
    // When set, this wins over lookup: the call is still noted in lookedUp and then rethrows it.
    // Nothing here clears it, so each later look-up fails too until the test sets it to null.
    std::exception_ptr lookupError;
    QStringList lookedUp;
    int sends = 0;
    QStringList pinsTried;
    QString rightPin = QStringLiteral("2580");
    // A queue: each request for a reset code takes the first entry. Once it is empty the answer is
    // failed, so a test that expects success must queue exactly as many answers as it sends
    // requests.
    QList<PinResetCodeRequestResult> resetRequests;
    PinResetCodeConfirmResult resetConfirm { PinResetCodeConfirmStatus::ok, std::nullopt };
    QStringList resetCodes;
    // The default is a good token with a phone and a masked e-mail, so a reset-link screen opens
    // on its form unless the test puts a problem here.
    PinResetTokenInfo token { true, std::nullopt, QStringLiteral("+255712345678"), QStringLiteral("a***@duka.tz") };
    QStringList tokensChecked;
    PinResetConfirmResult linkConfirm = PinResetConfirmResult::ok;
    QStringList linkConfirms;

    // A look-up that never answers until the test opens it.
    bool hangLookup = false;
    // The suspended look-up, kept so that the test can resume it. There is room for one: a second
    // hanging look-up would overwrite the first handle. Take it out with std::exchange before
    // resuming, since resuming the same suspension twice is undefined.
    std::coroutine_handle<> hanging;
    QCoro::Task<UserLookupResult> lookupPhone(QString phone) override
    {
        // Noted before the hold and before the error, so lookedUp counts look-ups that were
        // started, not those that were answered.
        lookedUp << phone;
        if (hangLookup) {
            struct Hold {
                TestService* s;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> h) noexcept { s->hanging = h; }
                void await_resume() const noexcept { }
            };
            // The first pass stops here and control goes back to the caller with the task
            // unfinished. After the resume the code below runs with the fields as they are then,
            // so a test can choose the late answer just before it resumes.
            co_await Hold { this };
        }
        if (lookupError)
            std::rethrow_exception(lookupError);
        co_return UserLookupResult(lookup); // a copy: a member named in co_return is moved from
    }
    QCoro::Task<OnboardingRepository::OtpRequest> sendOtp(QString) override
    {
        ++sends;
        return ready(OnboardingRepository::OtpRequest { false, QStringLiteral("pin-1") });
    }
    // One code is right for the whole suite, 123456, whatever the other arguments are. A sign-in
    // test types it to pass the code view.
    QCoro::Task<bool> verifyOtp(QString code, QString, QString) override
    {
        return ready(code == QStringLiteral("123456"));
    }
    // The PIN is noted before it is judged, so pinsTried also holds the refused ones. The throw
    // happens inside a coroutine, so it is stored in the task and reaches the caller at the await,
    // as a failure from a real remote call would.
    QCoro::Task<> loginWithPin(QString, QString, QString, QString pin, QString, bool) override
    {
        pinsTried << pin;
        if (pin != rightPin)
            throw CloudException(QStringLiteral("wrong-password"), QStringLiteral("refused"));
        co_return;
    }
    QCoro::Task<PinResetCodeRequestResult> requestPinResetCode(QString, QString) override
    {
        if (resetRequests.isEmpty())
            co_return PinResetCodeRequestResult { PinResetCodeRequestStatus::failed, std::nullopt, std::nullopt };
        co_return resetRequests.takeFirst();
    }
    QCoro::Task<PinResetCodeConfirmResult> confirmPinResetCode(QString code, QString pin, QString) override
    {
        // Code and PIN are joined as "code/pin", for example "654321/1357", so one comparison
        // proves both values and the number of calls.
        resetCodes << code + u'/' + pin;
        co_return PinResetCodeConfirmResult(resetConfirm);
    }
    QCoro::Task<PinResetTokenInfo> validatePinResetToken(QString value) override
    {
        tokensChecked << value;
        co_return PinResetTokenInfo(token);
    }
    QCoro::Task<PinResetConfirmResult> confirmPinReset(QString pin, QString phone, QString value) override
    {
        // Joined as "pin/phone/token", which shows that the phone sent along is the one the token
        // check gave back and not something the user typed.
        linkConfirms << pin + u'/' + phone + u'/' + value;
        co_return linkConfirm;
    }
    // Drafts are dropped: the task is finished at once and nothing is written, so no state passes
    // from one container to the next by way of a saved draft.
    QCoro::Task<> saveDraft(OnboardingState) override { return done(); }
    QCoro::Task<> clearDraft() override { return done(); }
};

// The notifier's time limits, fired by the test.
class ManualCallTimer final : public CallTimer {
public:
    void start(std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) override
    {
        pending.push_back({ delay, QPointer<QObject>(context), std::move(fire) });
    }
    void fireAll()
    {
        // The list is emptied before the callbacks run. A callback that starts a new timer then
        // adds to a fresh list and does not disturb the loop, and that new timer waits for the
        // next fireAll(). The delays play no part in what is fired: all that is pending is due.
        const auto due = std::exchange(pending, {});
        // The QPointer turns null when its object is destroyed, so a callback whose context has
        // gone is skipped and does not touch a dead object.
        for (const auto& [delay, context, fire] : due)
            if (context)
                fire();
    }
    // Public so that a test can read the delay of a waiting limit. Entries stay here even when the
    // call they guard has finished in time, as start() offers no way to cancel.
    std::vector<std::tuple<std::chrono::milliseconds, QPointer<QObject>, std::function<void()>>> pending;
};

// The permissions' loading state, as the test sets it.
const StateProvider<bool> testPermissionsLoaded(QStringLiteral("testPermissionsLoaded"), [](Ref) { return true; });

// Builds the look-up answer for an owner with an account. Only "two or more" matters in the count:
// returningOwner(1, ...) leaves the businesses list as it was created and gives the business
// through the single fields, while 2 or more fills in exactly b1 and b2. With verified false, PIN
// sign-in opens on its code view first.
ReturningUser returningOwner(int businesses, bool verified)
{
    ReturningUser u;
    u.userId = QStringLiteral("u1");
    u.name = QStringLiteral("Amina Juma");
    u.firstName = QStringLiteral("Amina");
    u.lastName = QStringLiteral("Juma");
    u.role = QStringLiteral("owner");
    u.businessName = QStringLiteral("Duka la Amina");
    u.businessType = QStringLiteral("Retail");
    u.businessId = QStringLiteral("b1");
    u.phoneVerified = verified;
    if (businesses >= 2) {
        u.businesses = { BusinessSummary { QStringLiteral("b1"), QStringLiteral("Duka la Amina"), QStringLiteral("Retail"), std::nullopt },
            BusinessSummary { QStringLiteral("b2"), QStringLiteral("Amina Pharmacy"), QStringLiteral("Pharmacy"), std::nullopt } };
    }
    return u;
}

// Sets up real screens and a real notifier over test doubles. Each test gets its own doubles and
// container, but several seams are static and shared by the process, so what SetUp installs there
// TearDown has to take out again. Navigation is recorded and not carried out: a screen stays on
// show after it has asked to go elsewhere, which lets a test press the same button again.
class SignInScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareScreens();
        LocalizationService::resetForTesting();
        MotionService::reducedMotionNotifier().setValue(true);
        // From here on the onboarding countdowns move only when a test calls
        // OnboardingTimer::advance, so "60s" cannot turn into "59s" while a picture is taken.
        OnboardingTimer::useManualClock(true);
        prefs = std::make_shared<MemoryPreferencesStore>();
        // Put in place before the service and container are made, because the service's accessor
        // hands out whatever PreferencesStore::instance() is at that moment.
        PreferencesStore::setInstance(prefs);
        connectivity = std::make_shared<TestConnectivity>();
        // The lambda holds its own shared pointer, so the source lives as long as the factory
        // does, and the guard sees the same flag that the test flips through connectivity->online.
        OnlineGuard::setConnectivitySourceFactory([c = connectivity] { return c; });
        // Captures the fixture, which is why TearDown must clear the presenter: a notice in a
        // later test would otherwise be added to the list of a destroyed fixture.
        OnlineGuard::setNoticePresenter([this](QObject*, const QString& text) { notices << text; });
        service = std::make_shared<TestService>();
        callTimer = std::make_shared<ManualCallTimer>();
        // The casts change the pointer type and not the object: the test keeps its typed pointer
        // to the very double that the notifier uses. The permissions provider watches a state
        // provider, so setting testPermissionsLoaded in the middle of a test reaches a screen that
        // is already on show.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            onboardingTimerProvider.overrideWithValue(std::static_pointer_cast<CallTimer>(callTimer)),
            onboardingServiceProvider.overrideWithValue(std::static_pointer_cast<OnboardingService>(service)),
            onboardingPhoneEntryBootstrapProvider.overrideWithValue(true),
            permissionsLoadedProvider.overrideWith([](Ref ref) { return ref.watch(testPermissionsLoaded); }),
        });
    }
    void TearDown() override
    {
        // The order matters: the screens hold a raw pointer to the container and a pointer to the
        // online flag, so they go first, then the container, and the static seams last.
        host.reset();
        container.reset();
        OnlineGuard::setNoticePresenter({});
        OnlineGuard::setConnectivitySourceFactory({});
        OnboardingTimer::useManualClock(false);
        MotionService::resetForTesting();
        LocalizationService::resetForTesting();
        // A launcher set by a test captures that test's locals by reference, so it must not
        // outlive the test. Clearing it here also covers a test that ended early.
        HelpLink::setLauncherForTesting({});
    }

    // Read through the container, so a test that calls the notifier directly drives the same one
    // that the screens were given.
    OnboardingNotifier& notifier() { return *container->read(onboardingNotifierProvider); }
    const OnboardingState& state() { return notifier().state(); }

    OnboardingScreenContext context()
    {
        OnboardingScreenContext c;
        c.container = container.get();
        // The extra navigation value is dropped, so these lists prove where a screen wanted to go
        // but not what it passed along.
        c.go = [this](const QString& location, const QVariant&) { went << location; };
        c.push = [this](const QString& location, const QVariant&) { pushed << location; };
        // This flag and connectivity->online are separate sources: one is a value the screen can
        // follow, the other is the answer when the guard asks. A test that goes offline sets both,
        // or the screen and the guard would disagree.
        c.online = &online;
        return c;
    }

    // Replaces whatever was on show. The new host is built before the old one is released, and the
    // container stays, so the second screen in a test starts from the onboarding state that the
    // first one left. Don't use a screen pointer from an earlier show() afterwards.
    template <class S> S* show(S* screen, QSize size = { 420, 800 })
    {
        host = std::make_unique<ScreenHost>(screen, size);
        return screen;
    }
    QWidget* root() const { return host->host.get(); }
    // The newest visible widget of that name (an overlay that is closing may still show one).
    template <class W = QWidget> W* find(const QString& name) const
    {
        // The last match is kept, not the first, so a sheet reopened over one that is still
        // closing gives the new button. Visibility is judged relative to the root, so the window
        // itself need not be on screen. Returns null when nothing matches, and some tests rely on
        // that to prove that a control is absent.
        W* found = nullptr;
        for (W* w : root()->findChildren<W*>(name))
            if (w->isVisibleTo(root()))
                found = w;
        return found;
    }
    // Types at the end of what the field holds.
    void append(const QString& name, const QString& text)
    {
        auto* edit = find<QLineEdit>(name);
        // In a helper, ASSERT leaves the helper and not the test: the failure is recorded and the
        // test goes on to its next step.
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setFocus();
        // Moves the cursor to the end without selecting, so what is there stays. Fields that
        // submit on their last digit can then be completed by one key, as from "123" to "1234".
        edit->end(false);
        QTest::keyClicks(edit, text);
        ScreenHost::settle();
    }
    bool sheetOpen() const { return !host->host->overlays().isEmpty(); }
    void type(const QString& name, const QString& text)
    {
        auto* edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setFocus();
        // The selection makes the first key replace the old text. With an empty text no key is
        // sent and the old text stays, so emptying a field takes a clear() on it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        ScreenHost::settle();
    }
    void click(const QString& name)
    {
        auto* button = find<QWidget>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ScreenHost::settle();
    }
    // All visible texts in one string. A contains() check on it also matches part of a longer
    // label, so it proves that words are shown but not that they stand alone.
    QString texts() const { return visibleTexts(root()).join(u'|'); }
    // Comparing this for equality is the strict check: it holds when the card shows that one text
    // and nothing else. No card gives an empty string.
    QString toast() const
    {
        QWidget* card = AppNotification::current();
        return card ? visibleTexts(card).join(u'|') : QString();
    }
    void save(const QString& name) { host->save(name); }

    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<TestConnectivity> connectivity;
    std::shared_ptr<TestService> service;
    std::shared_ptr<ManualCallTimer> callTimer;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ScreenHost> host;
    ValueNotifier<bool> online { true };
    QStringList went;
    QStringList pushed;
    QStringList notices;
};

} // namespace

// ---- Phone entry -------------------------------------------------------------------------

TEST_F(SignInScreens, PhoneComposesTheNumberAndGoesOnByTheLookup)
{
    service->lookup = returningOwner(1, true);
    auto* screen = show(new PhoneEntryScreen(context(), false), { 1280, 800 });
    EXPECT_EQ(screen->selectedCountry().isoCode, QStringLiteral("TZ"));
    save(QStringLiteral("phone_en_1280"));
    // The field itself filters the typing: letters and the plus go, digits and spaces stay. The
    // number is then composed by dropping the spaces and the leading 0 and putting the country's
    // code in front, so 0712 345 678 becomes +255712345678.
    type(QStringLiteral("phoneNumberLineEdit"), QStringLiteral("0712 345+abc 678"));
    EXPECT_EQ(screen->numberField()->text(), QStringLiteral("0712 345 678"));
    click(QStringLiteral("phoneContinueButton"));
    EXPECT_EQ(service->lookedUp, QStringList { "+255712345678" });
    EXPECT_EQ(state().phone, QStringLiteral("+255712345678"));
    EXPECT_EQ(went, QStringList { "/pin-login" });

    // The same screen is used again, since going to /pin-login was only recorded. Without the
    // leading 0 the number composes to the same value, and the route now follows from the kind of
    // answer alone: a new user, then a pending team member.
    service->lookup = NewUser {};
    went.clear();
    type(QStringLiteral("phoneNumberLineEdit"), QStringLiteral("712345678"));
    click(QStringLiteral("phoneContinueButton"));
    EXPECT_EQ(went, QStringList { "/new-user" });
    TeamMemberPending member;
    member.name = QStringLiteral("Baraka");
    service->lookup = member;
    went.clear();
    click(QStringLiteral("phoneContinueButton"));
    EXPECT_EQ(went, QStringList { "/team-setup" });
}

TEST_F(SignInScreens, PhoneRefusesWithTheCountrysRuleAndPicksACountry)
{
    auto* screen = show(new PhoneEntryScreen(context(), false));
    // The second case carries the country code without a plus or 00 and is refused, not quietly
    // trimmed. The third has the right nine digits but starts with 8, so length alone is not
    // enough.
    struct Refusal {
        const char* typed;
        const char* message;
    } refusals[] = {
        { "", "Phone number is required." },
        { "255 712 345 678", "Enter a valid Tanzania mobile number (e.g. 712 345 678)." },
        { "812345678", "Enter a valid Tanzania mobile number (e.g. 712 345 678)." },
    };
    for (const Refusal& r : refusals) {
        type(QStringLiteral("phoneNumberLineEdit"), QString::fromLatin1(r.typed));
        // type() sends no keys for an empty text, so the field has to be emptied by hand.
        if (std::string_view(r.typed).empty())
            screen->numberField()->clear();
        click(QStringLiteral("phoneContinueButton"));
        EXPECT_EQ(screen->fieldError().value_or(QString()), QString::fromUtf8(r.message)) << r.typed;
    }
    // All three refusals happen on the screen: none of them cost a look-up.
    EXPECT_TRUE(service->lookedUp.isEmpty());
    save(QStringLiteral("phone_refused_en_420"));

    // Kenya from the sheet, by search and keyboard; a seven-digit number then passes.
    screen->numberField()->clear();
    click(QStringLiteral("countrySelectorButton"));
    auto* sheet = root()->findChild<CountryPickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->searchField(), QStringLiteral("ken"));
    save(QStringLiteral("phone_country_sheet_en_420"));
    // Down is sent to the search field and Return to the list: the first picks a row while the
    // user is still in the search, the second accepts it.
    QTest::keyClick(sheet->searchField(), Qt::Key_Down);
    QTest::keyClick(sheet->listView(), Qt::Key_Return);
    for (int i = 0; i < 6; ++i)
        ScreenHost::settle();
    EXPECT_EQ(screen->selectedCountry().isoCode, QStringLiteral("KE"));
    // Picking validates at once: the empty field is refused.
    EXPECT_EQ(screen->fieldError().value_or(QString()), QStringLiteral("Phone number is required."));
    // Here the country code is accepted because 00 marks it as international: 00 and 254 come off,
    // 712345678 is left, and the result is +254712345678. Compare the bare 255 refused above.
    type(QStringLiteral("phoneNumberLineEdit"), QStringLiteral("00 254 712 345 678"));
    click(QStringLiteral("phoneContinueButton"));
    EXPECT_EQ(service->lookedUp, QStringList { "+254712345678" });
}

TEST_F(SignInScreens, PhoneOfflineAndFailedLookups)
{
    show(new PhoneEntryScreen(context(), false));
    // Both sources go offline, so the guard's notice and the text on the screen can be checked
    // together. The look-up must not have been started at all.
    connectivity->online = false;
    online.setValue(false);
    type(QStringLiteral("phoneNumberLineEdit"), QStringLiteral("712345678"));
    click(QStringLiteral("phoneContinueButton"));
    EXPECT_EQ(notices, QStringList { OnlineGuard::offlineMessage() });
    EXPECT_TRUE(service->lookedUp.isEmpty());
    EXPECT_TRUE(texts().contains(QStringLiteral("No internet connection")));
    save(QStringLiteral("phone_offline_en_420"));

    connectivity->online = true;
    online.setValue(true);
    // A plain runtime_error, not a CloudException, so this covers the general failure message. The
    // number is not typed again: the button sends what the offline attempt left in the field, and
    // the text must still be there after this second failure.
    service->lookupError = std::make_exception_ptr(std::runtime_error("boom"));
    notifier().selectLanguage(AppLanguage::swahili);
    click(QStringLiteral("phoneContinueButton"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Imeshindwa kutafuta akaunti yako. Angalia muunganiko na ujaribu tena.")))
        << texts().toStdString();
    EXPECT_TRUE(went.isEmpty());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("phoneNumberLineEdit"))->text(), QStringLiteral("712345678"));
    save(QStringLiteral("phone_lookup_failed_sw_420"));
    host->resize({ 1280, 800 });
    save(QStringLiteral("phone_lookup_failed_sw_1280"));
}

TEST_F(SignInScreens, PhoneLookupPastItsTimeLimitShowsTheTimeoutAndStays)
{
    auto* screen = show(new PhoneEntryScreen(context(), false));
    service->hangLookup = true;
    type(QStringLiteral("phoneNumberLineEdit"), QStringLiteral("712345678"));
    click(QStringLiteral("phoneContinueButton"));
    EXPECT_TRUE(state().isLoading);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("phoneContinueButton"))->isEnabled());
    EXPECT_FALSE(screen->numberField()->isEnabled());
    // The limit is started along with the look-up, so it is waiting here while the screen is busy.
    // It is an ASSERT because front() on an empty vector is undefined.
    ASSERT_FALSE(callTimer->pending.empty());
    EXPECT_EQ(std::get<0>(callTimer->pending.front()), std::chrono::milliseconds(15000));
    // Fires the limit while the look-up is still suspended, so the timeout wins: the message
    // shows, the step stays at phone entry and the button works again.
    callTimer->fireAll();
    ScreenHost::settle();
    EXPECT_TRUE(texts().contains(QStringLiteral("The server is taking too long. Check your connection and try again.")));
    EXPECT_EQ(state().currentStep, OnboardingStep::phoneEntry);
    EXPECT_TRUE(went.isEmpty());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("phoneContinueButton"))->isEnabled());
    // The late answer changes nothing any more.
    service->lookup = returningOwner(1, true);
    // The answer arrives after the limit and would normally lead to /pin-login. The notifier has
    // to ignore it, or the user would be moved on from a screen that has already reported a
    // failure. The exchange empties the stored handle so that it cannot be resumed again.
    if (auto h = std::exchange(service->hanging, {}))
        h.resume();
    ScreenHost::settle();
    EXPECT_TRUE(went.isEmpty());
    EXPECT_FALSE(state().isReturningUser);
}

TEST_F(SignInScreens, HelpOpensTheChatInTheStatesLanguageAndSaysWhenItCannot)
{
    QList<QUrl> opened;
    bool answer = false;
    // Stands in for opening the link and reports false, which is what makes the screen show its
    // "could not open" toast. It captures locals by reference, so it is good for this test alone.
    HelpLink::setLauncherForTesting([&](QUrl url) -> QCoro::Task<bool> {
        opened << url;
        co_return answer;
    });
    show(new PhoneEntryScreen(context(), false));
    notifier().selectLanguage(AppLanguage::swahili);
    click(QStringLiteral("helpButton"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
        QStringLiteral("Habari Kivora Help Desk, nahitaji msaada wa kujiandikisha."));
    // Spaces must be written as %20. QUrlQuery does not turn a plus into a space, so the decoded
    // text above and this encoded form are checked separately.
    EXPECT_TRUE(opened[0].toString(QUrl::FullyEncoded).contains(QStringLiteral("%20")));
    EXPECT_EQ(toast(), QStringLiteral("Hatukuweza kufungua WhatsApp sasa."));
}

TEST_F(SignInScreens, PhoneBackAndSwitchAccount)
{
    show(new PhoneEntryScreen(context(), false));
    click(QStringLiteral("backButton"));
    EXPECT_EQ(went, QStringList { "/intro" });
    EXPECT_EQ(state().currentStep, OnboardingStep::intro);
    went.clear();
    show(new PhoneEntryScreen(context(), true));
    EXPECT_EQ(find<QWidget>(QStringLiteral("backButton")), nullptr);
    // The variant without a back button still answers Alt+Left, and it goes to the root, not to
    // the intro as the normal one does.
    QTest::keyClick(find<QLineEdit>(QStringLiteral("phoneNumberLineEdit")), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(went, QStringList { "/" });
}

// ---- PIN sign-in -------------------------------------------------------------------------

TEST_F(SignInScreens, UnverifiedOwnerVerifiesTheCodeThenChoosesABusinessAndSignsIn)
{
    service->lookup = returningOwner(2, false);
    // Puts the state where the phone screen would leave it, without showing that screen. The PIN
    // screen reads the phone and the look-up's answer from the notifier, so this has to be done
    // before the screen is made.
    notifier().setPhone(QStringLiteral("+255712345678"));
    QCoro::waitFor(notifier().lookupPhone());
    auto* screen = show(new PinLoginScreen(context()), { 1280, 800 });
    EXPECT_TRUE(screen->showsCodeView());
    // The code was sent by opening the screen, with no button pressed, and just once. The number
    // in its text is masked to the last four digits: twelve digits become eight dots and 5678.
    EXPECT_EQ(service->sends, 1);
    EXPECT_TRUE(texts().contains(QString::fromUtf8("+••••••••5678")));
    save(QStringLiteral("pin_login_code_view_en_1280"));
    // The sixth digit submits the code by itself; no button is clicked. As the service accepts
    // 123456, the same screen turns from the code view to the PIN view.
    type(QStringLiteral("otpCodeLineEdit"), QStringLiteral("123456"));
    EXPECT_FALSE(screen->showsCodeView());
    EXPECT_TRUE(texts().contains(QString::fromUtf8("Welcome back, Amina 👋")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Choose a business to open")));
    save(QStringLiteral("pin_login_two_businesses_en_1280"));

    // Cards are numbered from 1, so this is b2. The choice is written to the state at once, before
    // any PIN is typed.
    click(QStringLiteral("businessCard2Button"));
    EXPECT_EQ(state().businessId, QStringLiteral("b2"));
    EXPECT_EQ(state().businessName, QStringLiteral("Amina Pharmacy"));

    // The fourth digit submits. 1111 is not the service's right PIN, so its CloudException comes
    // back as the red entry and the message.
    type(QStringLiteral("pinLineEdit"), QStringLiteral("1111"));
    EXPECT_EQ(service->pinsTried, QStringList { "1111" });
    EXPECT_TRUE(screen->pinError());
    EXPECT_TRUE(screen->pinInput()->hasError());
    EXPECT_TRUE(texts().contains(QStringLiteral("Incorrect PIN. Please try again.")));
    save(QStringLiteral("pin_login_wrong_pin_en_1280"));
    host->resize({ 420, 800 });
    save(QStringLiteral("pin_login_wrong_pin_en_420"));

    // The refused PIN is gone and the entry has the focus back: the next digit is typed at
    // once and takes the red away.
    EXPECT_TRUE(screen->pinInput()->text().isEmpty());
    // Asks the window for its focus widget and not the application, since that answer does not
    // depend on the window being active on the desktop.
    EXPECT_EQ(screen->window()->focusWidget(), screen->pinInput()->lineEdit());
    QTest::keyClick(screen->pinInput()->lineEdit(), Qt::Key_2);
    EXPECT_FALSE(screen->pinInput()->hasError());
    EXPECT_EQ(screen->pinInput()->text(), QStringLiteral("2"));

    // A correct PIN: busy until the rights are loaded.
    testPermissionsLoaded.set(*container, false);
    screen->pinInput()->clear();
    type(QStringLiteral("pinLineEdit"), QStringLiteral("2580"));
    EXPECT_TRUE(state().isComplete);
    EXPECT_TRUE(screen->isBusy());
    EXPECT_TRUE(texts().contains(QString::fromUtf8("Signing you in, please wait…")));
    save(QStringLiteral("pin_login_signing_in_en_420"));
    testPermissionsLoaded.set(*container, true);
    ScreenHost::settle();
    EXPECT_FALSE(screen->isBusy());
    // The screen asks for no route after a successful sign-in, so leaving it is not this screen's
    // task.
    EXPECT_TRUE(went.isEmpty());
}

TEST_F(SignInScreens, PinLoginEarlySubmitAndBackAndSwahili)
{
    service->lookup = returningOwner(1, true);
    notifier().setPhone(QStringLiteral("+255712345678"));
    QCoro::waitFor(notifier().lookupPhone());
    notifier().selectLanguage(AppLanguage::swahili);
    auto* screen = show(new PinLoginScreen(context()));
    EXPECT_FALSE(screen->showsCodeView());
    // Even a single business gets a card. returningOwner(1, ...) adds nothing to the businesses
    // list, so the card has to come from the single business fields.
    EXPECT_EQ(find<QWidget>(QStringLiteral("businessCard1Button")) != nullptr, true);
    // Two digits do not reach the length that submits by itself, so the button is used. The screen
    // refuses the short PIN and the service is not asked.
    type(QStringLiteral("pinLineEdit"), QStringLiteral("12"));
    click(QStringLiteral("signInButton"));
    EXPECT_TRUE(screen->pinError());
    EXPECT_TRUE(service->pinsTried.isEmpty());
    EXPECT_TRUE(texts().contains(QStringLiteral("Ingiza PIN yako")));
    save(QStringLiteral("pin_login_one_business_sw_420"));
    host->resize({ 1280, 800 });
    save(QStringLiteral("pin_login_one_business_sw_1280"));
    click(QStringLiteral("backButton"));
    EXPECT_EQ(went, QStringList { "/phone" });
    EXPECT_TRUE(screen->pinInput()->text().isEmpty());
}

TEST_F(SignInScreens, ForgotPinSheetThroughEachAnswerToANewPin)
{
    service->lookup = returningOwner(1, true);
    notifier().setPhone(QStringLiteral("+255712345678"));
    QCoro::waitFor(notifier().lookupPhone());
    show(new PinLoginScreen(context()));
    // Used up in this order, one for each click on the send button below: not found, rate limited,
    // failed, sent. Adding or removing a click shifts every later answer.
    service->resetRequests = {
        { PinResetCodeRequestStatus::notFound, std::nullopt, std::nullopt },
        { PinResetCodeRequestStatus::rateLimited, std::nullopt, std::nullopt },
        { PinResetCodeRequestStatus::failed, std::nullopt, std::nullopt },
        { PinResetCodeRequestStatus::sent, QStringLiteral("+255 7** *** 678"), QStringLiteral("a***@duka.tz") },
    };
    click(QStringLiteral("forgotPinButton"));
    save(QStringLiteral("forgot_pin_intro_en_420"));
    click(QStringLiteral("sendResetCodeButton"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Account not found")));
    EXPECT_NE(find<QWidget>(QStringLiteral("contactSupportButton")), nullptr);
    save(QStringLiteral("forgot_pin_not_found_en_420"));
    click(QStringLiteral("closeSheetButton"));
    EXPECT_FALSE(sheetOpen());

    click(QStringLiteral("forgotPinButton"));
    click(QStringLiteral("sendResetCodeButton"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Please wait")));
    save(QStringLiteral("forgot_pin_rate_limited_en_420"));
    // Closes the sheet by the overlay's own back step and not by a button, so both ways out are
    // covered: the next click on the forgot-PIN button has to open a fresh sheet.
    host->host->topOverlay()->back();
    ScreenHost::settle();

    host->resize({ 1280, 800 });
    click(QStringLiteral("forgotPinButton"));
    click(QStringLiteral("sendResetCodeButton"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Something went wrong")));
    save(QStringLiteral("forgot_pin_failed_en_1280"));
    // Trying again leads back to the sheet's first step and sends nothing by itself: a second
    // click is needed to take the fourth answer.
    click(QStringLiteral("tryAgainButton"));
    click(QStringLiteral("sendResetCodeButton"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Enter the 6-digit code we sent by SMS to +255 7** *** 678 and by email to a***@duka.tz.")))
        << texts().toStdString();
    save(QStringLiteral("forgot_pin_code_form_en_1280"));

    type(QStringLiteral("resetCodeLineEdit"), QStringLiteral("654321"));
    type(QStringLiteral("newPinLineEdit"), QStringLiteral("1357"));
    // The last digit of the confirmation submits the form, as all three fields are then complete
    // and the PINs agree.
    type(QStringLiteral("confirmPinLineEdit"), QStringLiteral("1357"));
    EXPECT_EQ(service->resetCodes, QStringList { "654321/1357" });
    EXPECT_TRUE(went.contains(QStringLiteral("/pin-login")));
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(toast(), QStringLiteral("Your PIN has been reset. Sign in with your new PIN."));
    // The flag is already down here, because the PIN screen is on show and has given its notice.
    // In the reset-by-link test no PIN screen is shown, and there the flag stays up.
    EXPECT_FALSE(state().pinJustReset);
    save(QStringLiteral("pin_login_after_reset_en_1280"));
}

// ---- Reset by code as a page -------------------------------------------------------------

TEST_F(SignInScreens, ResetCodePageChecksEachFieldAndCountsDown)
{
    // No phone has been set in the state yet, so the page offers a way back and leaves out the
    // code field altogether.
    auto* missing = show(new PinResetCodeScreen(context(), {}));
    EXPECT_TRUE(texts().contains(QStringLiteral("Reset your PIN")));
    EXPECT_EQ(find<QWidget>(QStringLiteral("resetCodeLineEdit")), nullptr);
    click(QStringLiteral("missingPhoneBackButton"));
    EXPECT_EQ(went, QStringList { "/pin-login" });
    (void)missing;

    notifier().setPhone(QStringLiteral("+255712345678"));
    PinResetCodeScreen::Options options;
    options.maskedEmail = QStringLiteral("a***@duka.tz");
    auto* screen = show(new PinResetCodeScreen(context(), options));
    EXPECT_TRUE(texts().contains(QStringLiteral("Enter the 6-digit reset code we sent you by SMS.")));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("resendResetCodeButton"))->text(), QStringLiteral("Send a new code in 60s"));
    // Five digits of six and three of four: both faults are reported by one click. No mismatch is
    // reported along with them, as the new PIN is itself incomplete.
    type(QStringLiteral("resetCodeLineEdit"), QStringLiteral("12345"));
    type(QStringLiteral("newPinLineEdit"), QStringLiteral("123"));
    click(QStringLiteral("resetPinButton"));
    EXPECT_EQ(screen->codeError().value_or(QString()), QStringLiteral("Enter the 6-digit code."));
    EXPECT_TRUE(screen->pinInvalid());
    EXPECT_FALSE(screen->mismatchError());
    save(QStringLiteral("reset_code_refused_en_420"));
    type(QStringLiteral("resetCodeLineEdit"), QStringLiteral("123456"));
    // Adds the fourth digit to the 123 already there, making 1234. The confirmation 1239 then
    // differs in its last digit, which is reported as soon as it is typed, without sending
    // anything.
    append(QStringLiteral("newPinLineEdit"), QStringLiteral("4"));
    type(QStringLiteral("confirmPinLineEdit"), QStringLiteral("1239"));
    EXPECT_EQ(screen->mismatchError().value_or(QString()), QStringLiteral("The PINs don't match."));
    EXPECT_TRUE(service->resetCodes.isEmpty());
    service->resetConfirm = { PinResetCodeConfirmStatus::wrongCode, 2 };
    // Calls the submit directly to prove that the mismatch is checked there as well and not just
    // by the automatic submit: the service still has no call.
    screen->submit();
    ScreenHost::settle();
    EXPECT_TRUE(service->resetCodes.isEmpty());
    // Takes the 9 off, leaving 123. An unfinished confirmation is not a mismatch, so the error
    // goes away, and adding the 4 completes 1234 and submits.
    QTest::keyClick(find<QLineEdit>(QStringLiteral("confirmPinLineEdit")), Qt::Key_Backspace);
    EXPECT_FALSE(screen->mismatchError());
    append(QStringLiteral("confirmPinLineEdit"), QStringLiteral("4"));
    EXPECT_EQ(service->resetCodes, QStringList { "123456/1234" });
    // The count in the text is the 2 from resetConfirm, so it is the service that counts attempts,
    // not the page.
    EXPECT_EQ(screen->codeError().value_or(QString()), QStringLiteral("That code is incorrect. 2 attempts left."));
    // In milliseconds: the whole 60 second wait in one step, after which the button is enabled and
    // its text changes.
    OnboardingTimer::advance(60'000);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("resendResetCodeButton"))->text(), QStringLiteral("Didn't get it? Send a new code"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("resendResetCodeButton"))->isEnabled());
    service->resetRequests = { { PinResetCodeRequestStatus::rateLimited, std::nullopt, std::nullopt } };
    click(QStringLiteral("resendResetCodeButton"));
    EXPECT_EQ(toast(), QStringLiteral("Could not send a new code. Try again in a few minutes."));
    // A refused resend must not start the countdown again, or the user would wait another minute
    // for a code that was not sent.
    EXPECT_EQ(screen->secondsLeft(), 0);
    save(QStringLiteral("reset_code_wrong_code_en_420"));
}

// ---- Reset by link -----------------------------------------------------------------------

TEST_F(SignInScreens, ResetLinkProblemsAndAGoodLink)
{
    // The asked column tells the two kinds of bad link apart. An absent or blank token is refused
    // on the spot without a call, while the others go to the service, whose answer picks the
    // title. An error answer shares its title with the blank link.
    struct Problem {
        std::optional<QString> token;
        PinResetTokenInfo answer;
        const char* title;
        bool asked;
    } problems[] = {
        { std::nullopt, {}, "Invalid link", false },
        { QStringLiteral("   "), {}, "Invalid link", false },
        { QStringLiteral("tok-used-0123456789"), { false, PinResetTokenProblem::used, std::nullopt, std::nullopt }, "Link already used", true },
        { QStringLiteral("tok-expired-0123456"), { false, PinResetTokenProblem::expired, std::nullopt, std::nullopt }, "Link expired", true },
        { QStringLiteral("tok-broken-01234567"), { false, PinResetTokenProblem::error, std::nullopt, std::nullopt }, "Invalid link", true },
    };
    for (const Problem& p : problems) {
        // Cleared on each round, as the service outlives the screens: a token checked for an
        // earlier row would otherwise count for this one.
        service->tokensChecked.clear();
        service->token = p.answer;
        auto* screen = show(new PinResetScreen(context(), p.token));
        EXPECT_FALSE(screen->isChecking());
        EXPECT_TRUE(texts().contains(QString::fromUtf8(p.title))) << p.title;
        EXPECT_TRUE(texts().contains(QStringLiteral("PIN Recovery ")));
        EXPECT_EQ(!service->tokensChecked.isEmpty(), p.asked) << p.title;
    }
    save(QStringLiteral("reset_link_invalid_en_420"));
    click(QStringLiteral("backToStartButton"));
    EXPECT_EQ(went.last(), QStringLiteral("/phone"));

    // The link as the desktop hands it over, then a good token.
    const QString token = QStringLiteral("Zx9_valid-token-0123");
    // The argument list starts with the program's name, as on a real start, followed by the link.
    // The token has to come through letter for letter, including its underscore and hyphens.
    const std::optional<QString> location = ResetLink::startLocation(
        { QStringLiteral("kivora"), QStringLiteral("kivora://reset-pin?token=") + token });
    ASSERT_EQ(location, QStringLiteral("/reset-pin?token=") + token);
    service->token = { true, std::nullopt, QStringLiteral("+255712345678"), QString() };
    auto* screen = show(new PinResetScreen(context(), token), { 1280, 800 });
    EXPECT_TRUE(texts().contains(QStringLiteral("Choose a new 4-digit PIN for the account .")));
    save(QStringLiteral("reset_link_form_en_1280"));
    // On this screen the fourth digit of the new PIN moves on to the confirm step and submits
    // nothing. Going back from there keeps the PIN, so 2468 is still in the field and the button
    // leads on again.
    type(QStringLiteral("newPinLineEdit"), QStringLiteral("2468"));
    EXPECT_TRUE(screen->inConfirmStep());
    type(QStringLiteral("confirmPinLineEdit"), QStringLiteral("2469"));
    EXPECT_TRUE(service->linkConfirms.isEmpty());
    click(QStringLiteral("goBackButton"));
    EXPECT_FALSE(screen->inConfirmStep());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("newPinLineEdit"))->text(), QStringLiteral("2468"));
    click(QStringLiteral("resetPinButton"));
    // The token passed the check when the screen opened but is refused at the moment of saving, as
    // when a link runs out in between. The form then has to give way to the expired page.
    service->linkConfirm = PinResetConfirmResult::linkNoLongerValid;
    type(QStringLiteral("confirmPinLineEdit"), QStringLiteral("2468"));
    EXPECT_EQ(service->linkConfirms, QStringList { "2468/+255712345678/" + token });
    EXPECT_TRUE(texts().contains(QStringLiteral("Link expired")));

    // The same token on a new screen, now accepted. After saving, the phone from the token is
    // looked up, so the answer must be a returning owner for the route to be /pin-login.
    service->linkConfirm = PinResetConfirmResult::ok;
    service->lookup = returningOwner(1, true);
    show(new PinResetScreen(context(), token));
    type(QStringLiteral("newPinLineEdit"), QStringLiteral("2468"));
    type(QStringLiteral("confirmPinLineEdit"), QStringLiteral("2468"));
    EXPECT_EQ(went.last(), QStringLiteral("/pin-login"));
    // One look-up in the whole test: the refused attempt before this one did not start any.
    EXPECT_EQ(service->lookedUp, QStringList { "+255712345678" });
    EXPECT_EQ(state().phone, QStringLiteral("+255712345678"));
    EXPECT_TRUE(state().pinJustReset);
}

// ---- Success -----------------------------------------------------------------------------

TEST_F(SignInScreens, SuccessWaitsForANewOwnersRights)
{
    notifier().setFirstName(QStringLiteral("Asha"));
    notifier().setBusinessName(QStringLiteral("Duka la Asha"));
    testPermissionsLoaded.set(*container, false);
    auto* screen = show(new OnboardingSuccessScreen(context()));
    EXPECT_FALSE(screen->isReady());
    EXPECT_TRUE(texts().contains(QStringLiteral("You're in, Asha!")));
    save(QStringLiteral("success_waiting_en_420"));
    // The button has no effect while the rights are loading, so a new owner cannot reach the
    // dashboard before them. The same click works once the provider turns true.
    click(QStringLiteral("goToDashboardButton"));
    EXPECT_TRUE(went.isEmpty());
    testPermissionsLoaded.set(*container, true);
    ScreenHost::settle();
    EXPECT_TRUE(screen->isReady());
    click(QStringLiteral("goToDashboardButton"));
    EXPECT_EQ(went, QStringList { "/" });
    notifier().selectLanguage(AppLanguage::swahili);
    ScreenHost::settle();
    host->resize({ 1280, 800 });
    save(QStringLiteral("success_sw_1280"));
    click(QStringLiteral("backButton"));
    EXPECT_EQ(went.last(), QStringLiteral("/security"));
}

// ---- Alternate sign-in -------------------------------------------------------------------

namespace {

// The answers and notes behind the alternate sign-in, which takes hooks in place of the onboarding
// service. The hooks keep the rig's address, so the rig must stay where it is and must be alive
// whenever the screen is driven.
struct LoginRig {
    bool exists = true;
    QStringList signIns;
    QString rightPassword;
    // Microseconds, so one second is 1'000'000. Nothing here moves it except the test, which makes
    // the lockout times exact.
    qint64 nowMicros = 1'700'000'000'000'000;
    PinResetLinkRequestResult link { PinResetLinkStatus::sent, QStringLiteral("a***@duka.tz") };
    QStringList linkRequests;
    std::shared_ptr<ThrottleStore> store = ThrottleStore::preferences();

    LoginScreen::Hooks hooks(QStringList& went)
    {
        LoginScreen::Hooks h;
        h.accountExists = [this](QString) -> QCoro::Task<bool> { co_return exists; };
        h.signIn = [this](QString email, QString password) -> QCoro::Task<void> {
            signIns << email;
            if (password != rightPassword)
                throw CloudException(QStringLiteral("invalid-credential"), QStringLiteral("refused"));
            co_return;
        };
        h.resolveLanding = []() -> QCoro::Task<QString> { co_return QStringLiteral("/sales"); };
        h.requestPinReset = [this](QString phone, QString language) -> QCoro::Task<PinResetLinkRequestResult> {
            linkRequests << phone + u'/' + language;
            co_return PinResetLinkRequestResult(link);
        };
        h.go = [&went](QString location) { went << location; };
        // Goes into the same list as go, with "push " in front, so one list keeps the order and
        // still shows which kind of navigation was asked for.
        h.push = [&went](QString location) { went << QStringLiteral("push ") + location; };
        // Each call makes a new throttle over the same store and clock. The count of failures
        // therefore has to live in the store, and the test can build a throttle of its own later
        // and see the same count.
        h.throttle = [this] { return PinAttemptThrottle(QStringLiteral("login_pin"), store, [this] { return nowMicros; }); };
        return h;
    }
};

} // namespace

TEST_F(SignInScreens, LoginLocksOutAfterTheFifthWrongPinAndSignsInWithTheRightOne)
{
    // Set only when absent, so values from the environment are kept. This comes before the
    // password is built below, because the screen has to arrive at the same password from the same
    // PIN.
    if (!qEnvironmentVariableIsSet("KIVORA_PIN_PEPPER"))
        qputenv("KIVORA_PIN_PEPPER", "kivora::login::v1::2026::0123456789abcdef");
    if (!qEnvironmentVariableIsSet("KIVORA_PIN_AFFIX"))
        qputenv("KIVORA_PIN_AFFIX", "Kq7#");
    LoginRig rig;
    rig.rightPassword = buildAuthPasswordFromPin(QStringLiteral("255712345678"), QStringLiteral("2580"));
    // The given number is shown in its national form: +255 and the spaces are taken off, leaving
    // 712345678.
    auto* screen = show(new LoginScreen(rig.hooks(went), QStringLiteral("+255 712 345 678")), { 1280, 800 });
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("loginPhoneLineEdit"))->text(), QStringLiteral("712345678"));
    save(QStringLiteral("login_phone_en_1280"));
    click(QStringLiteral("loginContinueButton"));
    ASSERT_TRUE(screen->showsPinStep());
    EXPECT_EQ(screen->feedback(), QStringLiteral("Welcome back! Please enter your PIN."));
    // Types one digit into each box. The first box is focused by hand and the others are not: each
    // further key goes to whatever has the focus, so this works only if the screen moves it on
    // after every digit. The fourth digit submits.
    auto typePin = [&](const QString& pin) {
        for (int i = 0; i < 4; ++i) {
            auto* box = find<QLineEdit>(QStringLiteral("pinDigit%1LineEdit").arg(i + 1));
            box->clear();
        }
        find<QLineEdit>(QStringLiteral("pinDigit1LineEdit"))->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), pin.left(1));
        for (int i = 1; i < 4; ++i)
            QTest::keyClicks(QApplication::focusWidget(), pin.mid(i, 1));
        ScreenHost::settle();
    };
    // Each row first moves the clock, then tries a wrong PIN. In seconds from the start: five
    // failures at 0 lock for 30, seen as 30s at 0 and 29s at 1. The sixth failure at 31 locks for
    // 60, so 30s are left at 61 and 0s at 91. The seventh at 92 locks for longer still, with 2 min
    // shown at 302.
    struct Step {
        qint64 advanceSeconds;
        const char* toast;
    } steps[] = {
        { 0, "Incorrect PIN. Please try again." },
        { 0, "Incorrect PIN. Please try again." },
        { 0, "Incorrect PIN. Please try again." },
        { 0, "Incorrect PIN. Please try again." },
        { 0, "Incorrect PIN. Please try again." },
        { 0, "Too many attempts. Try again in 30s." },
        { 1, "Too many attempts. Try again in 29s." },
        { 30, "Incorrect PIN. Please try again." },
        { 30, "Too many attempts. Try again in 30s." },
        // A lockout read at its very end still counts, and reads 0s.
        { 30, "Too many attempts. Try again in 0s." },
        { 1, "Incorrect PIN. Please try again." },
        { 210, "Too many attempts. Try again in 2 min." },
    };
    for (const Step& s : steps) {
        rig.nowMicros += s.advanceSeconds * 1'000'000;
        typePin(QStringLiteral("1111"));
        EXPECT_EQ(toast(), QString::fromUtf8(s.toast)) << s.toast;
    }
    save(QStringLiteral("login_lockout_en_1280"));
    // The toasts repeat and so cannot tell a new failure from an old card. This count can: of
    // twelve tries, five, one and one reached the sign-in, and the five made during a lockout did
    // not.
    EXPECT_EQ(rig.signIns.size(), 7);
    EXPECT_EQ(rig.nowMicros, 1'700'000'000'000'000 + 302ll * 1'000'000);
    EXPECT_EQ(rig.signIns.front(), QStringLiteral("255712345678@") + PhoneNumberUtils::authEmailDomain());

    // Now 602 seconds from the start, which is past the lockout from the seventh failure, so the
    // right PIN is let through.
    rig.nowMicros += 300ll * 1'000'000;
    typePin(QStringLiteral("2580"));
    EXPECT_EQ(screen->successBursts(), 1);
    EXPECT_EQ(screen->feedback(), QStringLiteral("Login successful!"));
    // The landing route is asked for after a short wait on the manual clock, so without this step
    // went would still be empty.
    OnboardingTimer::advance(500);
    ScreenHost::settle();
    EXPECT_EQ(went, QStringList { "/sales" });
    // The count is gone: the next wrong PIN is a first failure again.
    const PinAttemptThrottle throttle(QStringLiteral("login_pin"), rig.store, [&] { return rig.nowMicros; });
    // An empty result means no lockout for this number. The key is the bare digits without the
    // plus, so the number must be written the same way here.
    EXPECT_FALSE(QCoro::waitFor(throttle.lockoutRemaining(QStringLiteral("255712345678"))).has_value());
}

TEST_F(SignInScreens, LoginRefusalsAndTheRecoveryLink)
{
    LoginRig rig;
    // This screen takes its language from the localization service, where the onboarding screens
    // follow the notifier's state.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    auto* screen = show(new LoginScreen(rig.hooks(went)));
    click(QStringLiteral("loginContinueButton"));
    EXPECT_EQ(toast(), QStringLiteral("Tafadhali weka namba yako ya simu."));
    // Eight digits, one short of a full number. The full number with its leading 0 below is
    // accepted and gets as far as the account check.
    type(QStringLiteral("loginPhoneLineEdit"), QStringLiteral("71234567"));
    click(QStringLiteral("loginContinueButton"));
    EXPECT_EQ(toast(), QStringLiteral("Namba ya simu si sahihi."));
    save(QStringLiteral("login_invalid_sw_420"));
    rig.exists = false;
    type(QStringLiteral("loginPhoneLineEdit"), QStringLiteral("0712345678"));
    click(QStringLiteral("loginContinueButton"));
    EXPECT_EQ(toast(), QStringLiteral("Hakuna akaunti iliyopatikana kwa namba hii. Tafadhali jisajili."));
    EXPECT_FALSE(screen->showsPinStep());
    click(QStringLiteral("registerButton"));
    EXPECT_EQ(went, QStringList { "push /phone" });

    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    rig.exists = true;
    // Nothing is typed again: the number is still in the field after the refusal, and only the
    // answer to the account check has changed.
    click(QStringLiteral("loginContinueButton"));
    ASSERT_TRUE(screen->showsPinStep());
    save(QStringLiteral("login_pin_step_en_420"));
    struct Link {
        PinResetLinkRequestResult answer;
        const char* toast;
    } links[] = {
        { { PinResetLinkStatus::sent, QStringLiteral("a***@duka.tz") }, "Recovery link sent to a***@duka.tz. Open it within 30 minutes." },
        { { PinResetLinkStatus::noEmail, std::nullopt }, "No email is registered for this account. Contact Kivora support on WhatsApp." },
        { { PinResetLinkStatus::rateLimited, std::nullopt }, "Too many requests. Please wait a few minutes." },
        { { PinResetLinkStatus::failed, std::nullopt }, "Could not send the recovery link right now." },
    };
    bool pictured = false;
    // The PIN step stays on show after each answer, good or bad, so the dialog can be opened four
    // times on one screen. It is pictured once, as it is opened before the answer is known.
    for (const Link& l : links) {
        rig.link = l.answer;
        click(QStringLiteral("forgotPinButton"));
        if (!pictured) {
            save(QStringLiteral("login_recover_dialog_en_420"));
            pictured = true;
        }
        click(QStringLiteral("dialogConfirmButton"));
        EXPECT_EQ(toast(), QString::fromUtf8(l.toast));
    }
    EXPECT_EQ(rig.linkRequests.first(), QStringLiteral("255712345678/en"));
    click(QStringLiteral("forgotPinButton"));
    click(QStringLiteral("dialogCancelButton"));
    // Still four, one for each row above: cancelling the dialog sends no request.
    EXPECT_EQ(rig.linkRequests.size(), 4);
    click(QStringLiteral("useDifferentNumberButton"));
    EXPECT_FALSE(screen->showsPinStep());
    // The field holds what the user typed, with its leading 0, not the composed number that was
    // sent.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("loginPhoneLineEdit"))->text(), QStringLiteral("0712345678"));
}

// ---- Pictures of every sign-in screen in both languages ----------------------------------

TEST_F(SignInScreens, PicturesOfEveryScreenInBothLanguagesAndBothWidths)
{
    // This state serves all the onboarding screens below: without the phone the reset-code page
    // would show its way back and not the form, and two verified businesses take PIN sign-in
    // straight to its cards.
    service->lookup = returningOwner(2, true);
    notifier().setPhone(QStringLiteral("+255712345678"));
    QCoro::waitFor(notifier().lookupPhone());
    struct Shot {
        const char* name;
        // A factory and not a finished widget, because each language needs a new screen made after
        // the language has been switched.
        std::function<QWidget*()> make;
    };
    LoginRig rig;
    const Shot shots[] = {
        { "phone", [&] { return new PhoneEntryScreen(context(), false); } },
        { "pin_login", [&] { return new PinLoginScreen(context()); } },
        { "success", [&] { return new OnboardingSuccessScreen(context()); } },
        { "reset_code_page",
            [&] {
                PinResetCodeScreen::Options o;
                o.maskedPhone = QStringLiteral("+255 7** *** 678");
                return new PinResetCodeScreen(context(), o);
            } },
        { "reset_link", [&] { return new PinResetScreen(context(), QStringLiteral("tok-valid-0123456789")); } },
        { "login", [&] { return new LoginScreen(rig.hooks(went), QStringLiteral("0712345678")); } },
    };
    for (const Shot& shot : shots) {
        for (const bool sw : { false, true }) {
            QCoro::waitFor(LocalizationService::changeLanguage(sw ? AppLanguage::swahili : AppLanguage::english));
            // Both sources are switched before the screen is made, since the alternate sign-in
            // follows the first and the onboarding screens the second.
            notifier().selectLanguage(sw ? AppLanguage::swahili : AppLanguage::english);
            show(shot.make(), { 1280, 800 });
            const QString base = QString::fromLatin1(shot.name);
            save(base + (sw ? QStringLiteral("_sw_1280") : QStringLiteral("_en_1280")));
            // The narrow picture is taken in English alone, by resizing the same screen. That
            // gives three pictures for each screen, en_1280, en_420 and sw_1280, so eighteen for
            // the six.
            if (!sw) {
                host->resize({ 420, 800 });
                save(base + QStringLiteral("_en_420"));
            }
        }
    }
}
