/*
 * Checks when animations are dropped, what the transition frames look like at their ends, and how
 * a played transition starts and finishes. Reduced motion comes from two notifiers, the app's own
 * setting and the desktop's, and either one is enough. frameAt() is checked as plain numbers,
 * while play() runs on real widgets with a callback that counts how often the end is reported.
 */
#include "core/services/motion_service.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/desktop_animations.h"

#include <QAbstractAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kivora {
namespace {

class AppMotionTest : public ::testing::Test {
protected:
    // Both values are shared by the whole process, so a test that left one set would switch off
    // the animations in the next.
    void TearDown() override
    {
        MotionService::resetForTesting();
        DesktopAnimations::disabledNotifier().setValue(false);
    }
};

TEST_F(AppMotionTest, EitherTheSettingOrTheDesktopStopsAnimations)
{
    struct Case {
        bool setting;
        bool desktopDisabled;
        bool reduce;
    };
    // All four combinations; only the one with both off lets animations run.
    for (const Case c : { Case { false, false, false }, Case { true, false, true },
             Case { false, true, true }, Case { true, true, true } }) {
        MotionService::reducedMotionNotifier().setValue(c.setting);
        DesktopAnimations::disabledNotifier().setValue(c.desktopDisabled);
        EXPECT_EQ(AppMotion::reduceMotion(), c.reduce) << c.setting << c.desktopDisabled;
    }
}

TEST_F(AppMotionTest, TransitionsStartOnThePageBelowAndEndOnTheTopPage)
{
    for (PageTransition t : { PageTransition::fadeThrough, PageTransition::sharedAxisHorizontal,
             PageTransition::rise }) {
        // Progress runs from 0 to 1. At 0 the top page is invisible over an unmoved page below,
        // and at 1 it is opaque, in place and at full size, so removing the cover causes no jump.
        const TransitionFrame start = AppMotion::frameAt(t, 0);
        const TransitionFrame end = AppMotion::frameAt(t, 1);
        EXPECT_DOUBLE_EQ(start.topOpacity, 0);
        EXPECT_DOUBLE_EQ(start.belowOpacity, 1);
        EXPECT_DOUBLE_EQ(start.belowDx, 0);
        EXPECT_DOUBLE_EQ(end.topOpacity, 1);
        EXPECT_DOUBLE_EQ(end.topScale, 1);
        EXPECT_DOUBLE_EQ(end.topDx, 0);
        EXPECT_DOUBLE_EQ(end.topDy, 0);
    }
    EXPECT_DOUBLE_EQ(AppMotion::frameAt(PageTransition::fadeThrough, 0).topScale, 0.98);
    EXPECT_DOUBLE_EQ(AppMotion::frameAt(PageTransition::fadeThrough, 1).belowOpacity, 0);
    EXPECT_DOUBLE_EQ(AppMotion::frameAt(PageTransition::sharedAxisHorizontal, 0).topDx, 0.06);
    EXPECT_DOUBLE_EQ(AppMotion::frameAt(PageTransition::sharedAxisHorizontal, 1).belowDx, -0.02);
    EXPECT_DOUBLE_EQ(
        AppMotion::frameAt(PageTransition::sharedAxisHorizontal, 1).belowOpacity, 0.92);
    EXPECT_DOUBLE_EQ(AppMotion::frameAt(PageTransition::rise, 0).topDy, 0.06);
    // A rise moves vertically only, so halfway through the page below has not shifted sideways.
    EXPECT_DOUBLE_EQ(AppMotion::frameAt(PageTransition::rise, 0.5).belowDx, 0);
}

// The parent is declared first because the two pages are created as its children. It also owns
// them, so they need no delete of their own.
struct Pages {
    QWidget parent;
    QWidget* below = new QWidget(&parent);
    QWidget* top = new QWidget(&parent);
    Pages()
    {
        parent.resize(420, 800);
        parent.show();
    }
};

TEST_F(AppMotionTest, ReducedMotionShowsTheEndAtOnce)
{
    DesktopAnimations::disabledNotifier().setValue(true);
    Pages pages;
    int done = 0;
    // With motion reduced no animation is returned, and the callback has already run when play()
    // returns. Callers must be ready for it that early.
    EXPECT_EQ(AppMotion::play(PageTransition::fadeThrough, pages.top, pages.below, 200, false,
                  [&] { ++done; }),
        nullptr);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(pages.parent.findChild<QWidget*>(QStringLiteral("pageTransitionCover")), nullptr);
}

TEST_F(AppMotionTest, TransitionCoversBothPagesThenGoesAwayAndReportsOnce)
{
    Pages pages;
    int done = 0;
    QAbstractAnimation* animation = AppMotion::play(
        PageTransition::sharedAxisHorizontal, pages.top, pages.below, 60, false, [&] { ++done; });
    ASSERT_NE(animation, nullptr);
    EXPECT_NE(pages.parent.findChild<QWidget*>(QStringLiteral("pageTransitionCover")), nullptr);
    // With an animation the report must come later, from the event loop, not from within play().
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 5000));
    // The cover may go a little after the report, so it gets a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !pages.parent.findChild<QWidget*>(QStringLiteral("pageTransitionCover")); },
        5000));
    // Leaves time for a wrong second report to arrive before the count is checked again.
    QTest::qWait(20);
    EXPECT_EQ(done, 1);
}

} // namespace
} // namespace kivora
