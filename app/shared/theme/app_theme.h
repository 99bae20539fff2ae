#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QPointF>
#include <QRgb>
#include <QString>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace kivora {

// The brand colours, as ARGB.
struct AppColors {
    static constexpr QRgb primary = 0xFFFFC107; // amber
    static constexpr QRgb navy = 0xFF0D1B3E; // text, icons, text on amber
    static constexpr QRgb primaryContainer = 0xFFFFF3CD; // light amber
    static constexpr QRgb surface = 0xFFF8F9FC; // off-white input and chip fill
    static constexpr QRgb tertiary = 0xFF1A6E8A; // teal accents
    static constexpr QRgb error = 0xFFDC2626;
    static constexpr QRgb outline = 0xFFE2E8F0; // borders, dividers
    static constexpr QRgb muted = 0xFF64748B; // slate: small text, hints
    static constexpr QRgb body = 0xFF374151; // dark grey: medium body text, labels, icons
    static constexpr QRgb shadow = 0x0A000000;
    static constexpr QRgb white = 0xFFFFFFFF;
    static constexpr QRgb chipDisabled = 0xFFE5E7EB;
    static constexpr QRgb dialogShadow = 0x1A000000;
    static constexpr QRgb black = 0xFF000000; // scrims and shadows, at an alpha
    static constexpr QRgb primaryHover = 0xFFFFCA28; // amber under the pointer
    static constexpr QRgb onPrimaryContainer = 0xFF856404; // dark amber text on light amber
    static constexpr QRgb brightNavy = 0xFF1C3A7A; // navy under the pointer, role badges
    static constexpr QRgb tertiaryContainer = 0xFFE0F2FE; // light blue behind teal text
    static constexpr QRgb success = 0xFF059669; // green
    static constexpr QRgb warning = 0xFFD97706; // orange
    static constexpr QRgb warningContainer = 0xFFFEF3C7; // pale amber banners and chips
    static constexpr QRgb onWarningContainer = 0xFF92400E; // brown text on a warning
    static constexpr QRgb errorContainer = 0xFFFEF2F2; // pale red banners and hovers
    static constexpr QRgb paleSurface = 0xFFF1F5F9; // hover and neutral fills
    static constexpr QRgb faint = 0xFF94A3B8; // light slate: disabled and inactive text, icons
    static constexpr QRgb outlineStrong = 0xFFCBD5E0; // radio rings, sheet handles

    // A colour at an alpha of 0..255 (as QColor(r, g, b, alpha)).
    static QColor withAlpha(QRgb color, int alpha)
    {
        QColor c = QColor::fromRgba(color);
        c.setAlpha(alpha);
        return c;
    }
    // Style sheet values: "#rrggbb"; "rgba(r, g, b, alpha)" with alpha 2..255 (a style sheet
    // reads 0 and 1 as fractions); "rgba(r, g, b, opacity)" with opacity a fraction below 1.
    static QString css(QRgb color);
    static QString css(QRgb color, int alpha);
    static QString cssOpacity(QRgb color, double opacity);
};

// The type scale. Every text of the application takes one of these.
enum class TextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

struct TextStyleSpec {
    int pixelSize;
    int weight; // 100..900
    double lineHeight; // multiple of the size
    double letterSpacing; // pixels
    QRgb color;
};

// One drop shadow of a shadow set: black at an opacity, moved by an offset, blurred.
struct BoxShadow {
    QColor color;
    QPointF offset;
    double blur;
};

// The one light theme: palette, fonts, the application style sheet and the shadow sets.
// Buttons pick a variant of their look by the dynamic property "variant" ("text", "outlined"),
// inputs show an error by the property "error"; texts take a TextStyle through setTextStyle.
class AppTheme {
public:
    AppTheme() = delete;

    inline static const QString fontFamily = QStringLiteral("DM Sans");
    inline static const QString monoFontFamily = QStringLiteral("JetBrains Mono");
    inline static const QString iconFontFamily = QStringLiteral("Material Icons");

    static TextStyleSpec spec(TextStyle style);
    static QFont font(TextStyle style);
    static QColor color(TextStyle style) { return QColor::fromRgba(spec(style).color); }
    // The same size and weight in JetBrains Mono, for amounts.
    static QFont monoFont(TextStyle style);
    // Pixel line height of a style (its size times its line-height factor, rounded up).
    static int lineHeight(TextStyle style);
    // The camel-case name used as the "variant" property of labels ("titleMedium").
    static QString styleName(TextStyle style);

    static QPalette lightPalette();
    // The application style sheet, built from the palette and the type scale.
    static QString styleSheet();

    // Applies style, palette, font and style sheet to the whole application (tooltips and menus
    // are top-level windows, so a frame-level sheet would miss them). Idempotent.
    static void applyToApplication(QApplication& app);
    // Gives one application frame the white background of the theme.
    static void applyToFrame(QWidget* frame);
    // Sets a label-like widget's font and text colour to a style (and records its name in the
    // "variant" property, for tests and tools).
    static void setTextStyle(QWidget* widget, TextStyle style);

    static QList<BoxShadow> cardShadow();
    static QList<BoxShadow> modalShadow();
    // Paints a shadow set below a rounded rectangle (call before painting the rectangle).
    static void paintShadow(
        QPainter& painter, const QRectF& rect, double radius, const QList<BoxShadow>& shadows);
};

} // namespace kivora
