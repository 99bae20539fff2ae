#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

namespace kivora {

// Icons of the Material set, by name ("check_circle", "delete_outline"), drawn from the shipped
// Material Icons font. The font maps each name to its glyph by ligature, so a name is drawn as
// the text of its name in that font; names the font lacks draw nothing.
class MaterialIcons {
public:
    MaterialIcons() = delete;

    static QFont font(double pixelSize);
    // Whether the font has a glyph for the name.
    static bool has(const QString& name);
    static void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color,
        double pixelSize);
    static QPixmap pixmap(const QString& name, int pixelSize, const QColor& color,
        double devicePixelRatio = 1.0);
    static QIcon icon(const QString& name, int pixelSize, const QColor& color);
};

} // namespace kivora
