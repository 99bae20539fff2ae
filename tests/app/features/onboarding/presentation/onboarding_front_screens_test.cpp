// The language choice, the introduction slides and the app lock, driven by clicks and keys on
// a manual clock, with pictures of each state.
#include "screen_test_support.h"

#include "core/services/motion_service.h"
#include "features/onboarding/presentation/screens/intro_slides_screen.h"
#include "features/onboarding/presentation/screens/language_selection_screen.h"
#include "features/security/presentation/screens/pin_lock_screen.h"
#include "shared/widgets/kit/lottie_spot.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_timer.h"
#include "shared/widgets/toast/app_notification.h"

#include <QPushButton>

#include <deque>
#include <stdexcept>

using namespace kivora;
using namespace kivora::testing;
using namespace std::chrono_literals;

namespace {

class FrontScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareScreens();
        OnboardingTimer::useManualClock(true);
        LocalizationService::resetForTesting();
    }
    void TearDown() override
    {
        OnboardingTimer::useManualClock(false);
        LocalizationService::resetForTesting();
    }
};

void click(QWidget* root, const QString& name)
{
    auto* w = named<QWidget>(root, name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    ScreenHost::settle();
}

} // namespace

// ---- Language choice ---------------------------------------------------------------------

TEST_F(FrontScreens, LanguageCardsSwitchTheScreenAtOnceAndStoreOnlyOnContinue)
{
    QList<AppLanguage> stored;
    int continued = 0;
    LanguageSelectionScreen::Hooks hooks;
    hooks.onContinue = [&] { ++continued; };
    hooks.setLanguage = [&](AppLanguage l) -> QCoro::Task<> {
        stored << l;
        co_return;
    };
    auto* screen = new LanguageSelectionScreen(hooks);
    ScreenHost h(screen, { 1280, 800 });
    EXPECT_EQ(screen->selected(), AppLanguage::english);
    h.save(QStringLiteral("language_en_1280"));
    h.resize({ 420, 800 });
    h.save(QStringLiteral("language_en_420"));
    h.resize({ 1280, 800 });

    click(screen, QStringLiteral("languageSwahiliCard"));
    const QStringList texts = visibleTexts(screen);
    for (const char* sw : { "Karibu", "Chagua lugha inayokustarehesha.", "Chagua lugha",
             "Unaweza kubadilisha kwenye Mipangilio.", "Endelea", "Msaada", "English", "Continue in English",
             "Kiswahili", "Endelea kwa Kiswahili" })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(sw))) << sw;
    EXPECT_FALSE(texts.contains(QStringLiteral("Welcome")));
    EXPECT_EQ(LocalizationService::language(), AppLanguage::english);
    h.save(QStringLiteral("language_sw_1280"));

    click(screen, QStringLiteral("languageContinueButton"));
    EXPECT_TRUE(screen->isLeaving());
    // During the fade: a second press and a card tap change nothing.
    click(screen, QStringLiteral("languageContinueButton"));
    screen->selectLanguage(AppLanguage::english);
    EXPECT_TRUE(stored.isEmpty());
    OnboardingTimer::advance(260);
    EXPECT_EQ(stored, QList<AppLanguage> { AppLanguage::swahili });
    EXPECT_EQ(continued, 1);
}

TEST_F(FrontScreens, HelpThatCannotOpenTheChatNamesTheSupportNumberInTheScreensLanguage)
{
    HelpLink::setLauncherForTesting([](QUrl) -> QCoro::Task<bool> { co_return false; });
    auto* screen = new LanguageSelectionScreen(LanguageSelectionScreen::Hooks {});
    ScreenHost h(screen, { 420, 800 });
    const struct {
        const char* card;
        QString toast;
    } cases[] = {
        { "languageEnglishCard", HelpLink::supportText(false) },
        { "languageSwahiliCard", HelpLink::supportText(true) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        click(screen, QString::fromLatin1(c.card));
        click(screen, QStringLiteral("helpButton"));
        QWidget* toast = AppNotification::current();
        ASSERT_NE(toast, nullptr);
        EXPECT_TRUE(visibleTexts(toast).contains(c.toast)) << visibleTexts(toast).join(u'|').toStdString();
    }
    EXPECT_TRUE(HelpLink::supportText(false).contains(QStringLiteral("+255 700 000 000")));
    h.save(QStringLiteral("language_help_toast_sw_420"));
    HelpLink::setLauncherForTesting({});
}

TEST_F(FrontScreens, LanguageFailedStoreComesBackReadyAndClosingDuringTheFadeStoresNothing)
{
    int continued = 0;
    int attempts = 0;
    LanguageSelectionScreen::Hooks failing;
    failing.onContinue = [&] { ++continued; };
    failing.setLanguage = [&](AppLanguage) -> QCoro::Task<> {
        ++attempts;
        throw std::runtime_error("store");
        co_return;
    };
    auto* screen = new LanguageSelectionScreen(failing);
    ScreenHost h(screen, { 420, 800 });
    click(screen, QStringLiteral("languageContinueButton"));
    OnboardingTimer::advance(260);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(continued, 0);
    EXPECT_FALSE(screen->isLeaving());
    EXPECT_TRUE(named<QPushButton>(screen, QStringLiteral("languageContinueButton"))->isEnabled());
    EXPECT_TRUE(named<QWidget>(screen, QStringLiteral("languageSwahiliCard"))->isEnabled());

    int stores = 0;
    LanguageSelectionScreen::Hooks counting;
    counting.onContinue = [&] { ++continued; };
    counting.setLanguage = [&](AppLanguage) -> QCoro::Task<> {
        ++stores;
        co_return;
    };
    auto* closing = new LanguageSelectionScreen(counting);
    ScreenHost h2(closing, { 420, 800 });
    click(closing, QStringLiteral("languageContinueButton"));
    h2.host.reset();
    OnboardingTimer::advance(300);
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(continued, 0);
}

// ---- Introduction slides -----------------------------------------------------------------

TEST_F(FrontScreens, SlidesGoForwardAndBackAndFollowTheLanguage)
{
    int next = 0;
    int back = 0;
    auto* screen = new IntroSlidesScreen({ [&] { ++next; }, [&] { ++back; } });
    ScreenHost h(screen, { 1280, 800 });
    h.save(QStringLiteral("intro_slide1_en_1280"));
    click(screen, QStringLiteral("backButton"));
    EXPECT_EQ(back, 1);
    for (int i = 0; i < 4; ++i)
        click(screen, QStringLiteral("introPrimaryButton"));
    EXPECT_EQ(screen->page(), 4);
    EXPECT_EQ(next, 0);
    auto* primary = named<QPushButton>(screen, QStringLiteral("introPrimaryButton"));
    EXPECT_EQ(primary->text(), QStringLiteral("Let's get started"));
    QTest::qWait(450); // the slide's own 400 ms move, for the picture
    h.save(QStringLiteral("intro_slide5_en_1280"));
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(primary->text(), QStringLiteral("Tuanze sasa"));
    EXPECT_EQ(screen->page(), 4);
    h.save(QStringLiteral("intro_slide5_sw_1280"));
    // Back (the mouse's back button too) moves one slide; the primary button leaves at once.
    QTest::mouseClick(screen, Qt::BackButton);
    EXPECT_EQ(screen->page(), 3);
    EXPECT_EQ(back, 1);
    screen->goToPage(4);
    click(screen, QStringLiteral("introPrimaryButton"));
    EXPECT_EQ(next, 1);
    h.resize({ 420, 800 });
    screen->goToPage(0);
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    QTest::qWait(450);
    h.save(QStringLiteral("intro_slide1_en_420"));
}

// ---- App lock ----------------------------------------------------------------------------

namespace {

struct LockStub {
    QStringList checked;
    bool answer = false;
    std::deque<std::optional<std::chrono::milliseconds>> lockouts;
    std::optional<std::chrono::milliseconds> steady;
    int unlocks = 0;
    bool biometricEnabled = false;
    bool canUse = true;
    int prompts = 0;
    bool promptAnswer = true;

    PinLockScreen::Hooks hooks()
    {
        PinLockScreen::Hooks h;
        h.verifyPin = [this](QString pin) -> QCoro::Task<bool> {
            checked << pin;
            co_await OnboardingTimer::wait(100);
            co_return answer;
        };
        h.pinLockoutRemaining = [this]() -> QCoro::Task<std::optional<std::chrono::milliseconds>> {
            if (lockouts.empty())
                co_return steady;
            const auto next = lockouts.front();
            lockouts.pop_front();
            co_return next;
        };
        h.unlockApp = [this] { ++unlocks; };
        h.biometricEnabled = [this] { return biometricEnabled; };
        h.canUseBiometrics = [this]() -> QCoro::Task<bool> { co_return canUse; };
        h.authenticateWithBiometrics = [this](QString) -> QCoro::Task<bool> {
            ++prompts;
            co_return promptAnswer;
        };
        return h;
    }
};

void typeDigits(QWidget* screen, const QString& digits)
{
    for (const QChar d : digits)
        click(screen, QStringLiteral("numpadKey%1Button").arg(d));
}

} // namespace

TEST_F(FrontScreens, LockChecksFourDigitsAndShowsAWrongPin)
{
    LockStub stub;
    auto* screen = new PinLockScreen(stub.hooks());
    ScreenHost h(screen, { 420, 800 });
    h.save(QStringLiteral("lock_en_420"));
    click(screen, QStringLiteral("numpadBackspaceButton"));
    EXPECT_EQ(screen->enteredCount(), 0);
    typeDigits(screen, QStringLiteral("123"));
    EXPECT_TRUE(stub.checked.isEmpty());
    typeDigits(screen, QStringLiteral("45"));
    EXPECT_EQ(stub.checked, QStringList { "1234" });
    EXPECT_EQ(screen->enteredCount(), 4);
    OnboardingTimer::advance(100);
    EXPECT_TRUE(screen->hasError());
    EXPECT_EQ(screen->enteredCount(), 0);
    EXPECT_TRUE(named<QWidget>(screen, QStringLiteral("lockWrongPinLabel"))->isVisible());
    QTest::qWait(420);
    h.save(QStringLiteral("lock_wrong_en_420"));
    typeDigits(screen, QStringLiteral("9"));
    EXPECT_FALSE(screen->hasError());
    EXPECT_FALSE(named<QWidget>(screen, QStringLiteral("lockWrongPinLabel"))->isVisible());
    // Typed on the keyboard as well.
    stub.answer = true;
    QTest::keyClicks(screen, QStringLiteral("876"));
    OnboardingTimer::advance(100);
    EXPECT_EQ(stub.checked.last(), QStringLiteral("9876"));
    EXPECT_EQ(stub.unlocks, 1);
}

TEST_F(FrontScreens, LockoutBlocksTheKeypadAndCountsDownFromStorage)
{
    LockStub stub;
    stub.lockouts = { std::nullopt, 29'600ms, 28'500ms };
    stub.steady = std::nullopt;
    auto* screen = new PinLockScreen(stub.hooks());
    ScreenHost h(screen, { 1280, 800 });
    typeDigits(screen, QStringLiteral("1111"));
    OnboardingTimer::advance(100);
    ASSERT_TRUE(screen->lockout().has_value());
    auto* line = named<QLabel>(screen, QStringLiteral("lockLockoutLabel"));
    EXPECT_EQ(line->text(), QStringLiteral("Too many attempts. Try again in 29s"));
    EXPECT_FALSE(named<QWidget>(screen, QStringLiteral("lockWrongPinLabel"))->isVisible());
    h.save(QStringLiteral("lock_lockout_en_1280"));
    typeDigits(screen, QStringLiteral("2"));
    click(screen, QStringLiteral("numpadBackspaceButton"));
    EXPECT_EQ(screen->enteredCount(), 0);
    EXPECT_EQ(stub.checked.size(), 1);
    OnboardingTimer::advance(1000);
    EXPECT_EQ(line->text(), QStringLiteral("Too many attempts. Try again in 28s"));
    OnboardingTimer::advance(1000);
    EXPECT_FALSE(screen->lockout().has_value());
    EXPECT_TRUE(named<QWidget>(screen, QStringLiteral("lockKeypad"))->isEnabled());
    EXPECT_TRUE(screen->hasError());
    EXPECT_TRUE(named<QWidget>(screen, QStringLiteral("lockWrongPinLabel"))->isVisible());
    OnboardingTimer::advance(5000);
    EXPECT_EQ(stub.lockouts.size(), 0u);
}

TEST_F(FrontScreens, BiometricPromptOpensAfterAShortWaitWhenEnabled)
{
    LockStub stub;
    stub.biometricEnabled = true;
    auto* screen = new PinLockScreen(stub.hooks());
    ScreenHost h(screen, { 420, 800 });
    EXPECT_TRUE(named<QWidget>(screen, QStringLiteral("numpadBiometricButton"))->isVisible());
    EXPECT_EQ(stub.prompts, 0);
    OnboardingTimer::advance(300);
    EXPECT_EQ(stub.prompts, 1);
    EXPECT_EQ(stub.unlocks, 1);

    LockStub off;
    off.biometricEnabled = false;
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    auto* plain = new PinLockScreen(off.hooks());
    ScreenHost h2(plain, { 420, 800 });
    EXPECT_FALSE(named<QWidget>(plain, QStringLiteral("numpadBiometricButton"))->isVisible());
    OnboardingTimer::advance(1000);
    EXPECT_EQ(off.prompts, 0);
    EXPECT_TRUE(visibleTexts(plain).contains(QStringLiteral("Ingiza PIN kuendelea")));
    h2.save(QStringLiteral("lock_sw_420"));
}

// ---- The sign-in burst -------------------------------------------------------------------

TEST_F(FrontScreens, SuccessBurstPlaysOurAnimationAndNothingUnderReducedMotion)
{
    LottieSpot spot(QStringLiteral("assets/lottie/DATA.json"));
    ASSERT_TRUE(spot.isLoaded());
    EXPECT_EQ(spot.frameCount(), 54);
    spot.resize(300, 300);
    spot.showFrame(20);
    const QImage frame = spot.currentFrame();
    ASSERT_FALSE(frame.isNull());
    int painted = 0;
    for (int y = 0; y < frame.height(); y += 3)
        for (int x = 0; x < frame.width(); x += 3)
            painted += qAlpha(frame.pixel(x, y)) > 0;
    EXPECT_GT(painted, 50);
    EXPECT_TRUE(frame.save(screenshotDir() + QStringLiteral("/login_success_burst_frame20.png")));

    MotionService::reducedMotionNotifier().setValue(true);
    LottieSpot still(QStringLiteral("assets/lottie/DATA.json"));
    still.resize(300, 300);
    still.show();
    EXPECT_FALSE(still.isPlaying());
    EXPECT_TRUE(still.currentFrame().isNull());
    MotionService::resetForTesting();

    LottieSpot missing(QStringLiteral("assets/lottie/none.json"));
    EXPECT_FALSE(missing.isLoaded());
}
