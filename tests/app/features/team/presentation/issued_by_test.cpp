/*
 * Checks the two widgets that show who issued something, and the function that paints the inline
 * form straight onto a painter. A widget is sized first and then asked for its shown label,
 * because that text depends on the width it has. The last test lays both widgets out on one page
 * and saves a picture. The fixture resets the localization service after each test, since one of
 * them switches the language.
 */
#include "app_look.h"
#include "core/services/localization_service.h"
#include "features/team/presentation/widgets/issued_by.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kivora {
namespace {

const QString kLong = QStringLiteral("Neema Mwakalinga Kisanga wa Duka la Kariakoo (You)");

class IssuedByTest : public ::testing::Test {
protected:
    void SetUp() override { test::useAppLook(); }
    void TearDown() override { LocalizationService::resetForTesting(); }
};

TEST_F(IssuedByTest, LongLabelsEndInAnEllipsisAndShortOnesShowWhole)
{
    IssuedByCard card(kLong);
    // The height comes from the size hint and only the width is cut, so the ellipsis can be put
    // down to the width alone.
    card.resize(260, card.sizeHint().height());
    EXPECT_TRUE(card.shownLabel().endsWith(QChar(0x2026))) << card.shownLabel().toStdString();
    EXPECT_EQ(card.caption(), QStringLiteral("Issued by"));
    card.resize(card.sizeHint());
    EXPECT_EQ(card.shownLabel(), kLong);

    IssuedByInline line(kLong);
    line.resize(150, line.sizeHint().height());
    EXPECT_TRUE(line.shownLabel().endsWith(QChar(0x2026)));
    line.resize(line.sizeHint());
    EXPECT_EQ(line.shownLabel(), kLong);
    // No wider than its content.
    EXPECT_LT(IssuedByInline(QStringLiteral("Owner")).sizeHint().width(), line.sizeHint().width());

    // The caption is checked on a card built after the switch, so this covers construction in
    // Swahili, not a live change.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(IssuedByCard(QStringLiteral("Mmiliki")).caption(), QStringLiteral("Imetolewa na"));
}

TEST_F(IssuedByTest, ALabelIsText)
{
    // Markup and line breaks from a profile name are shown as they are, on one line.
    IssuedByCard card(QStringLiteral("<b>Juma</b>\nSaid"));
    // At its full hint nothing is cut: the tags stay as typed characters and the line break
    // becomes one space.
    card.resize(card.sizeHint());
    EXPECT_EQ(card.shownLabel(), QStringLiteral("<b>Juma</b> Said"));
}

TEST_F(IssuedByTest, DelegatesPaintTheInlineViewInsideTheirBox)
{
    QImage image(200, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    // The return value is the width used: the long label takes all 120 of its box, the short one
    // under 80 of 180.
    EXPECT_DOUBLE_EQ(paintIssuedByInline(p, QRectF(10, 0, 120, 24), kLong), 120);
    EXPECT_LT(paintIssuedByInline(p, QRectF(10, 0, 180, 24), QStringLiteral("Owner")), 80);
}

TEST_F(IssuedByTest, Pictures)
{
    const QString dir = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR", QDir::currentPath())
        + QStringLiteral("/screenshots/uikit");
    QDir().mkpath(dir);
    QWidget page;
    page.setStyleSheet(QStringLiteral("background: #F8F9FC;"));
    auto* col = new QVBoxLayout(&page);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    col->addWidget(new IssuedByCard(kLong));
    col->addWidget(new IssuedByCard(QStringLiteral("Owner")));
    auto* row = new QHBoxLayout;
    row->addWidget(new IssuedByInline(kLong));
    row->addStretch(1);
    col->addLayout(row);
    auto* narrowRow = new QHBoxLayout;
    auto* narrow = new IssuedByInline(kLong);
    // The cap is what forces the ellipsis here, next to the uncapped row with the same label.
    narrow->setMaximumWidth(160);
    narrowRow->addWidget(narrow);
    narrowRow->addStretch(1);
    col->addLayout(narrowRow);
    page.resize(320, 240);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.grab().save(dir + QStringLiteral("/issued_by_views.png")));
}

} // namespace
} // namespace kivora
