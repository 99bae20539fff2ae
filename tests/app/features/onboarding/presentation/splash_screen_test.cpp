// The splash screen's one navigation with its timers shortened ten times, and its picture.

#include "core/constants/app_assets.h"
#include "core/services/localization_service.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "features/onboarding/presentation/splash_screen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// `atMs` stays -1 until the first navigation, which fails any check for an earliest time. The
// clock is started by hooks(), so times count from just before the splash is built.
struct Recorder {
    QStringList went;
    qint64 atMs = -1;
    int warmed = 0;
    QElapsedTimer clock;
};

// The returned hooks keep a reference to `r`, so the recorder must be declared before the splash
// and outlive it.
SplashScreen::Hooks hooks(Recorder& r, bool signedIn, int answerMs, std::optional<QString> path)
{
    SplashScreen::Hooks h;
    // The cases below lean on these numbers: 190 for someone signed out, 150 as the shortest stay
    // when signed in, 250 as the limit for the answer. The last, 450, is the safety timer.
    h.timings = { 190, 150, 250, 450 };
    h.go = [&r](const QString& location) {
        r.went << location;
        r.atMs = r.clock.elapsed();
    };
    h.isSignedIn = [signedIn] { return signedIn; };
    h.resolveInitialAuthenticatedPath = [answerMs, path]() -> QCoro::Task<std::optional<QString>> {
        // Precise: a coarse timer may fire up to 5 % early, before the splash's own timer.
        QTimer answer;
        answer.setTimerType(Qt::PreciseTimer);
        answer.setSingleShot(true);
        // The timer lives in the coroutine's frame, so it survives the wait below without blocking
        // the event loop that drives the splash.
        answer.start(answerMs);
        co_await answer;
        co_return path;
    };
    h.warmCache = [&r] { ++r.warmed; };
    r.clock.start();
    return h;
}

// `earliestMs` is a lower bound and sits 5 ms under the moment expected; no upper bound is
// checked, so a slow machine does not fail the test.
struct NavCase {
    const char* name;
    bool signedIn;
    int answerMs;
    std::optional<QString> path;
    const char* expected;
    int earliestMs;
    int warmed;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of NavCase;
// otherwise failures would print the raw bytes of the row.
void PrintTo(const NavCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class SplashNavigation : public ::testing::TestWithParam<NavCase> { };

TEST_P(SplashNavigation, GoesOnceToTheRightPlace)
{
    const NavCase& c = GetParam();
    Recorder r;
    SplashScreen splash(hooks(r, c.signedIn, c.answerMs, c.path));
    splash.show();
    // Well past every timer, the safety one included.
    QTest::qWait(700);
    // Comparing the whole list catches a second navigation as well as a wrong place.
    EXPECT_EQ(r.went, QStringList { QString::fromUtf8(c.expected) });
    EXPECT_GE(r.atMs, c.earliestMs);
    EXPECT_EQ(r.warmed, c.warmed);
    EXPECT_TRUE(splash.navigated());
}

// An answer after 20 ms still waits for the 150 timer, and one after 200 ms is followed as it
// comes. One due after 400 ms is too late: the splash goes to "/" at about 250. Having no path
// also leads to "/".
INSTANTIATE_TEST_SUITE_P(Cases, SplashNavigation,
    ::testing::Values(NavCase { "signedOut", false, 0, std::nullopt, "/welcome", 185, 1 },
        NavCase { "signedInQuickAnswer", true, 20, QStringLiteral("/sales"), "/sales", 145, 0 },
        NavCase { "signedInLateAnswer", true, 200, QStringLiteral("/sales"), "/sales", 195, 0 },
        NavCase { "signedInNoAnswerInTime", true, 400, QStringLiteral("/sales"), "/", 245, 0 },
        NavCase { "signedInNoPath", true, 10, std::nullopt, "/", 145, 0 }),
    [](const ::testing::TestParamInfo<NavCase>& row) { return std::string(row.param.name); });

TEST(SplashScreen, LeftBeforeAnyTimerNavigatesNowhere)
{
    Recorder r;
    {
        // Destroyed after about 20 ms, well before the shortest timing of 150. The recorder stands
        // outside the block, so a late call would still be counted.
        SplashScreen splash(hooks(r, false, 0, std::nullopt));
        QTest::qWait(20);
    }
    QTest::qWait(600);
    EXPECT_TRUE(r.went.isEmpty());
}

TEST(SplashScreen, PictureAtTheEndOfItsEntrance)
{
    LocalizationService::resetForTesting();
    Recorder r;
    // The late answer and the long timings below keep the splash from navigating while its picture
    // is taken.
    SplashScreen::Hooks h = hooks(r, true, 10000, std::nullopt);
    h.timings.signedInMs = 100000;
    h.timings.safetyMs = 100000;
    SplashScreen splash(h);
    splash.resize(1280, 720);
    splash.show();
    splash.freezeAt(2200);
    const QString folder = QStringLiteral(KIVORA_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QImage picture = splash.grab().toImage();
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/splash.png")));
    // Navy at the edges, amber in the middle.
    const QColor centre = picture.pixelColor(640, 720 / 2 - 145 + 85);
    // The sampled point is x = 640, half the width, and y = 360 - 145 + 85 = 300.
    EXPECT_GT(centre.red(), 200);
    EXPECT_GT(centre.green(), 150);
    EXPECT_LT(picture.pixelColor(4, 360).red(), 60);
}

TEST(OnboardingImages, MissingPicturesFailSilently)
{
    // Relies on an asset root without these pictures, which is why the next test puts the old root
    // back when it ends.
    OnboardingImages::clearForTesting();
    OnboardingImages::warmCache();
    QTest::qWait(50);
    EXPECT_FALSE(OnboardingImages::isCached(OnboardingImages::signUpPath()));
    EXPECT_TRUE(OnboardingImages::provider(OnboardingImages::signUpPath()).isNull());
    EXPECT_EQ(OnboardingImages::warmPaths().size(), 6);
}

// Once someone is signed in the decoded pictures go: a warm-up still running then stores
// nothing, and a sign-in page opened later decodes its picture again, the same as before.
TEST(OnboardingImages, ReleasedPicturesComeBackTheSameWhenAskedAgain)
{
    const QString root = AppAssets::root();
    AppAssets::setRoot(QStringLiteral(KIVORA_SOURCE_DIR "/assets"));
    OnboardingImages::clearForTesting();
    const QString path = OnboardingImages::warmPaths().at(1);
    const QImage shown = OnboardingImages::provider(path);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.width(), OnboardingImages::decodeWidth);
    ASSERT_TRUE(OnboardingImages::isCached(path));

    OnboardingImages::warmCache();
    OnboardingImages::release();
    // Waits for the warm-up jobs to end; checking sooner could miss a picture stored after the
    // release.
    QThreadPool::globalInstance()->waitForDone();
    for (const QString& each : OnboardingImages::warmPaths())
        EXPECT_FALSE(OnboardingImages::isCached(each)) << each.toStdString();
    // QImage shares its pixels by reference count, so emptying the cache leaves this copy whole.
    EXPECT_FALSE(shown.isNull()) << "a page that shows it keeps its copy";

    const QImage again = OnboardingImages::provider(path);
    // Compares the pixels, not the identity of the two images.
    EXPECT_EQ(again, shown);
    EXPECT_TRUE(OnboardingImages::isCached(path));
    OnboardingImages::clearForTesting();
    AppAssets::setRoot(root);
}
