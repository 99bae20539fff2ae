/*
 * Drives a real, active OverlayHost window through opening, stacking, focusing, dismissing and
 * destroying overlays. Tests put a plain form in an overlay, act on the entry with keys, clicks or
 * close(), and read the outcome from the coroutine result, the geometry or the focus widget.
 * Results arrive through the event loop, so a test has to let it run before looking at them.
 * Reduced motion and the open-sheet count are process-wide, which is why the fixture puts both
 * back after each test.
 */
#include "core/services/motion_service.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "../../core/services/wait_for_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kivora {
namespace {

// Returns a parentless widget for an overlay to take in. Field names are built from the form's
// name and a zero-based index, so form("sheet", 3) holds sheetField0LineEdit to
// sheetField2LineEdit, and the focus tests look them up by those names. The minimum height is what
// makes a sheet tall enough to drag or to hit its height cap.
QWidget* form(const QString& name, int fields, int height = 200)
{
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* layout = new QVBoxLayout(w);
    for (int i = 0; i < fields; ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("%1Field%2LineEdit").arg(name).arg(i));
        layout->addWidget(edit);
    }
    w->setMinimumHeight(height);
    return w;
}

class OverlayHostTest : public ::testing::Test {
protected:
    // Reduced motion is switched on before the host exists, since the tests read surface geometry
    // straight after opening. The window must be active or QApplication::focusWidget() would be
    // null. Focus starts in the page's field, which gives a closing overlay a known place to
    // return it to.
    void SetUp() override
    {
        MotionService::reducedMotionNotifier().setValue(true);
        host_ = std::make_unique<OverlayHost>();
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        pageField_ = new QLineEdit;
        pageField_->setObjectName(QStringLiteral("pageLineEdit"));
        layout->addWidget(pageField_);
        host_->setPage(page);
        host_->resize(420, 800);
        host_->show();
        host_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
        pageField_->setFocus();
    }
    // The host goes first and the event loop then runs, so that whatever its destruction queued is
    // handled before the shared notifiers are reset. Resetting the count earlier would let a late
    // removal leak into the next test.
    void TearDown() override
    {
        host_.reset();
        QCoreApplication::processEvents();
        MotionService::resetForTesting();
        sheetOpenNotifier().setValue(0);
    }
    std::unique_ptr<OverlayHost> host_;
    // Owned by the page, and through it by the host, so it dangles once host_ is reset.
    QLineEdit* pageField_ = nullptr;
};

TEST_F(OverlayHostTest, ResultArrivesOnceWithTheClosingValue)
{
    OverlayEntry* entry = host_->open(OverlayKind::dialog, form("dialog", 1));
    int resumed = 0;
    std::optional<QVariant> got;
    // A QCoro task runs eagerly up to its first suspension, so the waiter is already registered
    // when close() is called. The lambda stays in a named variable because the coroutine still
    // reaches its captures through that object after it resumes.
    auto waiter = [&]() -> QCoro::Task<> {
        got = co_await entry->result();
        ++resumed;
    };
    auto task = waiter();
    entry->close(QVariant(42));
    entry->close(QVariant(7));
    EXPECT_EQ(resumed, 0) << "resumed from the event loop, not inside close()";
    EXPECT_TRUE(QTest::qWaitFor([&] { return resumed == 1; }, 2000));
    // Gives a second resumption, caused by the second close(), the chance to show up before the
    // count is checked again.
    QTest::qWait(10);
    EXPECT_EQ(resumed, 1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->toInt(), 42);
}

TEST_F(OverlayHostTest, HostGoingAwayResumesEveryWaiterWithNone)
{
    // Two waiters are left pending, one through each helper. The count is 1 because the dialog is
    // not a sheet.
    auto sheet = showAppSheet<int>(host_.get(), [] { return form("sheet", 1); });
    auto dialog = showOverlay<QString>(host_.get(), OverlayKind::dialog, form("dialog", 1));
    EXPECT_EQ(sheetOpenNotifier().value(), 1);
    // Neither overlay is closed first. Destroying the host has to complete both results with no
    // value and also take the sheet out of the count, or a caller would stay suspended for good.
    host_.reset();
    EXPECT_EQ(test::waitForTask(std::move(sheet)), std::nullopt);
    EXPECT_EQ(test::waitForTask(std::move(dialog)), std::nullopt);
    EXPECT_EQ(sheetOpenNotifier().value(), 0);
}

TEST_F(OverlayHostTest, TypedResultOfTheWrongTypeIsNone)
{
    OverlayEntry* entry = host_->open(OverlayKind::dialog, form("dialog", 1));
    auto task = entry->resultAs<int>();
    // A string is handed to a caller that asked for an int. QVariant::toInt() would turn it into
    // 0, which looks like a real answer, so the typed result reports nothing instead.
    entry->close(QVariant(QStringLiteral("not a number")));
    EXPECT_EQ(test::waitForTask(std::move(task)), std::nullopt);
}

TEST_F(OverlayHostTest, LaterOverlaysCoverEarlierOnesAndDialogsCoverTheModalStack)
{
    OverlayEntry* sheet = host_->open(OverlayKind::bottomSheet, form("sheet", 1));
    OverlayEntry* dialog = host_->open(OverlayKind::dialog, form("dialog", 1));
    // A scanner opened from the sheet after the dialog still goes under the dialog, above the
    // sheet.
    OverlayEntry* scanner = host_->open(OverlayKind::fullWindow, form("scanner", 1));
    // The list runs from bottom to top and follows the stacking, not the order of opening: the
    // scanner was opened last but sits in the middle.
    EXPECT_EQ(host_->overlays(), (QList<OverlayEntry*> { sheet, scanner, dialog }));
    const QObjectList children = host_->children();
    // Qt paints sibling widgets in child order, so a higher index means nearer the top.
    const auto z = [&](QObject* o) { return children.indexOf(o); };
    EXPECT_LT(z(host_->page()), z(sheet));
    EXPECT_LT(z(sheet), z(scanner));
    EXPECT_LT(z(scanner), z(dialog));
    dialog->close();
    QCoreApplication::processEvents();
    // childAt() gives the deepest visible child at a point. Hitting the scanner or something
    // inside it shows that the sheet beneath cannot be pressed there.
    QWidget* atSheet = host_->childAt(sheet->surface()->geometry().center());
    EXPECT_TRUE(atSheet == scanner || scanner->isAncestorOf(atSheet))
        << "the task screen covers the sheet";
}

TEST_F(OverlayHostTest, ASheetOpenedFromADialogCoversItAndWhatItOpensDoesToo)
{
    QWidget* paper = form("paper", 1);
    OverlayEntry* dialog = host_->open(OverlayKind::dialog, paper);
    QWidget* actions = nullptr;
    // The context is a widget inside the dialog, not the host, and that is what lifts this sheet
    // above the dialog. The builder also keeps its content, which then serves as the context for
    // the confirmation.
    OverlayEntry* sheet = openAppSheet(paper, [&] { return actions = form("actions", 1); });
    ASSERT_TRUE(sheet);
    EXPECT_EQ(host_->topOverlay(), sheet);
    const QObjectList children = host_->children();
    EXPECT_LT(children.indexOf(dialog), children.indexOf(sheet));
    // The first press on the sheet's surface reaches the sheet, not the dialog's barrier.
    QCoreApplication::processEvents();
    QWidget* hit = host_->childAt(sheet->surface()->geometry().center());
    EXPECT_TRUE(hit == sheet || sheet->isAncestorOf(hit));
    // A confirmation asked for from the sheet stacks above it.
    auto confirm = showOverlay(actions, OverlayKind::dialog, form("confirm", 1));
    EXPECT_EQ(host_->topOverlay()->content()->objectName(), QStringLiteral("confirm"));
    // Overlays are closed from the top down, and the confirmation's task is then run to its end so
    // that no coroutine is left suspended.
    host_->topOverlay()->close();
    sheet->close();
    dialog->close();
    test::waitForTask(std::move(confirm));
}

TEST_F(OverlayHostTest, TabStaysInTheTopOverlayAndEscapeClosesIt)
{
    OverlayEntry* entry = host_->open(OverlayKind::bottomSheet, form("sheet", 3));
    auto result = entry->result();
    QWidget* first = entry->findChild<QLineEdit*>(QStringLiteral("sheetField0LineEdit"));
    ASSERT_EQ(QApplication::focusWidget(), first);
    QStringList walk;
    // Four Tabs over three fields force a wrap: from field 0 the focus goes to 1, 2, 0 and 1. The
    // page's field does not appear in the walk, and the Backtab afterwards steps from 1 back to 0.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walk,
        QStringList({ "sheetField1LineEdit", "sheetField2LineEdit", "sheetField0LineEdit",
            "sheetField1LineEdit" }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "sheetField0LineEdit");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(test::waitForTask(std::move(result)), std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), pageField_) << "focus goes back where it was";
}

TEST_F(OverlayHostTest, BackHandlerCanKeepTheOverlayOpen)
{
    OverlayEntry* entry = host_->open(OverlayKind::fullWindow, form("task", 1));
    bool allow = false;
    // Returning true means the handler has dealt with the back action and the overlay stays. With
    // allow false it returns true; once allow is true it returns false and Escape closes the
    // overlay.
    entry->setBackHandler([&] { return !allow; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(entry->isClosing());
    allow = true;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(entry->isClosing());
}

TEST_F(OverlayHostTest, BarrierTapDismissesAndTapsOnTheSurfaceDoNot)
{
    OverlayEntry* entry = host_->open(OverlayKind::bottomSheet, form("sheet", 1, 200));
    const QRect surface = entry->surface()->geometry();
    // QRect::bottom() is inclusive, so in a host 800 high a sheet flush with the lower edge ends
    // at 799.
    EXPECT_EQ(surface.bottom(), 799);
    QTest::mouseClick(entry, Qt::LeftButton, {}, surface.center());
    EXPECT_FALSE(entry->isClosing());
    // Clicks go to the entry itself, which tells barrier from surface by position. A sheet takes
    // at most 640 of the 800 pixels, so its top is at 160 or lower and y 20 is always on the
    // barrier.
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(210, 20));
    EXPECT_TRUE(entry->isClosing());
}

TEST_F(OverlayHostTest, DraggingASheetDownFarEnoughDismissesIt)
{
    OverlayEntry* entry = host_->open(OverlayKind::bottomSheet, form("sheet", 1, 300));
    const QRect surface = entry->surface()->geometry();
    // The grab point is just inside the top edge of the surface.
    const QPoint start(surface.center().x(), surface.top() + 4);
    QTest::mousePress(entry, Qt::LeftButton, {}, start);
    QTest::mouseMove(entry, start + QPoint(0, 40));
    QTest::mouseRelease(entry, Qt::LeftButton, {}, start + QPoint(0, 40));
    EXPECT_FALSE(entry->isClosing()) << "a short drag springs back";
    EXPECT_EQ(entry->surface()->geometry(), surface);
    // The same gesture is repeated from the same point, which works because the surface has
    // returned to its old place. The distance that dismisses therefore lies above 40 and at or
    // below 150 pixels.
    QTest::mousePress(entry, Qt::LeftButton, {}, start);
    QTest::mouseMove(entry, start + QPoint(0, 150));
    QTest::mouseRelease(entry, Qt::LeftButton, {}, start + QPoint(0, 150));
    EXPECT_TRUE(entry->isClosing());
}

TEST_F(OverlayHostTest, SheetHeightIsCappedAtFourFifthsOfTheHost)
{
    OverlayEntry* tall = host_->open(OverlayKind::bottomSheet, form("tall", 1, 2000));
    // The form asks for 2000, but 800 * 0.8 = 640.
    EXPECT_EQ(tall->surface()->height(), 640);
}

TEST_F(OverlayHostTest, WideHostsOpenSidePanelsWhoseContentIsNarrow)
{
    struct Case {
        QSize size;
        OverlayKind kind;
        int panelWidth;
    };
    // Both limits are tested at their edge: 840 by 500 is just wide enough for a side panel, while
    // 839 wide or 499 high falls back to a bottom sheet however large the other side is.
    const Case cases[] = {
        { { 840, 500 }, OverlayKind::sidePanel, 460 },
        { { 839, 800 }, OverlayKind::bottomSheet, 0 },
        { { 1280, 499 }, OverlayKind::bottomSheet, 0 },
        { { 1280, 800 }, OverlayKind::sidePanel, 460 },
    };
    for (const Case& c : cases) {
        host_->resize(c.size);
        QWidget* content = nullptr;
        OverlayEntry* entry = openAppSheet(host_.get(), [&] { return content = form("c", 1); });
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind(), c.kind) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(AppSheetScope::isSidePanelOf(content), c.kind == OverlayKind::sidePanel);
        if (c.kind == OverlayKind::sidePanel) {
            EXPECT_EQ(entry->surface()->width(), c.panelWidth);
            // QRect::right() is inclusive, so a panel flush with an 840 wide host ends at 839.
            EXPECT_EQ(entry->surface()->geometry().right(), c.size.width() - 1);
            // Width is judged by the panel that holds the content. At 460 it is below the 840
            // needed, even in a host 1280 wide.
            EXPECT_FALSE(OverlayHost::isWideFor(content)) << "the panel is its window";
            // A sheet from inside the panel is a bottom sheet over the panel, capped by it.
            QWidget* inner = nullptr;
            OverlayEntry* sheet = openAppSheet(content, [&] { return inner = form("i", 1, 3000); });
            EXPECT_EQ(sheet->kind(), OverlayKind::bottomSheet);
            EXPECT_FALSE(AppSheetScope::isSidePanelOf(inner));
            EXPECT_EQ(sheet->surface()->width(), c.panelWidth);
            // The cap follows the panel's height, which here is the host's: 500 gives 400 and 800
            // gives 640, although the form asks for 3000.
            EXPECT_EQ(sheet->surface()->height(), static_cast<int>(c.size.height() * 0.8));
            sheet->close();
        } else {
            EXPECT_EQ(OverlayHost::isWideFor(content), false);
        }
        entry->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(OverlayHostTest, SheetCountFollowsOnlyBottomSheets)
{
    OverlayEntry* a = host_->open(OverlayKind::bottomSheet, form("a", 1));
    OverlayEntry* b = host_->open(OverlayKind::bottomSheet, form("b", 1));
    OverlayEntry* d = host_->open(OverlayKind::dialog, form("d", 1));
    EXPECT_EQ(sheetOpenNotifier().value(), 2);
    d->close();
    EXPECT_EQ(sheetOpenNotifier().value(), 2);
    b->close();
    // Closing b brings the count to 1, and destroying the entry directly has to bring it to 0.
    // Counting down in close() alone would leave it stuck at 1.
    delete a; // gone without a close
    EXPECT_EQ(sheetOpenNotifier().value(), 0);
    // One removal too many must leave the count at 0, since a negative value would hide the next
    // sheet that opens.
    AppSheetObserver::didRemove(true);
    EXPECT_EQ(sheetOpenNotifier().value(), 0) << "never below 0";
}

} // namespace
} // namespace kivora
