/*
 * Checks the logo's size, the fitting of its image and its drawing: the size sets the width of a
 * 340 by 145 box, containRect() fits an image into a box without stretching it, and a rendered
 * logo must leave dark pixels.
 */
#include "core/constants/app_assets.h"
#include "shell/kivora_logo.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(KivoraLogoTest, SizeSetsTheWidthAndKeepsTheBoxShape)
{
    struct Case {
        double size;
        QSize box;
    };
    // The height is the width times 145 / 340, rounded: 100 gives 42.6, so 43. A size of 0 gives
    // the full 340 by 145 box.
    for (const Case& k : { Case { 340, QSize(340, 145) }, Case { 100, QSize(100, 43) },
             Case { 0, QSize(340, 145) } }) {
        SCOPED_TRACE(k.size);
        EXPECT_EQ(KivoraLogo(k.size).sizeHint(), k.box);
    }
}

TEST(KivoraLogoTest, TheImageIsContainedAndCentred)
{
    struct Case {
        QSizeF image;
        QRectF box;
        QRectF expected;
    };
    // The smaller of the two scales is used and the rest is split evenly: a 100 by 100 image is
    // scaled by 1.45 to 145 by 145, and (340 - 145) / 2 = 97.5 is left at each side. An empty
    // image gives an empty rectangle at the centre.
    const std::vector<Case> cases = {
        { QSizeF(680, 290), QRectF(0, 0, 340, 145), QRectF(0, 0.0, 340, 145) },
        { QSizeF(100, 100), QRectF(0, 0, 340, 145), QRectF(97.5, 0, 145, 145) },
        { QSizeF(1000, 100), QRectF(0, 0, 340, 145), QRectF(0, 55.5, 340, 34) },
        { QSizeF(0, 0), QRectF(0, 0, 340, 145), QRectF(170, 72.5, 0, 0) },
    };
    for (const Case& k : cases) {
        const QRectF r = KivoraLogo::containRect(k.image, k.box);
        EXPECT_NEAR(r.x(), k.expected.x(), 0.5);
        EXPECT_NEAR(r.y(), k.expected.y(), 0.5);
        EXPECT_NEAR(r.width(), k.expected.width(), 0.5);
        EXPECT_NEAR(r.height(), k.expected.height(), 0.5);
    }
}

TEST(KivoraLogoTest, DrawsTheWordmarkAndNothingWithoutIt)
{
    auto inked = [](KivoraLogo& logo) {
        logo.resize(logo.sizeHint());
        QImage image(logo.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        logo.render(&image);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return std::pair(dark, image);
    };
    AppAssets::setRoot(QStringLiteral(KIVORA_TEST_ASSETS_DIR));
    KivoraLogo logo;
    const auto [dark, image] = inked(logo);
    // More than a tenth of the box has to be dark, 4930 of its 49300 pixels.
    EXPECT_GT(dark, 340 * 145 / 10);
    QDir().mkpath(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR));
    image.save(QStringLiteral(KIVORA_TEST_SCREENSHOTS_DIR "/kivora_logo.png"));

    AppAssets::setRoot(QDir::tempPath() + QStringLiteral("/no-such-assets"));
    KivoraLogo missing(100);
    EXPECT_EQ(inked(missing).first, 0);
}

} // namespace
} // namespace kivora
