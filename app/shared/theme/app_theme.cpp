/*
 * Gives the application its look from one table of text styles and the AppColors constants: fonts,
 * line heights and names come from the table, while the palette and the style sheet are built from
 * the colours. applyToApplication() sets the shared base, and setTextStyle() and applyToFrame()
 * then adjust single widgets through their font and palette. Shadows stand apart, as lists of
 * layers that paintShadow() draws with a painter the caller supplies.
 */
#include "shared/theme/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <array>
#include <cmath>

namespace kivora {

namespace {

// One row of the text style table. The style value repeats the row's position for the reader;
// lookups go by index and never compare it.
struct NamedStyle {
    TextStyle style;
    const char* name;
    TextStyleSpec spec;
};

// Rows must stand in the order of the TextStyle values, because entry() uses the value as the
// index: a row moved or inserted elsewhere would silently give other styles the wrong font. The
// numbers are pixel size, weight, line height as a factor of the size, and letter spacing in
// pixels.
constexpr std::array<NamedStyle, 15> kStyles { {
    { TextStyle::displayLarge, "displayLarge", { 32, 800, 1.1, -0.5, AppColors::navy } },
    { TextStyle::displayMedium, "displayMedium", { 28, 800, 1.15, -0.3, AppColors::navy } },
    { TextStyle::displaySmall, "displaySmall", { 24, 700, 1.2, 0, AppColors::navy } },
    { TextStyle::headlineLarge, "headlineLarge", { 22, 700, 1.2, 0, AppColors::navy } },
    { TextStyle::headlineMedium, "headlineMedium", { 20, 700, 1.25, 0, AppColors::navy } },
    { TextStyle::headlineSmall, "headlineSmall", { 18, 600, 1.3, 0, AppColors::navy } },
    { TextStyle::titleLarge, "titleLarge", { 17, 600, 1.3, 0, AppColors::navy } },
    { TextStyle::titleMedium, "titleMedium", { 15, 600, 1.4, 0, AppColors::navy } },
    { TextStyle::titleSmall, "titleSmall", { 13, 600, 1.4, 0, AppColors::navy } },
    { TextStyle::bodyLarge, "bodyLarge", { 16, 400, 1.5, 0, AppColors::navy } },
    { TextStyle::bodyMedium, "bodyMedium", { 14, 400, 1.5, 0, AppColors::body } },
    { TextStyle::bodySmall, "bodySmall", { 12, 400, 1.5, 0, AppColors::muted } },
    { TextStyle::labelLarge, "labelLarge", { 15, 700, 1.2, 0.3, AppColors::navy } },
    { TextStyle::labelMedium, "labelMedium", { 13, 600, 1.3, 0.2, AppColors::body } },
    { TextStyle::labelSmall, "labelSmall", { 11, 500, 1.4, 0.1, AppColors::muted } },
} };

// The index is not checked, so the style has to be one of the fifteen in the table.
const NamedStyle& entry(TextStyle style)
{
    return kStyles[static_cast<size_t>(style)];
}

// Written as #rrggbb, which drops the alpha: a translucent colour has to go through one of the
// rgba forms instead.
QString hex(QRgb rgba)
{
    return QColor::fromRgba(rgba).name(QColor::HexRgb);
}

// Takes the opacity as a fraction and writes it on the 0 to 255 scale, so 0.3 becomes 77. An alpha
// the colour already has is ignored.
QString rgba(QRgb color, double alpha)
{
    const QColor c = QColor::fromRgba(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(qRound(alpha * 255));
}

// Line height is not part of a QFont, so it is left out here and a view that needs it asks
// lineHeight().
QFont makeFont(const QString& family, const TextStyleSpec& s)
{
    QFont font(family);
    font.setPixelSize(s.pixelSize);
    // The table's weights use the 100 to 900 scale of Qt 6's QFont::Weight, so the number is cast
    // without a mapping.
    font.setWeight(static_cast<QFont::Weight>(s.weight));
    if (s.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, s.letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

QString AppColors::css(QRgb color)
{
    return hex(color);
}

QString AppColors::css(QRgb color, int alpha)
{
    // A style sheet reads an alpha of 1 or less as a fraction, so 1 would come out opaque instead
    // of nearly invisible. This form therefore starts at 2; smaller opacities belong in
    // cssOpacity().
    Q_ASSERT(alpha > 1 && alpha <= 255);
    const QColor c = QColor::fromRgba(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(alpha);
}

QString AppColors::cssOpacity(QRgb color, double opacity)
{
    // The ends are excluded because this form is for a true fraction; an opaque colour has
    // css(color). The number is written with a decimal point whatever the user's locale.
    Q_ASSERT(opacity > 0 && opacity < 1);
    const QColor c = QColor::fromRgba(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(opacity));
}

TextStyleSpec AppTheme::spec(TextStyle style)
{
    return entry(style).spec;
}

QFont AppTheme::font(TextStyle style)
{
    return makeFont(fontFamily, entry(style).spec);
}

QFont AppTheme::monoFont(TextStyle style)
{
    TextStyleSpec s = entry(style).spec;
    // Works on a copy of the row. Extra spacing would be added to the fixed advance of the
    // monospaced digits, so it is taken out.
    s.letterSpacing = 0;
    return makeFont(monoFontFamily, s);
}

int AppTheme::lineHeight(TextStyle style)
{
    const TextStyleSpec s = entry(style).spec;
    // Rounded up so that a line is never shorter than the style asks: displayLarge is 32 x 1.1 =
    // 35.2 and gives 36.
    return static_cast<int>(std::ceil(s.pixelSize * s.lineHeight));
}

QString AppTheme::styleName(TextStyle style)
{
    return QString::fromLatin1(entry(style).name);
}

QPalette AppTheme::lightPalette()
{
    const QColor white = QColor::fromRgba(AppColors::white);
    const QColor navy = QColor::fromRgba(AppColors::navy);
    const QColor muted = QColor::fromRgba(AppColors::muted);
    QPalette p;
    p.setColor(QPalette::Window, white);
    p.setColor(QPalette::WindowText, navy);
    p.setColor(QPalette::Base, QColor::fromRgba(AppColors::surface));
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(AppColors::surface));
    p.setColor(QPalette::Text, navy);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Button, white);
    p.setColor(QPalette::ButtonText, navy);
    p.setColor(QPalette::BrightText, white);
    // Translucent amber, so the selected text stays navy and what lies beneath shows through.
    p.setColor(QPalette::Highlight, QColor(255, 193, 7, qRound(0.3 * 255)));
    p.setColor(QPalette::HighlightedText, navy);
    p.setColor(QPalette::ToolTipBase, navy);
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::Link, QColor::fromRgba(AppColors::tertiary));
    p.setColor(QPalette::Light, white);
    p.setColor(QPalette::Midlight, QColor::fromRgba(AppColors::outline));
    p.setColor(QPalette::Mid, QColor::fromRgba(AppColors::outline));
    p.setColor(QPalette::Dark, muted);
    p.setColor(QPalette::Shadow, QColor::fromRgba(AppColors::dialogShadow));
    // Setting a role without a group writes it for the disabled group too, so these three lines
    // have to follow the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return p;
}

QString AppTheme::styleSheet()
{
    // The sheet is built in three blocks, and the placeholders are numbered anew in each: %1 is
    // amber in the first, the surface colour in the second and navy in the third. When a rule
    // moves to another block, its numbers must be changed with it.
    const QString navy = hex(AppColors::navy);
    const QString amber = hex(AppColors::primary);
    const QString surface = hex(AppColors::surface);
    const QString outline = hex(AppColors::outline);
    const QString muted = hex(AppColors::muted);
    const QString body = hex(AppColors::body);
    const QString red = hex(AppColors::error);
    const QString lightAmber = hex(AppColors::primaryContainer);

    QString sheet;
    // Labels and plain widgets take font and colour from setTextStyle and the palette: a sheet
    // rule for them would override both.
    sheet += QStringLiteral(
        // Main (elevated) button: amber with navy text, at least 52 high, radius 12.
        "QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
        " min-height: 52px; padding: 0 20px; font-size: 15px; font-weight: bold; }\n"
        "QPushButton:hover { background: %7; }\n"
        "QPushButton:pressed { background: #FFB300; }\n"
        "QPushButton:focus { border: 2px solid %2; }\n"
        "QPushButton:disabled { background: %3; color: %4; }\n"
        "QPushButton[variant=\"outlined\"] { background: white; color: %2;"
        " border: 1.5px solid %5; font-size: 15px; font-weight: 600; }\n"
        "QPushButton[variant=\"outlined\"]:hover { background: %6; }\n"
        "QPushButton[variant=\"outlined\"]:focus { border: 2px solid %1; }\n"
        "QPushButton[variant=\"text\"] { background: transparent; color: %2; border: none;"
        " min-height: 36px; padding: 0 12px; font-size: 14px; font-weight: 600; }\n"
        "QPushButton[variant=\"text\"]:hover { background: %6; }\n"
        "QPushButton[variant=\"text\"]:focus { border: 2px solid %1; }\n"
        "QPushButton[variant=\"text\"]:disabled { background: transparent; color: %4; }\n"
        "QToolButton { background: transparent; border: none; border-radius: 12px; color: %2; }\n"
        "QToolButton:hover { background: %6; }\n"
        "QToolButton:focus { border: 2px solid %1; }\n")
                 .arg(amber, navy, hex(AppColors::chipDisabled), muted, outline, surface,
                     hex(AppColors::primaryHover));
    // On focus the border grows from 1 to 2 px while the padding shrinks by 1 on every side, so
    // the text keeps its place: 1 + 10 and 2 + 9 are both 11. The error rules with focus set the
    // border alone and take that smaller padding from the focus rule. They come later because,
    // between equally specific rules, the last one wins.
    sheet += QStringLiteral(
        // Text inputs: filled off-white, radius 12, amber when focused, red on error.
        "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit {"
        " background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
        " padding: 10px 14px; font-size: 14px; selection-background-color: %4;"
        " selection-color: %2; }\n"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
        " QDoubleSpinBox:focus, QComboBox:focus, QDateEdit:focus { border: 2px solid %5;"
        " padding: 9px 13px; }\n"
        "QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"] { border: 1px solid %6; }\n"
        "QLineEdit[error=\"true\"]:focus, QPlainTextEdit[error=\"true\"]:focus {"
        " border: 2px solid %6; }\n"
        "QLineEdit:disabled, QComboBox:disabled { color: %7; }\n"
        "QComboBox::drop-down { border: none; width: 28px; }\n"
        "QComboBox QAbstractItemView { background: white; border: 1px solid %3;"
        " selection-background-color: %8; selection-color: %2; outline: none; }\n")
                 .arg(surface, navy, outline, rgba(AppColors::primary, 0.3), amber, red, muted,
                     lightAmber);
    // Rule order matters here as well: list, tree and table views are scroll areas too, so their
    // white background has to come after the transparent one. The add-line and sub-line rules
    // shrink the scroll bars' arrow buttons to nothing, which leaves just the handle.
    sheet += QStringLiteral(
        "QCheckBox, QRadioButton { spacing: 10px; font-size: 14px; color: %1; }\n"
        "QCheckBox::indicator { width: 18px; height: 18px; border: 1.5px solid %2;"
        " border-radius: 4px; background: transparent; }\n"
        "QCheckBox::indicator:checked { background: %3; border-color: %3; }\n"
        "QRadioButton::indicator { width: 18px; height: 18px; border: 1.5px solid %2;"
        " border-radius: 9px; background: transparent; }\n"
        "QRadioButton::indicator:checked { background: %3; border-color: %3; }\n"
        "QToolTip { background: %1; color: white; border: none; border-radius: 8px;"
        " padding: 6px 10px; font-size: 12px; font-weight: 500; }\n"
        "QMenu { background: white; border: 1px solid %2; border-radius: 12px; padding: 6px; }\n"
        "QMenu::item { color: %1; padding: 8px 20px; border-radius: 8px; font-size: 14px;"
        " font-weight: 500; }\n"
        "QMenu::item:selected { background: %4; }\n"
        "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }\n"
        "QTabBar::tab { background: transparent; color: %5; padding: 10px 16px;"
        " border: none; border-bottom: 1px solid %2; font-size: 14px; font-weight: 600; }\n"
        "QTabBar::tab:selected { color: %1; border-bottom: 3px solid %3; }\n"
        "QProgressBar { background: %4; border: none; border-radius: 3px; max-height: 6px;"
        " text-align: center; }\n"
        "QProgressBar::chunk { background: %3; border-radius: 3px; }\n"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }\n"
        "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 32px; }\n"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }\n"
        "QScrollBar::handle:horizontal { background: %2; border-radius: 3px; min-width: 32px; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
        "QScrollArea, QAbstractScrollArea { background: transparent; border: none; }\n"
        "QListView, QTreeView, QTableView { background: white; border: none;"
        " selection-background-color: %6; selection-color: %1; outline: none; }\n"
        "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %2; }\n")
                 .arg(navy, outline, amber, surface, muted, lightAmber);
    Q_UNUSED(body);
    return sheet;
}

void AppTheme::applyToApplication(QApplication& app)
{
    // Where Qt can't create Fusion the current style stays, and the rest of the theme is still
    // applied. The application takes ownership of the new style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    // The palette and font follow the style so that the theme's values are the ones that remain.
    // The sheet comes last and overrides them for the widgets it names.
    app.setPalette(lightPalette());
    app.setFont(font(TextStyle::bodyMedium));
    app.setStyleSheet(styleSheet());
}

void AppTheme::applyToFrame(QWidget* frame)
{
    if (!frame)
        return;
    // Starts from the widget's own palette, so its other roles are kept.
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, Qt::white);
    frame->setPalette(p);
    // A plain child widget does not paint its Window colour by itself; without this the white
    // would not show.
    frame->setAutoFillBackground(true);
}

void AppTheme::setTextStyle(QWidget* widget, TextStyle style)
{
    if (!widget)
        return;
    widget->setFont(font(style));
    // The sheet's button rules select on this same property. Style names such as bodyMedium match
    // none of them, but on a button this call replaces an "outlined" or "text" variant. Qt
    // evaluates property selectors when it polishes a widget, so a change after that needs a new
    // polish to show.
    widget->setProperty("variant", styleName(style));
    QPalette p = widget->palette();
    // Labels draw with WindowText and input or item views with Text, so both are set and the call
    // works for either kind.
    p.setColor(QPalette::WindowText, color(style));
    p.setColor(QPalette::Text, color(style));
    widget->setPalette(p);
}

QList<BoxShadow> AppTheme::cardShadow()
{
    // Two layers, painted in this order: a wider one and a tighter one closer to the card. The
    // values are colour, offset and blur; an opacity of 0.04 becomes an alpha of 10 out of 255.
    return {
        { QColor(0, 0, 0, qRound(0.04 * 255)), QPointF(0, 2), 8 },
        { QColor(0, 0, 0, qRound(0.04 * 255)), QPointF(0, 1), 4 },
    };
}

QList<BoxShadow> AppTheme::modalShadow()
{
    // Built like the card's shadow but with three times the blur and four times the offset, so the
    // surface seems to float higher.
    return {
        { QColor(0, 0, 0, qRound(0.10 * 255)), QPointF(0, 8), 24 },
        { QColor(0, 0, 0, qRound(0.05 * 255)), QPointF(0, 4), 12 },
    };
}

// A blur is approximated by rings of growing rounded rectangles of falling opacity: cheap
// enough to paint every frame, and close to a Gaussian at these small radii.
void AppTheme::paintShadow(
    QPainter& painter, const QRectF& rect, double radius, const QList<BoxShadow>& shadows)
{
    // Saved and restored around the drawing, so the caller's pen, brush and render hints come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const BoxShadow& shadow : shadows) {
        // One ring for every 2 px of blur, so 8 gives 4 rings. The minimum of 1 keeps a blur of 0
        // from dividing by zero below.
        const int steps = std::max(1, static_cast<int>(shadow.blur / 2));
        const QRectF base = rect.translated(shadow.offset);
        for (int i = steps; i >= 1; --i) {
            // The outermost ring reaches half the blur beyond the rectangle. With a blur of 8, the
            // rings grow by 4, 3, 2 and 1 px.
            const double grow = shadow.blur * i / (2.0 * steps);
            QColor c = shadow.color;
            // For 4 rings the factors from the outside in are 0.125, 0.25, 0.375 and 0.5. The
            // rings are filled and overlap, so the shade builds up towards the middle. They also
            // cover the rectangle itself, so its own surface has to be painted afterwards.
            c.setAlphaF(shadow.color.alphaF() * (1.0 - double(i - 1) / steps) * 2.0 / steps);
            painter.setBrush(c);
            // The corner radius grows with the ring, which keeps the curves concentric with the
            // corners of the card.
            painter.drawRoundedRect(
                base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        }
    }
    painter.restore();
}

} // namespace kivora
