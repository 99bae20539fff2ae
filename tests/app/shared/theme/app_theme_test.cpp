/*
 * Checks the application's fonts, style sheet, text styles and list dragging on real widgets, by
 * reading back matched fonts, pixels and scroll positions. The suite set-up loads the fonts and
 * then themes the one shared application, so the tests start from a styled application. While the
 * theme is applied, a message handler gathers style warnings into a shared list, which a later
 * test expects to find empty.
 */
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kivora {
namespace {

// A Qt message handler is a plain function and carries no state, so the list it fills is kept in a
// function static that the tests can reach too.
QStringList& styleWarnings()
{
    static QStringList warnings;
    return warnings;
}

void collectStyleWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The match ignores case and takes the word inside longer ones, so "stylesheet" counts as
    // well. Debug output is left out, since it reports no fault.
    if (type != QtDebugMsg && message.contains(QLatin1String("style"), Qt::CaseInsensitive))
        styleWarnings() << message;
}

class AppThemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AppFonts::ensureLoaded();
        // The handler is in place only while the theme is applied. Putting the previous one back
        // keeps later messages out of the list and on their usual way.
        auto* previous = qInstallMessageHandler(collectStyleWarnings);
        AppTheme::applyToApplication(*qApp);
        qInstallMessageHandler(previous);
    }
};

TEST_F(AppThemeTest, ShippedFontsRegisterTheirFamilies)
{
    const QStringList families = AppFonts::registerFolder(AppFonts::builtInFolder());
    EXPECT_TRUE(families.contains(AppTheme::fontFamily)) << families.join(", ").toStdString();
    EXPECT_TRUE(families.contains(AppTheme::monoFontFamily)) << families.join(", ").toStdString();
    // A folder that does not exist gives an empty list of families, not an error.
    EXPECT_TRUE(AppFonts::registerFolder(QStringLiteral("/nonexistent/fonts")).isEmpty());
}

// A missing face would be synthesised from the regular one: same family, wrong style name.
TEST_F(AppThemeTest, EachWeightOfTheScaleResolvesToItsOwnFace)
{
    struct Case {
        TextStyle style;
        const char* face;
    };
    const Case cases[] = {
        { TextStyle::bodyMedium, "Regular" },
        { TextStyle::labelSmall, "Medium" },
        { TextStyle::titleMedium, "SemiBold" },
        { TextStyle::headlineLarge, "Bold" },
        { TextStyle::displayLarge, "ExtraBold" },
    };
    for (const Case& c : cases) {
        // QFontInfo describes the font that was really matched, while QFont would only repeat what
        // was asked for.
        const QFontInfo info(AppTheme::font(c.style));
        EXPECT_EQ(info.family(), AppTheme::fontFamily) << c.face;
        EXPECT_EQ(info.styleName(), QString::fromLatin1(c.face)) << c.face;
        EXPECT_EQ(info.weight(), AppTheme::spec(c.style).weight) << c.face;
    }
    const QFontInfo mono(AppTheme::monoFont(TextStyle::titleMedium));
    EXPECT_EQ(mono.family(), AppTheme::monoFontFamily);
    EXPECT_TRUE(mono.fixedPitch());
}

TEST_F(AppThemeTest, StyleSheetParsesAndStylesTheMainControls)
{
    // The list was filled in the suite set-up, so this judges the style sheet applied to the
    // application.
    EXPECT_TRUE(styleWarnings().isEmpty()) << styleWarnings().join("\n").toStdString();

    QWidget frame;
    AppTheme::applyToFrame(&frame);
    auto* layout = new QVBoxLayout(&frame);
    auto* main = new QPushButton(QStringLiteral("Save"));
    auto* outlined = new QPushButton(QStringLiteral("Cancel"));
    outlined->setProperty("variant", QStringLiteral("outlined"));
    auto* field = new QLineEdit;
    layout->addWidget(main);
    layout->addWidget(outlined);
    layout->addWidget(field);
    frame.resize(360, 240);
    frame.show();
    // Showing and laying out must have run before heights and pixels mean anything.
    QCoreApplication::processEvents();

    EXPECT_GE(main->height(), 52);
    EXPECT_GE(outlined->height(), 52);
    const QImage mainPicture = main->grab().toImage();
    // The sample lies 12 pixels below the middle to miss the caption: in a button 52 high the
    // middle row is 25, so row 37 is read.
    EXPECT_EQ(mainPicture.pixelColor(mainPicture.rect().center() + QPoint(0, 12)),
        QColor::fromRgba(AppColors::primary));
    const QImage outlinedPicture = outlined->grab().toImage();
    // Eight pixels in from the left edge is past the border and before the centred caption.
    EXPECT_EQ(outlinedPicture.pixelColor(8, outlinedPicture.height() / 2), QColor(Qt::white));
    const QImage fieldPicture = field->grab().toImage();
    EXPECT_EQ(fieldPicture.pixelColor(fieldPicture.rect().center()),
        QColor::fromRgba(AppColors::surface));
}

TEST_F(AppThemeTest, LabelsTakeTheirStyleFontAndColour)
{
    QLabel label(QStringLiteral("Hint"));
    AppTheme::setTextStyle(&label, TextStyle::bodySmall);
    // The label is never shown, so it must be polished by hand before its font and palette reflect
    // the style.
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), 12);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor::fromRgba(AppColors::muted));
    AppTheme::setTextStyle(&label, TextStyle::headlineMedium);
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), 20);
    EXPECT_EQ(label.font().weight(), QFont::Bold);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor::fromRgba(AppColors::navy));
}

TEST_F(AppThemeTest, MouseDragOnAListScrollsIt)
{
    QListWidget list;
    for (int i = 0; i < 200; ++i)
        list.addItem(QStringLiteral("Row %1").arg(i));
    list.resize(300, 400);
    AppScrollBehavior::apply(&list);
    list.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(list.verticalScrollBar()->value(), 0);

    QWidget* viewport = list.viewport();
    int clicks = 0;
    QObject::connect(&list, &QListWidget::itemClicked, &list, [&] { ++clicks; });
    // Thirty steps of 10 take the pointer from y = 380 to y = 80, so it stays inside the 400 high
    // list all the way.
    QPoint at(150, 380);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    for (int i = 0; i < 30; ++i) {
        at.ry() -= 10;
        // A move changes no button, hence NoButton, but it reports the left one as held, which is
        // what tells a drag from a hover.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // The pointer went up 300 pixels and the list scrolled by 300: the content follows one to one,
    // with nothing lost to a start threshold.
    EXPECT_EQ(list.verticalScrollBar()->value(), 300);
    EXPECT_EQ(clicks, 0) << "a drag is not a click";
    // A press that does not move is still a click.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace kivora
