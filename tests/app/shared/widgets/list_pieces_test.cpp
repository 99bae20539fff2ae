/*
 * Checks the responsive list from its geometry up to the helpers attached to it. The layout is
 * first fed plain numbers; then a real view with a model gets mouse, wheel and key events, and the
 * delegate, swipe, refresh and skeleton pieces follow. Taps, long presses, fades and wheel pauses
 * run on timers, so those tests wait a little longer than the interval concerned. Positions come
 * from the view's current layout, which is why the fixtures show the view and process events
 * before a test asks for any. Language and reduced motion are shared by the whole process, and the
 * tests that change them reset them.
 */
#include "list_fixture.h"

#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/kit/responsive_list_layout.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/skeleton/smart_when.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QCoroTimer>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::ListRowsModel;

// ---- layout

TEST(ResponsiveListLayoutTest, ColumnsAndCellsByWidth)
{
    // Cards lose 32 for the side margins and 12 for each gap: at 724 that leaves (724 - 32 - 12) /
    // 2 = 340, and at 1076 three cells of 340. Tiles use gaps of 14, so 1280 gives (1248 - 84) /
    // 7, about 166.3. Rows round up, 5 items in 2 columns taking 3, and an empty list has columns
    // but no rows.
    const struct {
        double width;
        bool wide;
        int count;
        ResponsiveListLayout::Mode mode;
        int columns;
        double cellWidth;
        int rows;
    } cases[] = {
        { 700, false, 5, ResponsiveListLayout::Mode::singleColumn, 1, 700, 5 },
        { 723, false, 5, ResponsiveListLayout::Mode::singleColumn, 1, 723, 5 },
        { 724, false, 5, ResponsiveListLayout::Mode::gridCards, 2, (724 - 32 - 12) / 2.0, 3 },
        { 1076, false, 7, ResponsiveListLayout::Mode::gridCards, 3, (1076 - 32 - 24) / 3.0, 3 },
        { 420 + 32, true, 5, ResponsiveListLayout::Mode::tiles, 3, (420 - 28) / 3.0, 2 },
        { 1280, true, 0, ResponsiveListLayout::Mode::tiles, 7, (1248 - 84) / 7.0, 0 },
    };
    // A new layout for each case, so no result can come from the case before. The width is printed
    // on failure to tell which case broke.
    for (const auto& c : cases) {
        ResponsiveListLayout layout;
        ResponsiveListLayout::Input in;
        in.width = c.width;
        in.wide = c.wide;
        in.count = c.count;
        in.bottomSpace = 120;
        in.itemHeight = [](int, double) { return 72.0; };
        layout.layout(in);
        EXPECT_EQ(layout.mode(), c.mode) << c.width;
        EXPECT_EQ(layout.columns(), c.columns) << c.width;
        // Thirds and sevenths have no exact double, hence the tolerance.
        EXPECT_NEAR(layout.cellWidth(), c.cellWidth, 1e-9) << c.width;
        EXPECT_EQ(layout.rows(), c.rows) << c.width;
    }
    EXPECT_EQ(ResponsiveListLayout::cardColumnsFor(700), 1);
    EXPECT_EQ(ResponsiveListLayout::cardColumnsFor(724), 2);
}

TEST(ResponsiveListLayoutTest, MarginsGapsAndTheEmptyCell)
{
    ResponsiveListLayout layout;
    ResponsiveListLayout::Input in;
    in.width = 724;
    in.count = 5;
    in.bottomSpace = 104;
    in.itemHeight = [](int, double) { return 80.0; };
    layout.layout(in);
    ASSERT_EQ(layout.mode(), ResponsiveListLayout::Mode::gridCards);
    // 340 here, so the second column starts at 16 + 340 + 12 = 368. A row step is 92: the card's
    // 80 and the 12 below it.
    const double cell = (724 - 32 - 12) / 2.0;
    EXPECT_EQ(layout.cellRect(0), QRectF(16, 4, cell, 80));
    EXPECT_EQ(layout.cellRect(1), QRectF(16 + cell + 12, 4, cell, 80));
    // The third row holds one card and one empty cell that keeps its width.
    EXPECT_EQ(layout.cellRect(4), QRectF(16, 4 + 2 * 92, cell, 80));
    // Index 5 is past the last of the 5 items. The layout answers with a null rectangle, and a
    // point in that empty cell hits no item either.
    EXPECT_TRUE(layout.cellRect(5).isNull());
    EXPECT_EQ(layout.itemAt(QPointF(16 + cell + 20, 4 + 2 * 92 + 10)), -1);
    EXPECT_EQ(layout.itemAt(QPointF(20, 4 + 2 * 92 + 10)), 4);
    // Gaps belong to no item.
    EXPECT_EQ(layout.itemAt(QPointF(16 + cell + 6, 10)), -1);
    // y = 90 falls between the first row, which ends at 84, and the second, which starts at 96.
    EXPECT_EQ(layout.itemAt(QPointF(20, 4 + 80 + 6)), -1);
    // 12 below every row, then the bottom space.
    EXPECT_DOUBLE_EQ(layout.contentSize().height(), 4 + 3 * 92 + 104);

    // The same layout object is used again, so a new pass must replace the mode, cells and height
    // of the last one. A single column has no margins or gaps: row 2 starts at 160 and the height
    // is 5 * 80 + 104 = 504.
    in.width = 400;
    layout.layout(in);
    ASSERT_EQ(layout.mode(), ResponsiveListLayout::Mode::singleColumn);
    EXPECT_EQ(layout.cellRect(0), QRectF(0, 0, 400, 80));
    EXPECT_EQ(layout.cellRect(2), QRectF(0, 160, 400, 80));
    EXPECT_DOUBLE_EQ(layout.contentSize().height(), 5 * 80 + 104);

    in.wide = true;
    in.width = 452;
    layout.layout(in);
    // Index 4 in three columns is the second tile of the second row. Its height of 167.5 goes with
    // its width of 130.67, not with the 80 that itemHeight returns.
    EXPECT_NEAR(layout.cellRect(4).left(), 16 + 130.67 + 14, 0.01);
    EXPECT_NEAR(layout.cellRect(4).top(), 4 + 167.5 + 14, 0.1);
    EXPECT_NEAR(layout.cellRect(4).height(), 167.5, 0.1);
    // Tiles have a gap only between rows, not below the last one as cards do: 4 + 335 + 14 + 104 =
    // 457.
    EXPECT_NEAR(layout.contentSize().height(), 4 + 2 * 167.5 + 14 + 104, 0.2);
}

TEST(ResponsiveListLayoutTest, CardsOfTheirOwnHeightsAlignAtTheTopOfTheirRow)
{
    ResponsiveListLayout layout;
    ResponsiveListLayout::Input in;
    in.width = 724;
    in.count = 3;
    // Turns on measuring each card for itself. The taller card of a row sets where the next
    // begins, so card 2 starts at 4 + 100 + 12 = 116 although card 0 ends at 64.
    in.uniformHeights = false;
    in.itemHeight = [](int row, double) { return row == 0 ? 60.0 : 100.0; };
    layout.layout(in);
    EXPECT_EQ(layout.cellRect(0).height(), 60);
    EXPECT_EQ(layout.cellRect(1).height(), 100);
    EXPECT_EQ(layout.cellRect(2).top(), 4 + 100 + 12);
    // The band from 117 to 130 lies wholly inside card 2. Both ends of the returned range are
    // inclusive.
    const auto [first, last] = layout.itemsBetween(117, 130);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
}

// ---- the view

struct ListFixture {
    // Declared before the view and so destroyed after it; the view never holds a model that is
    // gone.
    ListRowsModel model { ListRowsModel::numbered(30) };
    ResponsiveCardList view;
    // The pointers are kept so tests can read the card delegate's count of size hints and set the
    // tile delegate's actions after the view has them.
    test::CardDelegate* cards = new test::CardDelegate;
    PosTileDelegate* tiles = new PosTileDelegate;

    explicit ListFixture(bool wide = false, QSize size = { 400, 600 })
    {
        view.setCardDelegate(cards);
        view.setTileDelegate(tiles);
        // Fixes the wide flag for the test. With it a width of 900 shows tiles; without it 800
        // shows a grid of cards.
        view.setWideOverride(wide);
        view.setBottomSpace(120);
        view.setModel(&model);
        view.resize(size);
        view.show();
        QCoreApplication::processEvents();
    }
    // In viewport coordinates and read from the current layout, so it must be asked again after a
    // scroll, resize or model change.
    QPoint centreOf(int row) { return view.visualRect(model.index(row)).center(); }
};

TEST(ResponsiveCardListTest, ModelChangesKeepTheViewConsistent)
{
    ListFixture f;
    // Fatal stops the run at the first broken model signal or index, before the view's own checks
    // could mislead.
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    f.model.insert(0, { QStringLiteral("new"), QStringLiteral("Zawadi"), {}, {}, false });
    EXPECT_EQ(f.view.indexAt(f.centreOf(0)).data().toString(), QStringLiteral("Zawadi"));
    f.model.remove(0);
    f.model.rename(3, QStringLiteral("Baraka"));
    // 30 rows, one in, one out; the rename changes no count.
    EXPECT_EQ(f.view.listLayout().count(), 30);
    f.model.setRows(ListRowsModel::numbered(3));
    EXPECT_EQ(f.view.listLayout().count(), 3);
    // Three cards end at 216, so y = 226 falls in the bottom space, which belongs to no row. With
    // its 120 the content is 336 high.
    EXPECT_FALSE(f.view.indexAt(QPoint(200, 3 * 72 + 10)).isValid());
    EXPECT_EQ(f.view.verticalScrollBar()->maximum(), 0) << "3 cards and the bottom space fit in 600";
}

TEST(ResponsiveCardListTest, ALongListIsMeasuredByOneRow)
{
    ListFixture f;
    // Reset after the fixture has shown its first 30 rows, so only work for the new rows is
    // counted.
    f.cards->sizeHints = 0;
    f.model.setRows(ListRowsModel::numbered(50000));
    f.view.viewport()->repaint();
    // With uniform heights one measured row stands for the rest. Measuring each would mean 50000
    // calls before the first paint.
    EXPECT_LE(f.cards->sizeHints, 2);
    EXPECT_EQ(f.view.verticalScrollBar()->maximum(), 50000 * 72 + 120 - f.view.viewport()->height());
}

TEST(ResponsiveCardListTest, ANewWidthKeepsTheTopRowInView)
{
    ListFixture f(false, { 400, 600 });
    f.model.setRows(ListRowsModel::numbered(100));
    f.view.scrollTo(f.model.index(20), QAbstractItemView::PositionAtTop);
    // Leaves row 20 partly scrolled off, 10 past its top, so the anchor must be the row in view
    // and not a scroll value that happens to match.
    f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->value() + 10);
    f.view.resize(800, 600);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.view.mode(), ResponsiveCardList::Mode::gridCards);
    // Row 20 is even, so in two columns it sits on the left; x = 40 is past the margin of 16 and
    // inside that card.
    EXPECT_EQ(f.view.indexAt(QPoint(40, 2)).row(), 20);
    f.view.setWideOverride(true);
    f.view.resize(1000, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view.mode(), ResponsiveCardList::Mode::tiles);
    EXPECT_EQ(f.view.itemDelegate(), f.tiles);
    // In tiles row 20 need not come first in its line, so the check is that it lies between the
    // first item of the top line and the first of the next.
    const int top = f.view.listLayout().firstItemAt(f.view.verticalScrollBar()->value());
    EXPECT_LE(top, 20);
    EXPECT_GT(top + f.view.listLayout().columns(), 20);
}

TEST(ResponsiveCardListTest, KeyboardAndMenuReachEditAndDelete)
{
    ListFixture f;
    // In the card modes the row menu gets its actions from the swipe helper; in tile mode from the
    // tile delegate's `actions`.
    auto* swipe = new ListSwipeCard(&f.view);
    QStringList calls;
    swipe->onEdit = [&](const QString& key) { calls << "edit " + key; };
    swipe->onDelete = [&](const QString& key) { calls << "delete " + key; };
    QList<int> taps;
    f.view.onTap = [&](const QModelIndex& index) { taps << index.row(); };
    f.view.setFocus();
    f.view.setCurrentIndex(f.model.index(1));

    QTest::keyClick(&f.view, Qt::Key_Down);
    EXPECT_EQ(f.view.currentIndex().row(), 2);
    // Up goes to row 1 and Down back to 2, so Return and Space both tap row 2.
    QTest::keyClick(&f.view, Qt::Key_Up);
    QTest::keyClick(&f.view, Qt::Key_Down);
    QTest::keyClick(&f.view, Qt::Key_Return);
    QTest::keyClick(&f.view, Qt::Key_Space);
    EXPECT_EQ(taps, (QList<int> { 2, 2 }));

    QTest::keyClick(&f.view, Qt::Key_Menu);
    QMenu* menu = f.view.rowMenu();
    // Asserted before use, since rowMenu() is null when no menu is open.
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Edit"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Delete"));
    // The action is triggered directly, which doesn't close the popup, so close() follows before
    // the next menu is opened.
    menu->actions().at(1)->trigger();
    menu->close();

    // A right-click opens the menu of the row under the pointer.
    QContextMenuEvent right(QContextMenuEvent::Mouse, f.centreOf(4), f.view.viewport()->mapToGlobal(f.centreOf(4)));
    QApplication::sendEvent(f.view.viewport(), &right);
    ASSERT_TRUE(f.view.rowMenu());
    f.view.rowMenu()->actions().at(0)->trigger();
    f.view.rowMenu()->close();
    // Keys count from 0 like rows: "k2" is the current row of the keyboard part, "k4" the row
    // under the right-click, though row 2 was still current.
    EXPECT_EQ(calls, (QStringList { "delete k2", "edit k4" }));
}

TEST(ResponsiveCardListTest, TheMenuIsInTheCurrentLanguage)
{
    LocalizationService::resetForTesting();
    ListFixture f(true, { 900, 600 });
    f.tiles->actions.onDelete = [](const QString&) {};
    // Changed after the view and its action exist, so the text has to be looked up when the menu
    // opens and not when the action is set.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    QMenu* menu = f.view.openRowMenu(f.model.index(0), QPoint(10, 10));
    ASSERT_TRUE(menu);
    // Only the action given is offered.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Futa"));
    menu->close();
    LocalizationService::resetForTesting();
}

TEST(ResponsiveCardListTest, TileTapsDoubleTapsAndDisabledTiles)
{
    QList<test::ListRow> rows = ListRowsModel::numbered(4);
    // Set in the copy before the model receives it, so no change signal is needed.
    rows[1].disabled = true;
    ListFixture f(true, { 900, 600 });
    f.model.setRows(rows);
    int taps = 0;
    int doubleTaps = 0;
    f.view.onTap = [&](const QModelIndex&) { ++taps; };
    f.view.onDoubleTap = [&](const QModelIndex&) { ++doubleTaps; };
    QWidget* vp = f.view.viewport();

    // A single tap waits out the double-click interval.
    QTest::mouseClick(vp, Qt::LeftButton, {}, f.centreOf(0));
    // With a double-tap callback set, the first click can't be reported at once because a second
    // may follow.
    EXPECT_EQ(taps, 0);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    EXPECT_EQ(taps, 1);
    // This sends an ordinary click before the double one, so the tap already waiting has to be
    // cancelled. The wait afterwards gives a tap left over time to show itself.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, f.centreOf(0));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    EXPECT_EQ(doubleTaps, 1);
    EXPECT_EQ(taps, 1) << "a double tap is no tap";

    // A disabled tile ignores taps, shows the forbidden cursor and does not press in...
    test::sendMouse(vp, QEvent::MouseMove, f.centreOf(1), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(vp->cursor().shape(), Qt::ForbiddenCursor);
    test::sendMouse(vp, QEvent::MouseButtonPress, f.centreOf(1));
    EXPECT_FALSE(f.view.isTappable(f.model.index(1)));
    test::sendMouse(vp, QEvent::MouseButtonRelease, f.centreOf(1), Qt::LeftButton, Qt::NoButton);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, f.centreOf(1));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(doubleTaps, 1);
    // ...but still opens its menu on a long press.
    QString deleted;
    // Set only now. Until here the tile had no action and a long press would have had no menu to
    // open.
    f.tiles->actions.onDelete = [&](const QString& key) { deleted = key; };
    test::sendMouse(vp, QEvent::MouseButtonPress, f.centreOf(1));
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    ASSERT_TRUE(f.view.rowMenu());
    EXPECT_FALSE(f.view.pressedIndex().isValid()) << "the long press ends the pressed look";
    // The release after a long press must not count as a tap, even though the pointer never moved.
    test::sendMouse(vp, QEvent::MouseButtonRelease, f.centreOf(1), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(taps, 1);
    f.view.rowMenu()->actions().at(0)->trigger();
    f.view.rowMenu()->close();
    EXPECT_EQ(deleted, QStringLiteral("k1"));

    // A tappable tile shows a hand; without tap callbacks the default cursor.
    test::sendMouse(vp, QEvent::MouseMove, f.centreOf(2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(vp->cursor().shape(), Qt::PointingHandCursor);
    // The pointer then goes to another tile, so the cursor is worked out again without the
    // callbacks.
    f.view.onTap = nullptr;
    f.view.onDoubleTap = nullptr;
    test::sendMouse(vp, QEvent::MouseMove, f.centreOf(3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor);
}

TEST(ResponsiveCardListTest, TheMoreButtonOfAHoveredTileOpensItsMenu)
{
    ListFixture f(true, { 900, 600 });
    f.tiles->actions.onEdit = [](const QString&) {};
    QWidget* vp = f.view.viewport();
    const QRectF button = PosTileDelegate::moreButtonRect(QRectF(f.view.visualRect(f.model.index(2))));
    // The move comes before the click because the button belongs to the hovered tile. A click
    // there must open the menu and not reach onTap.
    test::sendMouse(vp, QEvent::MouseMove, button.center().toPoint(), Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(f.view.hoveredIndex().row(), 2);
    int taps = 0;
    f.view.onTap = [&](const QModelIndex&) { ++taps; };
    QTest::mouseClick(vp, Qt::LeftButton, {}, button.center().toPoint());
    ASSERT_TRUE(f.view.rowMenu());
    EXPECT_EQ(f.view.rowMenu()->actions().size(), 1);
    f.view.rowMenu()->close();
    EXPECT_EQ(taps, 0);
}

TEST(ResponsiveCardListTest, ADragIsNeitherATapNorALongPress)
{
    ListFixture f;
    f.model.setRows(ListRowsModel::numbered(3)); // too short to scroll
    auto* swipe = new ListSwipeCard(&f.view);
    // An action is needed here: without one no menu would open anyway and the long-press check
    // would prove nothing.
    swipe->onDelete = [](const QString&) {};
    int taps = 0;
    f.view.onTap = [&](const QModelIndex&) { ++taps; };
    QWidget* vp = f.view.viewport();
    test::sendMouse(vp, QEvent::MouseButtonPress, f.centreOf(0));
    test::sendMouse(vp, QEvent::MouseMove, f.centreOf(0) + QPoint(0, 60), Qt::NoButton);
    // Waits past the hold time with the button still down, to show that the move of 60 stopped the
    // long-press timer and not just the tap.
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    EXPECT_FALSE(f.view.rowMenu());
    EXPECT_FALSE(f.view.pressedIndex().isValid());
    test::sendMouse(vp, QEvent::MouseButtonRelease, f.centreOf(0) + QPoint(0, 60), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(taps, 0);
}

TEST(ResponsiveCardListTest, TheHoverLookFadesInAndOut)
{
    for (bool still : { false, true }) {
        // Chosen before the view is built. With reduced motion the level jumps to its end inside
        // the move event; otherwise it starts from the old value, so the first reading is still 0,
        // and 500 ms is enough for the fade to finish.
        MotionService::reducedMotionNotifier().setValue(still);
        ListFixture f(true, { 900, 600 });
        QWidget* vp = f.view.viewport();
        test::sendMouse(vp, QEvent::MouseMove, f.centreOf(0), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(f.view.hoverLevel(f.model.index(0)), still ? 1.0 : 0.0);
        QTest::qWait(500);
        EXPECT_EQ(f.view.hoverLevel(f.model.index(0)), 1.0);
        test::sendMouse(vp, QEvent::MouseMove, f.centreOf(1), Qt::NoButton, Qt::NoButton);
        // Both fades run at the same time: row 0 is still at 1 when the pointer has just reached
        // row 1.
        EXPECT_EQ(f.view.hoverLevel(f.model.index(0)), still ? 0.0 : 1.0) << "the row left fades back";
        QTest::qWait(500);
        EXPECT_EQ(f.view.hoverLevel(f.model.index(0)), 0.0);
        EXPECT_EQ(f.view.hoverLevel(f.model.index(1)), 1.0);
    }
    MotionService::resetForTesting();
}

TEST(ResponsiveCardListTest, WithoutActionsNoMenuOpens)
{
    ListFixture f(true, { 900, 600 });
    QContextMenuEvent right(QContextMenuEvent::Mouse, f.centreOf(0), f.view.viewport()->mapToGlobal(f.centreOf(0)));
    QApplication::sendEvent(f.view.viewport(), &right);
    EXPECT_FALSE(f.view.rowMenu());
    // The second way to a menu, a long press, is tried as well as the right-click. The release at
    // the end leaves no button held down.
    test::sendMouse(f.view.viewport(), QEvent::MouseButtonPress, f.centreOf(0));
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    EXPECT_FALSE(f.view.rowMenu());
    test::sendMouse(f.view.viewport(), QEvent::MouseButtonRelease, f.centreOf(0), Qt::LeftButton, Qt::NoButton);
}

TEST(PosTileDelegateTest, PaintsWhatTheTilePaints)
{
    PosTile::Spec spec;
    spec.name = QStringLiteral("Mama Ntilie Restaurant and Catering");
    spec.subtitle = QStringLiteral("Dar es Salaam");
    spec.amount = QStringLiteral("TSh 120,000");
    spec.monoAmount = true;
    spec.footer = QStringLiteral("12 in stock");
    // The tile is drawn once as a widget and once by the delegate, and the two pictures must match
    // pixel for pixel, in both the enabled and the disabled look.
    for (bool disabled : { false, true }) {
        spec.disabled = disabled;
        const QSize size(150, 192);
        PosTile tile(spec);
        tile.resize(size);
        QImage widgetPicture(size, QImage::Format_ARGB32_Premultiplied);
        widgetPicture.fill(Qt::white);
        // DrawChildren alone leaves out the window background, so the white fill stays behind the
        // tile as it does in the delegate's picture.
        tile.render(&widgetPicture, {}, {}, QWidget::DrawChildren);

        // The smallest model that can feed the delegate: one row that answers only the tile role.
        struct OneSpec : QAbstractListModel {
            PosTile::Spec s;
            int rowCount(const QModelIndex& = {}) const override { return 1; }
            QVariant data(const QModelIndex&, int role) const override
            {
                return role == ListRoles::tileSpec ? QVariant::fromValue(s) : QVariant();
            }
        } one;
        one.s = spec;
        PosTileDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), size);
        // Views clear State_Enabled for disabled items, so the option has to agree with the spec.
        option.state = disabled ? QStyle::State_None : QStyle::State_Enabled;
        QImage delegatePicture(size, QImage::Format_ARGB32_Premultiplied);
        delegatePicture.fill(Qt::white);
        {
            // The inner block ends the painter before the picture is compared.
            QPainter p(&delegatePicture);
            delegate.paint(&p, option, one.index(0));
        }
        EXPECT_EQ(widgetPicture, delegatePicture) << "disabled " << disabled;
    }
}

TEST(PosTileDelegateTest, OneLoadPerAddress)
{
    // The lambda runs at once and passes a changed copy of the default policy. Its filter refuses
    // each address, so the test needs no network.
    PosTileDelegate delegate(nullptr, [] {
        RemoteImagePolicy policy = RemoteImageLoader::defaultPolicy();
        policy.allowed = [](const QUrl&) { return false; }; // answers at once, with nothing
        return policy;
    }());
    ListRowsModel model(ListRowsModel::numbered(3));
    for (int i = 0; i < 3; ++i) {
        // The spaces around the address are trimmed, so this is the same address as the one asked
        // for after the loop.
        EXPECT_TRUE(delegate.pictureFor(QStringLiteral(" https://example.invalid/a.png "), model.index(i), nullptr).isNull());
        EXPECT_TRUE(delegate.pictureFor(QStringLiteral("https://example.invalid/b.png"), model.index(i), nullptr).isNull());
    }
    QCoreApplication::processEvents();
    // The refusal has arrived by now and is remembered: asking again starts no new load, nor does
    // a blank address. Eight calls for two addresses make two loads.
    EXPECT_TRUE(delegate.pictureFor(QStringLiteral("https://example.invalid/a.png"), model.index(0), nullptr).isNull());
    EXPECT_TRUE(delegate.pictureFor(QStringLiteral("  "), model.index(0), nullptr).isNull());
    EXPECT_EQ(delegate.loadsStarted(), 2);
}

// ---- swipe

TEST(ListSwipeCardTest, PaneWidthsAndActions)
{
    // Each action takes 0.22 of the row's width: for a row of 400 that is 88 for one and 176 for
    // both.
    const struct {
        bool edit;
        bool remove;
        double share;
    } cases[] = { { false, false, 0 }, { true, false, 0.22 }, { false, true, 0.22 }, { true, true, 0.44 } };
    for (const auto& c : cases) {
        ListFixture f;
        auto* swipe = new ListSwipeCard(&f.view);
        QStringList calls;
        if (c.edit)
            swipe->onEdit = [&](const QString& key) { calls << "edit " + key; };
        if (c.remove)
            swipe->onDelete = [&](const QString& key) { calls << "delete " + key; };
        const QRect row = f.view.visualRect(f.model.index(1));
        // The drag covers 300, more than the widest pane, so the reveal must stop at the pane's
        // own width. The list is long enough to scroll, so the check on the scroll bar shows that
        // the sideways drag didn't move it.
        test::drag(f.view.viewport(), row.center() + QPoint(150, 0), row.center() - QPoint(150, 0));
        EXPECT_NEAR(swipe->revealFor(f.model.index(1)), row.width() * c.share, 1) << c.edit << c.remove;
        EXPECT_EQ(f.view.verticalScrollBar()->value(), 0);
        if (c.share == 0) {
            EXPECT_FALSE(swipe->openIndex().isValid());
            continue;
        }
        // The last action sits at the row's end; a click runs it and closes the pane.
        const QPoint lastAction(row.right() - 10, row.center().y());
        test::sendMouse(f.view.viewport(), QEvent::MouseButtonPress, lastAction);
        test::sendMouse(f.view.viewport(), QEvent::MouseButtonRelease, lastAction, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(calls, QStringList { (c.remove ? "delete k1" : "edit k1") });
        EXPECT_FALSE(swipe->openIndex().isValid());
    }
}

TEST(ListSwipeCardTest, AnyScrollOrAPressElsewhereClosesThePane)
{
    ListFixture f;
    auto* swipe = new ListSwipeCard(&f.view);
    int taps = 0;
    f.view.onTap = [&](const QModelIndex&) { ++taps; };
    swipe->onDelete = [](const QString&) {};
    swipe->open(f.model.index(0));
    ASSERT_TRUE(swipe->openIndex().isValid());
    // Moved through the scroll bar and not by a gesture, so the pane must react to the new
    // position whatever caused it.
    f.view.verticalScrollBar()->setValue(30);
    EXPECT_FALSE(swipe->openIndex().isValid());

    swipe->open(f.model.index(3));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.centreOf(5));
    EXPECT_FALSE(swipe->openIndex().isValid());
    EXPECT_EQ(taps, 0) << "the press that closes a pane taps nothing";
    // A vertical drag scrolls and swipes nothing.
    test::drag(f.view.viewport(), f.centreOf(6), f.centreOf(6) - QPoint(10, 200));
    EXPECT_GT(f.view.verticalScrollBar()->value(), 30);
    EXPECT_FALSE(swipe->openIndex().isValid());
}

// ---- pull to refresh

TEST(PullGestureTest, OnePullStartsAtMostOneRefresh)
{
    // Downward steps add up against a limit of 80, which itself counts: 50 + 40 and 80 start a
    // refresh, 79.5 doesn't. The -30 isn't subtracted, or 70 would start nothing. While refreshing
    // no pull starts another.
    const struct {
        std::vector<double> pulls;
        bool refreshing;
        bool starts;
    } cases[] = {
        { { 60 }, false, false },
        { { 50, 40 }, false, true },
        { { 80 }, false, true },
        { { 79.5 }, false, false },
        { { 100, -30 }, false, true }, // a pull past the far end changes nothing
        { { 120 }, true, false },
    };
    for (const auto& c : cases) {
        PullGesture g(80);
        g.setRefreshing(c.refreshing);
        for (double d : c.pulls)
            g.pulled(d);
        EXPECT_EQ(g.scrollEnded(), c.starts);
        // Ending the scroll clears the distance whether or not a refresh starts.
        EXPECT_EQ(g.distance(), 0);
        EXPECT_FALSE(g.isArmed());
    }
    PullGesture g(80);
    g.pulled(60);
    g.scrollEnded();
    // Had the 60 been carried over, 60 + 30 would have armed it.
    g.pulled(30);
    EXPECT_FALSE(g.isArmed()) << "the next pull starts again from 0";
}

// A view whose refresh lasts until the test lets it end. `started` counts the runs and `finish`
// holds the work open; starting that timer again with a short time completes it.
struct RefreshFixture {
    ListRowsModel model { ListRowsModel::numbered(3) };
    ResponsiveCardList view;
    int started = 0;
    QTimer finish;
    SilentRefresh* refresh;

    RefreshFixture()
    {
        view.setCardDelegate(new test::CardDelegate);
        view.setModel(&model);
        view.resize(400, 600);
        finish.setSingleShot(true);
        // Running before any pull, so the work has a timeout to wait for. The long time keeps it
        // pending for the whole test.
        finish.start(100000);
        refresh = new SilentRefresh(&view, [this]() -> QCoro::Task<void> {
            ++started;
            co_await qCoro(&finish).waitForTimeout();
        });
        view.show();
        QCoreApplication::processEvents();
    }
    // Three rows don't fill the view, so nothing scrolls and the whole drag counts as pull.
    void pull(int down)
    {
        test::drag(view.viewport(), QPoint(200, 40), QPoint(200, 40 + down), 6);
    }
};

TEST(SilentRefreshTest, AShortListCountsItsPull)
{
    RefreshFixture f;
    f.pull(60);
    EXPECT_EQ(f.started, 0);
    // Enough alone. The 60 before it was dropped at its release.
    f.pull(90);
    EXPECT_EQ(f.started, 1);
    EXPECT_TRUE(f.refresh->isRefreshing());
    EXPECT_TRUE(f.refresh->badge()->isActive());
    // A second full pull while refreshing does nothing.
    f.pull(120);
    EXPECT_EQ(f.started, 1);
    // Lets the waiting work finish on the next turn of the event loop; the wait that follows also
    // gives the badge time to go.
    f.finish.start(0);
    QTest::qWait(250);
    EXPECT_FALSE(f.refresh->isRefreshing());
    EXPECT_FALSE(f.refresh->badge()->isActive());
}

TEST(SilentRefreshTest, APullWhoseReleaseASwipeTookStartsNothingLater)
{
    RefreshFixture f;
    // Installed after the refresh, the swipe sees events first and keeps its release.
    auto* swipe = new ListSwipeCard(&f.view);
    swipe->onDelete = [](const QString&) {};
    QWidget* vp = f.view.viewport();
    test::sendMouse(vp, QEvent::MouseButtonPress, QPoint(300, 40));
    test::sendMouse(vp, QEvent::MouseMove, QPoint(300, 90), Qt::NoButton); // 50 down, no swipe yet
    test::sendMouse(vp, QEvent::MouseMove, QPoint(100, 90), Qt::NoButton); // now sideways: a swipe
    test::sendMouse(vp, QEvent::MouseButtonRelease, QPoint(100, 90), Qt::LeftButton, Qt::NoButton);
    // The refresh never saw the first pull end, so the new press has to drop its 50. Added
    // together they would be 90 and start a refresh.
    f.pull(40);
    EXPECT_EQ(f.started, 0) << "50 of an abandoned pull and 40 of a new one are no 80";
}

TEST(SilentRefreshTest, OnlyThePartPastTheTopCounts)
{
    RefreshFixture f;
    f.model.setRows(ListRowsModel::numbered(40));
    QCoreApplication::processEvents();
    f.view.verticalScrollBar()->setValue(50);
    // 100 down from 50 into the list: 50 of it past the top.
    f.pull(100);
    EXPECT_EQ(f.started, 0);
    // The first drag scrolled the list to its top, so the start is set again. This time 140 - 50 =
    // 90 lies past the top, which is enough.
    f.view.verticalScrollBar()->setValue(50);
    f.pull(140);
    EXPECT_EQ(f.started, 1);
}

TEST(SilentRefreshTest, WheelUpAtTheTopEndsAfterAPause)
{
    RefreshFixture f;
    // One notch upwards without scroll phases, as from a plain mouse wheel. No event tells when it
    // ends, so a pause of wheelEndMs has to.
    const auto wheel = [&](int angle) {
        QWheelEvent e(QPointF(200, 100), f.view.viewport()->mapToGlobal(QPointF(200, 100)), QPoint(), QPoint(0, angle),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.view.viewport(), &e);
    };
    wheel(120);
    QTest::qWait(SilentRefresh::wheelEndMs + 100);
    EXPECT_EQ(f.started, 0);
    // One notch alone was too little. Two before the pause add up and are enough, yet the refresh
    // waits for the pause to begin.
    wheel(120);
    wheel(120);
    EXPECT_EQ(f.started, 0) << "no end before the pause";
    QTest::qWait(SilentRefresh::wheelEndMs + 100);
    EXPECT_EQ(f.started, 1);
}

TEST(SilentRefreshTest, AViewGoneBeforeTheWorkEndsIsNotTouched)
{
    auto f = std::make_unique<RefreshFixture>();
    QPointer<RefreshBadge> badge = f->refresh->badge();
    bool done = false;
    // Belongs to the test and not to the view, so it can still fire and resume the work after the
    // view is deleted.
    QTimer later;
    later.setSingleShot(true);
    later.start(100000);
    // The work outlives the view.
    f->refresh = nullptr;
    auto* view = new ResponsiveCardList;
    view->resize(300, 400);
    view->show();
    auto* refresh = new SilentRefresh(view, [&]() -> QCoro::Task<void> {
        co_await qCoro(&later).waitForTimeout();
        done = true;
    });
    test::drag(view->viewport(), QPoint(100, 20), QPoint(100, 140));
    ASSERT_TRUE(refresh->isRefreshing());
    // Deleted while the work is waiting. When it resumes, the code after it must notice that the
    // view is gone and leave the badge alone.
    delete view;
    later.start(10);
    QTest::qWait(60);
    EXPECT_TRUE(done);
}

// ---- smartWhen

TEST(SmartWhenTest, ContentFollowsTheValue)
{
    const auto data = [](const QString& text) { return new QLabel(text); };
    const auto error = [](std::exception_ptr) { return new QLabel(QStringLiteral("error view")); };
    const auto skeleton = [] { return new QLabel(QStringLiteral("skeleton")); };
    // Names the content for the table. Anything but a label is shown by its width, so "<empty 0>"
    // is the placeholder without width that stands in during a first load.
    const auto textOf = [](SmartSkeleton* s) {
        auto* label = qobject_cast<QLabel*>(s->content());
        return label ? label->text() : QStringLiteral("<empty %1>").arg(s->content()->width());
    };
    const auto boom = std::make_exception_ptr(std::runtime_error("offline"));
    // A value once known wins: both reloading and an error with an earlier value go on showing
    // "Asha". The timer runs only for a load with nothing to show.
    const struct {
        AsyncValue<QString> value;
        QString content;
        bool timer;
    } cases[] = {
        { AsyncValue<QString>::loading(), "<empty 0>", true },
        { AsyncValue<QString>::data("Asha"), "Asha", false },
        { AsyncValue<QString>::data("Asha").asLoading(), "Asha", false }, // a refresh keeps it
        { AsyncValue<QString>::error(boom), "error view", false },
        { AsyncValue<QString>::error(boom, QString("Asha")), "Asha", false },
    };
    for (const auto& c : cases) {
        std::unique_ptr<SmartSkeleton> s(smartWhen(c.value, data, error, skeleton));
        EXPECT_EQ(textOf(s.get()), c.content);
        EXPECT_EQ(s->isTimerPending(), c.timer) << c.content.toStdString();
        // Even for the loading case: the skeleton waits for its timer, so a quick load doesn't
        // flash it.
        EXPECT_FALSE(s->isSkeletonShown());
    }
}

TEST(SmartWhenTest, ALongLoadShowsTheSkeletonAndKeepsAViewItIsHandedBack)
{
    const auto error = [](std::exception_ptr) { return new QLabel(QStringLiteral("error view")); };
    std::unique_ptr<SmartSkeleton> s(smartWhen(
        AsyncValue<int>::loading(), [](int) { return new QLabel; }, error,
        [] { return new QLabel(QStringLiteral("skeleton")); }));
    s->show();
    // Longer than the skeleton's delay. The event loop has to run for its timer to fire.
    QTest::qWait(300);
    EXPECT_TRUE(s->isSkeletonShown());
    // A QPointer turns null when the label is deleted, which is how the test notices a wrong
    // deletion.
    QPointer<QLabel> list = new QLabel(QStringLiteral("list"));
    // This form updates the given skeleton in place. The builder returns an existing widget, as a
    // screen does that keeps its list and its scroll position.
    smartWhen(s.get(), AsyncValue<int>::data(1), [&](int) { return list.data(); }, error);
    EXPECT_FALSE(s->isSkeletonShown());
    EXPECT_EQ(s->content(), list.data());
    // The next value hands the same list back: it stays.
    smartWhen(s.get(), AsyncValue<int>::data(2), [&](int) { return list.data(); }, error);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents can leave deferred deletions waiting, so they are forced here. If replacing
    // the content had marked the same label for deletion, it would be gone by the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(list);
    EXPECT_EQ(s->content(), list.data());
}

} // namespace
} // namespace kivora
