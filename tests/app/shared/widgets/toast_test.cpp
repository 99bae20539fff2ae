/*
 * Shows toasts on a real overlay host and checks their life and their place: replacement, timing,
 * taps, actions, icons, growth, stacking and focus. Some tests pass a screen as the context and
 * let the toast find its host from there; others name the host directly.
 * AppNotification::current() gives the toast now on screen, which a test then follows through a
 * QPointer or measures. The last test checks how floating buttons take their bottom margin from
 * the shell's lift.
 */
#include "core/services/motion_service.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kivora {
namespace {

ToastOptions lasting(int ms)
{
    ToastOptions o;
    o.durationMs = ms;
    return o;
}

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::ensureLoaded();
        // Reduced motion is a process-wide setting, so TearDown has to reset it for the tests that
        // follow.
        MotionService::reducedMotionNotifier().setValue(true);
        host_ = std::make_unique<OverlayHost>();
        shell_ = new QWidget;
        screen_ = new QWidget(shell_);
        // Built with shell_ as its parent, the layout installs itself there, so layout() on the
        // next line is not null.
        new QVBoxLayout(shell_);
        shell_->layout()->addWidget(screen_);
        host_->setPage(shell_);
        host_->resize(420, 800);
        host_->show();
        host_->activateWindow();
        // Focus checks need an active window: QApplication::focusWidget() is null while no window
        // of the program has focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    }
    void TearDown() override
    {
        host_.reset();
        QCoreApplication::processEvents();
        MotionService::resetForTesting();
    }
    QLabel* iconOf(QWidget* toast) { return toast->findChild<QLabel*>("toastIconLabel"); }

    std::unique_ptr<OverlayHost> host_;
    QWidget* shell_ = nullptr;
    QWidget* screen_ = nullptr;
};

TEST_F(ToastTest, ANewToastReplacesTheCurrentOneAtOnceAndKeepsItsFullTime)
{
    AppNotification::showVia(host_.get(), "First", lasting(300));
    // A QPointer turns null when its widget is deleted, so it tells this toast apart from whatever
    // current() returns later.
    QPointer<QWidget> first = AppNotification::current();
    ASSERT_TRUE(first);
    QTest::qWait(200);
    AppNotification::showVia(host_.get(), "Second", lasting(300));
    // No event loop runs between the second showVia and this check, so a deletion left to the loop
    // would fail it.
    EXPECT_FALSE(first) << "the first goes at once, without fading";
    QPointer<QWidget> second = AppNotification::current();
    // About 400 ms after the first toast, its 300 ms are over, while the second has had 200 of its
    // own 300.
    QTest::qWait(200);
    EXPECT_TRUE(second) << "the first toast's timer does not end the second";
    
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second; }, 2000));
    EXPECT_EQ(AppNotification::current(), nullptr);
}

TEST_F(ToastTest, SitsEightyAboveTheBottomPlusTheBarsLift)
{
    struct Case {
        double lift;
        int bottomGap;
    };
    // The gap is 80 plus the lift: 80 + 0 = 80 and 80 + 72 = 152. The second round's toast
    // replaces the first's.
    for (const Case c : { Case { 0, 80 }, Case { 72, 152 } }) {
        NavBarLift::install(shell_)->setLift(c.lift);
        AppNotification::show(screen_, "Saved");
        QWidget* toast = AppNotification::current();
        ASSERT_NE(toast, nullptr);
        QTest::qWait(10);
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge.
        EXPECT_EQ(host_->height() - (toast->geometry().bottom() + 1), c.bottomGap) << c.lift;
        EXPECT_EQ(toast->x(), 16);
        EXPECT_EQ(toast->width(), 420 - 32);
    }
}

TEST_F(ToastTest, IconsFollowTheKindAndTheCallersChoice)
{
    struct Case {
        const char* name;
        std::function<void()> show;
        bool icon;
    };
    const Case cases[] = {
        { "info without icon", [&] { AppNotification::info(screen_, "Hi"); }, false },
        { "info with icon", [&] { AppNotification::info(screen_, "Hi", {}, "sync"); }, true },
        { "success", [&] { AppNotification::success(screen_, "Done"); }, true },
        { "error", [&] { AppNotification::error(screen_, "Failed"); }, true },
        { "warning", [&] { AppNotification::warning(screen_, "Careful"); }, true },
        { "showIcon off",
            [&] {
                ToastOptions o;
                o.type = AppNotificationType::success;
                o.icon = "sync";
                // showIcon wins over both the icon the success kind brings and the one named here.
                o.showIcon = false;
                AppNotification::show(screen_, "x", o);
            },
            false },
    };
    for (const Case& c : cases) {
        c.show();
        ASSERT_NE(AppNotification::current(), nullptr) << c.name;
        EXPECT_EQ(iconOf(AppNotification::current()) != nullptr, c.icon) << c.name;
    }
}

TEST_F(ToastTest, LongMessagesWrapAndTheCardGrowsUpwards)
{
    AppNotification::show(screen_, "Short");
    QTest::qWait(10);
    // The rectangle is copied, because the next show() deletes this card.
    const QRect shortCard = AppNotification::current()->geometry();
    AppNotification::show(screen_, QString("A much longer message that cannot fit on one line ").repeated(4));
    QTest::qWait(10);
    const QRect longCard = AppNotification::current()->geometry();
    EXPECT_GT(longCard.height(), shortCard.height());
    EXPECT_EQ(longCard.bottom(), shortCard.bottom());
    EXPECT_LT(longCard.top(), shortCard.top());
}

TEST_F(ToastTest, TapDismissesAndTheTimerThenDoesNothingMore)
{
    AppNotification::showVia(host_.get(), "Tap me", lasting(100));
    QPointer<QWidget> toast = AppNotification::current();
    QTest::qWait(20);
    QTest::mouseClick(toast, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast; }, 2000));
    // The tap came some 20 ms into the toast's 100, so another 150 ms carries the test past the
    // moment its timer was due.
    QTest::qWait(150);
    EXPECT_EQ(AppNotification::current(), nullptr);
}

TEST_F(ToastTest, ActionRunsThenDismissesAndAmpersandsStayText)
{
    int ran = 0;
    ToastOptions o;
    o.action = ToastAction { "Undo & keep", [&] { ++ran; }, std::nullopt };
    AppNotification::showVia(host_.get(), "Deleted", o);
    QPointer<QWidget> toast = AppNotification::current();
    QTest::qWait(20);
    auto* button = toast->findChild<QPushButton*>("toastActionButton");
    ASSERT_NE(button, nullptr);
    // A button reads a single ampersand as the mark of a shortcut key, so the label has it doubled
    // to show one.
    EXPECT_EQ(button->text(), "Undo && keep");
    button->click();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast; }, 2000));
}

TEST_F(ToastTest, NoToastForAContextThatIsGoneOrOutsideAnyHost)
{
    QPointer<QWidget> screen = screen_;
    delete screen_;
    AppNotification::show(screen, "Nobody sees this");
    EXPECT_EQ(AppNotification::current(), nullptr);
    QWidget loose;
    AppNotification::show(&loose, "Nor this");
    EXPECT_EQ(AppNotification::current(), nullptr);
}

TEST_F(ToastTest, ToastSitsAboveDialogsAndTakesNoFocus)
{
    auto* field = new QLineEdit;
    OverlayEntry* dialog = host_->open(OverlayKind::dialog, field);
    ASSERT_EQ(QApplication::focusWidget(), field);
    AppNotification::show(screen_, "Above");
    const QObjectList children = host_->children();
    // Among sibling widgets a later place in children() means nearer the top.
    EXPECT_GT(children.indexOf(AppNotification::current()), children.indexOf(dialog));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(NavBarLiftTest, LiftIsZeroOutsideTheShellAndPaddingNeverNegative)
{
    QWidget outside;
    EXPECT_EQ(NavBarLift::of(&outside), 0);
    QWidget shell;
    auto* inner = new QWidget(&shell);
    auto* fab = new NavAwareFab(new QPushButton("+"), inner);
    EXPECT_EQ(fab->bottomPadding(), 0);
    NavBarLift* lift = NavBarLift::install(&shell);
    int told = 0;
    QObject::connect(lift, &NavBarLift::liftChanged, &shell, [&] { ++told; });
    lift->setLift(64);
    lift->setLift(64);
    EXPECT_EQ(told, 1) << "only a real change is told";
    EXPECT_EQ(NavBarLift::of(fab), 64);
    EXPECT_EQ(fab->bottomPadding(), 64);
    EXPECT_EQ(fab->layout()->contentsMargins().bottom(), 64);
    lift->setLift(-5);
    EXPECT_EQ(fab->bottomPadding(), 0);

    // A page built first and placed in the shell afterwards (as the router does) follows the
    // shell's lift once shown there.
    lift->setLift(80);
    auto* page = new QWidget;
    // At this point the page has no shell above it, so the button can't find a lift until after
    // setParent().
    auto* pageFab = new NavAwareFab(new QPushButton("+"), new QWidget(page));
    page->setParent(&shell);
    shell.show();
    page->show();
    EXPECT_EQ(pageFab->layout()->contentsMargins().bottom(), 80);
    lift->setLift(90);
    EXPECT_EQ(pageFab->layout()->contentsMargins().bottom(), 90);
}

} // namespace
} // namespace kivora
