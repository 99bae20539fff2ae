/*
 * Checks how the kit's helpers and widgets behave, by calling them directly and reading back text,
 * sizes and state instead of pictures. Tables of input and expected output cover the initials and
 * status labels, while the focus and skeleton tests run a real event loop because their effects
 * come later. Tests that change the language or the motion setting reset it at their end, since
 * both are shared by the whole process. The SmartSkeleton tests share a fixture, and their waits
 * are chosen around its delay.
 */
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/select_on_focus.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(SelectOnFocusTest, TypingIntoAFieldThatHoldsAValueReplacesIt)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    auto* quantity = new QLineEdit(QStringLiteral("1"), &window);
    auto* reorder = new QLineEdit(QStringLiteral("5"), &window);
    column->addWidget(other);
    column->addWidget(quantity);
    column->addWidget(reorder);
    selectAllOnFocus(quantity);
    selectAllOnFocus(reorder);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Focus starts on another field, so the click below is a real change of focus and triggers the
    // selection.
    other->setFocus();
    // By the mouse: the press that gives focus places the cursor, then the value is selected.
    QTest::mouseClick(quantity, Qt::LeftButton, {}, QPoint(quantity->width() - 4, quantity->height() / 2));
    // Lets the selection happen before typing. Keys sent too early would be added to the old 1
    // instead of replacing it.
    QTest::qWait(10);
    QTest::keyClicks(quantity, QStringLiteral("40"));
    EXPECT_EQ(quantity->text(), QStringLiteral("40")); // not "140"
    // By the keyboard.
    QTest::keyClick(quantity, Qt::Key_Tab);
    QTest::qWait(10);
    // keyClicks() sends keys to the given widget whether it has focus or not, so this check is
    // what proves that Tab moved there.
    ASSERT_TRUE(reorder->hasFocus());
    QTest::keyClicks(reorder, QStringLiteral("10"));
    EXPECT_EQ(reorder->text(), QStringLiteral("10")); // not "510"
}

// Runs of spaces count as one separator and words after the second are dropped: three names give
// JP. Blank input gives a question mark, and the joined emoji counts as one character although it
// consists of several code points.
TEST(PosInitialsTest, TakesWholeGraphemesOfTheFirstTwoWords)
{
    const std::pair<QString, QString> cases[] = {
        { "", "?" },
        { "   ", "?" },
        { "maria", "M" },
        { "john   peter  smith", "JP" },
        { "\u00e9mile zola", "\u00c9Z" },
        { "e\u0301mile", "E\u0301" }, // e + combining acute stays one character
        { QString::fromUtf8("👩‍👧 shop"), QString::fromUtf8("👩‍👧S") },
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(posInitials(name), initials) << name.toStdString();
}

// Case and outer spaces are forgiven, inner spelling is not: "written off" with a space misses the
// key written_off and falls back to Pending, as the empty string does.
TEST(PaymentStatusChipTest, StatusIsTrimmedAndLowerCasedThenMatchedExactly)
{
    const std::pair<QString, QString> cases[] = {
        { "PAID", "Paid" },
        { "  paid ", "Paid" },
        { "Written_Off", "Written Off" },
        { "written off", "Pending" },
        { "pending", "Pending" },
        { "", "Pending" },
        { "overdue", "Overdue" },
    };
    for (const auto& [status, label] : cases)
        EXPECT_EQ(PaymentStatusChip::lookFor(status).english, label) << status.toStdString();
    EXPECT_EQ(PaymentStatusChip::lookFor("paid").foreground, QColor(0x059669));
    // An unknown status also gets the fallback colour, not only the fallback label.
    EXPECT_EQ(PaymentStatusChip::lookFor("x").foreground, QColor(0xD97706));
    // Switched only now, because the table above reads the English text of the look while label()
    // follows the current language.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(PaymentStatusChip("draft").label(), "Rasimu");
    LocalizationService::resetForTesting();
}

TEST(EmptyStateTest, ButtonOnlyWithBothLabelAndAction)
{
    int pressed = 0;
    EmptyState both("inventory_2", "Nothing", "Add one", "Add", [&] { ++pressed; });
    ASSERT_NE(both.actionButton(), nullptr);
    both.actionButton()->click();
    EXPECT_EQ(pressed, 1);
    // The temporary lives until the end of the statement, long enough to ask whether it has a
    // button.
    EXPECT_EQ(EmptyState("x", "t", "s", "Add", {}).actionButton(), nullptr);
    EXPECT_EQ(EmptyState("x", "t", "s", "", [] {}).actionButton(), nullptr);
    // Outside text shows as text.
    EmptyState markup("x", "<b>bold</b>", "s");
    auto* title = markup.findChild<QLabel*>("emptyStateTitleLabel");
    // With the default QLabel format the tags would be read as rich text and the title would turn
    // bold; plain text shows them as typed.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

// Dividers stand between stats, so n stats have n - 1: one gives 0, three give 2. A header without
// a search field must ignore the request to show one.
TEST(HeaderKitTest, PillDividersAndSearchSlot)
{
    const HeaderPillStat a { "A", "1", Qt::black };
    EXPECT_EQ(HeaderStatsPill({ a }).dividerCount(), 0);
    EXPECT_EQ(HeaderStatsPill({ a, a, a }).dividerCount(), 2);

    // Without this, the heights read straight after setShowSearch() could be values from the
    // middle of the animation.
    MotionService::reducedMotionNotifier().setValue(true);
    DarkHeaderShell noSearch(new QLabel("T"), new QWidget, new HeaderStatsPill({ a }));
    const int before = noSearch.blockHeight();
    noSearch.setShowSearch(true);
    EXPECT_FALSE(noSearch.hasSearchSlot());
    EXPECT_EQ(noSearch.blockHeight(), before);

    auto* field = new HeaderSearchField("Search");
    DarkHeaderShell withSearch(new QLabel("T"), new QWidget, new HeaderStatsPill({ a }), field);
    const int closed = withSearch.blockHeight();
    withSearch.setShowSearch(true);
    // The open slot adds a gap of 14 and a field of 44, 58 pixels together, and closing it must
    // give back exactly that.
    EXPECT_EQ(withSearch.blockHeight(), closed + 14 + 44);
    withSearch.setShowSearch(false);
    EXPECT_EQ(withSearch.blockHeight(), closed);
    MotionService::resetForTesting();
}

TEST(HeaderKitTest, ClearIconEmptiesTheFieldAndTellsOnce)
{
    HeaderSearchField field("Search");
    EXPECT_FALSE(field.showsClear());
    field.setText("abc");
    field.setShowClear(true);
    // The spy starts after the text is set, so only the signal from clearByIcon() is counted.
    QSignalSpy changed(&field, &HeaderSearchField::changed);
    field.clearByIcon();
    EXPECT_EQ(field.text(), "");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "");
}

// Both handles are built the same way; the overlay kind they are opened in makes the difference,
// 20 pixels in the sheet and 12 in the panel.
TEST(SheetHandleTest, TakesTwelveAndDrawsNothingInASidePanel)
{
    OverlayHost host;
    host.resize(1280, 800);
    auto* inSheet = new SheetHandle;
    host.open(OverlayKind::bottomSheet, inSheet);
    EXPECT_EQ(inSheet->sizeHint().height(), 20);
    auto* inPanel = new SheetHandle;
    host.open(OverlayKind::sidePanel, inPanel);
    EXPECT_EQ(inPanel->height(), 12);
}

class SmartSkeletonTest : public ::testing::Test {
protected:
    // 60 is the delay in milliseconds before the placeholder may appear; the tests wait 20 to stay
    // below it and 80 to go past it.
    SmartSkeleton smart { new QWidget, new QWidget, nullptr, 60, 0 };
};

TEST_F(SmartSkeletonTest, ShortLoadsNeverShowThePlaceholder)
{
    smart.setState(true, false);
    QTest::qWait(20);
    smart.setState(false, true);
    // At least 100 ms have passed since loading began, so a timer left running by the finished
    // load would have shown the placeholder by now.
    QTest::qWait(80);
    EXPECT_FALSE(smart.isSkeletonShown());
}

TEST_F(SmartSkeletonTest, LongLoadsShowItAfterTheDelayUntilData)
{
    smart.setState(true, false);
    // Polls for up to 2 seconds instead of sleeping for a fixed time, so a slow machine does not
    // fail the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return smart.isSkeletonShown(); }, 2000));
    smart.setState(true, false);
    EXPECT_FALSE(smart.isTimerPending()) << "no second timer while shown";
    smart.setState(false, true);
    EXPECT_FALSE(smart.isSkeletonShown());
}

// Loading while data is present keeps the old content on screen, so no timer may start and the
// placeholder must stay hidden even after the delay.
TEST_F(SmartSkeletonTest, ReloadThatKeepsItsDataStartsNoTimer)
{
    smart.setState(true, true);
    EXPECT_FALSE(smart.isTimerPending());
    QTest::qWait(80);
    EXPECT_FALSE(smart.isSkeletonShown());
}

TEST(SkeletonTest, FlatRowsFillAFixedAreaWithoutScrolling)
{
    QWidget area;
    auto* rows = FlatRowsSkeleton(3, true, false, &area);
    area.resize(400, 600);
    rows->resize(400, 600);
    EXPECT_EQ(rows->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // Only the third flag differs in meaning between the two calls: false lets the rows fill the
    // area, true keeps them at their own height.
    EXPECT_EQ(FlatRowsSkeleton(3, true, true)->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

TEST(SkeletonTest, ListTileBarsFollowTheWindowWidth)
{
    QWidget window;
    window.resize(1000, 400);
    auto* tile = SkeletonListTile(&window);
    window.show();
    QCoreApplication::processEvents();
    QList<int> widths;
    for (auto* box : tile->findChildren<ShimmerBox*>())
        widths << box->width();
    // In a window 1000 wide the two bars are 420 and 280, that is 42% and 28% of it. The failure
    // text gives the number of boxes found.
    EXPECT_TRUE(widths.contains(420)) << widths.size();
    EXPECT_TRUE(widths.contains(280));
}

} // namespace
} // namespace kivora
