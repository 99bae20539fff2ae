/*
 * Tests the point-of-sale tile, its image box and the grid that lays tiles out. The grid tests
 * check pure size arithmetic first and then the same numbers in real item positions. The tile
 * tests share a helper that builds a shown tile with counting callbacks, then send it mouse or key
 * events. Taps and animations depend on time, so these tests wait in the event loop before they
 * read counters, scale or shadow.
 */
#include "shared/widgets/kit/pos_tile.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(PosTileGridTest, ColumnsKeepEveryTileAtMost190Wide)
{
    // The figures fit a gap of 14 and a limit of 190 + 14 = 204 per column. Width 204 still makes
    // one column, while 205 makes two tiles of (205 - 14) / 2 = 95.5. At 420 three columns leave
    // two gaps, hence 28, and at 1248 seven columns leave six gaps, hence 84.
    const struct {
        double width;
        int columns;
        double tileWidth;
    } cases[] = {
        { 100, 1, 100 },
        { 190, 1, 190 },
        { 204, 1, 204 },
        { 205, 2, 95.5 },
        { 420, 3, (420 - 28) / 3.0 },
        { 1248, 7, (1248 - 84) / 7.0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PosTileGrid::columnsFor(c.width), c.columns) << c.width;
        const QSizeF tile = PosTileGrid::tileSizeFor(c.width);
        EXPECT_NEAR(tile.width(), c.tileWidth, 1e-9) << c.width;
        // Height follows from width at a fixed ratio of 0.78, so a tile of 130.67 is about 167.5
        // high.
        EXPECT_NEAR(tile.height(), c.tileWidth / 0.78, 1e-9) << c.width;
    }
    EXPECT_NEAR(PosTileGrid::tileSizeFor(420).height(), 167.5, 0.1);
}

TEST(PosTileGridTest, PlacesItemsRowByRowInsideItsMargins)
{
    PosTileGrid grid(5, [](int) { return new QWidget; }, QMargins(16, 4, 16, 120));
    // The side margins take 32, which leaves the 420 already worked out above: three columns of
    // 130.67.
    grid.resize(420 + 32, 600);
    grid.show();
    ASSERT_EQ(grid.columns(), 3);
    EXPECT_EQ(grid.item(0)->geometry().topLeft(), QPoint(16, 4));
    // The fourth item opens the second row; two rows and the bottom margin set the height.
    EXPECT_NEAR(grid.item(1)->x(), 16 + 130.67 + 14, 1);
    EXPECT_EQ(grid.item(3)->x(), 16);
    EXPECT_NEAR(grid.item(3)->y(), 4 + 167.5 + 14, 1);
    EXPECT_NEAR(grid.item(4)->width(), 130.67, 1);
    // Five items in three columns make two rows: 4 + 2 * 167.5 + 14 + 120 = 473.
    EXPECT_NEAR(grid.widget()->height(), 4 + 2 * 167.5 + 14 + 120, 1);
}

TEST(PosTileImageTest, PastelByTheFirstCodeUnit)
{
    // The first UTF-16 code unit modulo 6 picks the colour, so names with the same initial share
    // one. An empty name has no first unit and still needs a defined colour.
    const std::pair<QString, QRgb> cases[] = {
        { "", 0xFFE0F2FE },
        { "Mama Ntilie", 0xFFFFEDD5 }, // 77 % 6 = 5
        { "Juma", 0xFFDCFCE7 }, // 74 % 6 = 2
        { "Jua Kali", 0xFFDCFCE7 },
    };
    for (const auto& [name, colour] : cases)
        EXPECT_EQ(PosTileImage::backgroundFor(name).rgba(), colour) << name.toStdString();
}

TEST(PosTileImageTest, BlankAddressShowsTheInitialsBox)
{
    // An address of nothing but spaces counts as none, so the picture stays in its idle state and
    // the initials are shown.
    PosTileImage image(QStringLiteral("Mama Ntilie"), QStringLiteral("   "));
    EXPECT_EQ(image.picture()->state(), RemotePicture::State::none);
    EXPECT_FALSE(image.showsPicture());
}

struct TileTaps {
    int taps = 0;
    int doubleTaps = 0;
};

// A callback that is not asked for stays unset, because the tile behaves differently when one is
// absent. The callbacks hold a reference to counts, so it must outlive the tile; the tests declare
// it first for that reason. The caller owns the returned tile.
PosTile* tileWith(PosTile::Spec spec, TileTaps& counts, bool withTap, bool withDoubleTap)
{
    auto* tile = new PosTile(std::move(spec));
    if (withTap)
        tile->onTap = [&counts] { ++counts.taps; };
    if (withDoubleTap)
        tile->onDoubleTap = [&counts] { ++counts.doubleTaps; };
    tile->resize(150, 192);
    tile->show();
    QTest::qWait(1);
    return tile;
}

// Waits past the moment when a held-back single tap would fire. The interval is read from the
// platform's style hints because it varies, and 60 ms are added as a margin.
void waitOutDoubleClick()
{
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 60);
}

TEST(PosTileTest, ASingleTapWaitsOutTheDoubleClickAndADoubleTapRunsOnlyItself)
{
    TileTaps counts;
    std::unique_ptr<PosTile> tile(tileWith({ .name = QStringLiteral("Duka") }, counts, true, true));
    EXPECT_EQ(tile->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(tile.get(), Qt::LeftButton);
    // While a double-tap callback is set, one click may be the first half of a double click, so
    // the tap is held until the interval has passed.
    EXPECT_EQ(counts.taps, 0);
    waitOutDoubleClick();
    EXPECT_EQ(counts.taps, 1);
    // A double click also contains an ordinary press and release. The tap these would start has to
    // be cancelled, so taps stays at 1.
    QTest::mouseDClick(tile.get(), Qt::LeftButton);
    waitOutDoubleClick();
    EXPECT_EQ(counts.taps, 1);
    EXPECT_EQ(counts.doubleTaps, 1);
    // Without a double tap there is nothing to wait for.
    TileTaps single;
    std::unique_ptr<PosTile> plain(tileWith({ .name = QStringLiteral("Duka") }, single, true, false));
    QTest::mouseClick(plain.get(), Qt::LeftButton);
    EXPECT_EQ(single.taps, 1);
    QTest::keyClick(plain.get(), Qt::Key_Return);
    EXPECT_EQ(single.taps, 2);
}

TEST(PosTileTest, DisabledOrUntappableTilesIgnorePressesAndShowTheirCursor)
{
    const struct {
        const char* name;
        bool disabled;
        bool withTap;
        Qt::CursorShape cursor;
    } cases[] = {
        { "disabled with a tap", true, true, Qt::ForbiddenCursor },
        { "no callbacks", false, false, Qt::ArrowCursor },
    };
    for (const auto& c : cases) {
        TileTaps counts;
        std::unique_ptr<PosTile> tile(
            tileWith({ .name = QStringLiteral("Duka"), .disabled = c.disabled }, counts, c.withTap, false));
        EXPECT_EQ(tile->cursor().shape(), c.cursor) << c.name;
        QTest::mousePress(tile.get(), Qt::LeftButton);
        EXPECT_FALSE(tile->isPressed()) << c.name;
        EXPECT_EQ(tile->scale(), 1.0) << c.name;
        QTest::mouseRelease(tile.get(), Qt::LeftButton);
        QTest::mouseDClick(tile.get(), Qt::LeftButton);
        // Without this wait a tap that was merely delayed would go unnoticed.
        waitOutDoubleClick();
        EXPECT_EQ(counts.taps, 0) << c.name;
    }
}

TEST(PosTileTest, APressShrinksTheTileUntilItEnds)
{
    TileTaps counts;
    std::unique_ptr<PosTile> tile(tileWith({ .name = QStringLiteral("Duka") }, counts, true, false));
    QTest::mousePress(tile.get(), Qt::LeftButton);
    EXPECT_TRUE(tile->isPressed());
    // The pressed state changes at once but the scale is animated, so the test lets the animation
    // finish before reading its end value.
    QTest::qWait(200);
    EXPECT_NEAR(tile->scale(), 0.96, 1e-9);
    // Released outside: no tap, full size again.
    QTest::mouseRelease(tile.get(), Qt::LeftButton, {}, QPoint(400, 400));
    QTest::qWait(200);
    EXPECT_FALSE(tile->isPressed());
    EXPECT_NEAR(tile->scale(), 1.0, 1e-9);
    EXPECT_EQ(counts.taps, 0);
}

TEST(PosTileTest, HoverRaisesAShadowExceptOnADisabledTile)
{
    for (const bool disabled : { false, true }) {
        TileTaps counts;
        std::unique_ptr<PosTile> tile(
            tileWith({ .name = QStringLiteral("Duka"), .disabled = disabled }, counts, true, false));
        // Hover is set directly, so the result does not depend on where the real pointer is.
        tile->setHovered(true);
        QTest::qWait(250);
        EXPECT_EQ(tile->hoverLook(), disabled ? 0.0 : 1.0) << disabled;
        EXPECT_EQ(tile->graphicsEffect() != nullptr, !disabled) << disabled;
        tile->setHovered(false);
        QTest::qWait(250);
        EXPECT_EQ(tile->hoverLook(), 0.0);
        // The effect has to be removed once the hover has faded, not just made invisible.
        EXPECT_EQ(tile->graphicsEffect(), nullptr);
    }
}

TEST(PosTileTest, TheNameTakesFourLinesOrTwoUnderASubtitle)
{
    const QString longName = QStringLiteral("Duka la Mama Ntilie na Watoto wa Kariakoo Sokoni Mjini Kati karibu na Kituo cha Mabasi cha Zamani");
    TileTaps counts;
    std::unique_ptr<PosTile> bare(tileWith({ .name = longName }, counts, false, false));
    // A subtitle that is set but empty still counts as a subtitle, so the name gets two lines here
    // and four on the tile without one. The text is too long for either, so both end in an
    // ellipsis (U+2026).
    std::unique_ptr<PosTile> emptySubtitle(tileWith({ .name = longName, .subtitle = QString() }, counts, false, false));
    EXPECT_EQ(bare->nameLines().size(), 4);
    EXPECT_TRUE(bare->nameLines().last().endsWith(QChar(0x2026)));
    EXPECT_EQ(emptySubtitle->nameLines().size(), 2);
    EXPECT_TRUE(emptySubtitle->nameLines().last().endsWith(QChar(0x2026)));
}

} // namespace
} // namespace kivora
