/*
 * Draws icons by shaping the icon's name as text in the icon font and painting the single glyph
 * that results. Painting, pixmaps, icons and the test for a name all go through glyphRun, which
 * caches the shaped runs.
 */
#include "shared/widgets/kit/material_icons.h"

#include "shared/theme/app_theme.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

namespace kivora {

namespace {

// One shaped glyph run per name and size; shaping is the costly part.
const QGlyphRun* glyphRun(const QString& name, double pixelSize)
{
    // Names that fail are cached too, as empty runs, so the icon font has to be registered before
    // the first lookup. The returned pointer leads into this hash and may be invalidated by a
    // later insert: use it at once, don't keep it.
    static QHash<QString, QGlyphRun> cache;
    const QString key = name + QLatin1Char('@') + QString::number(pixelSize);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QTextLayout layout(name, MaterialIcons::font(pixelSize));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QGlyphRun run;
        // A known name shapes to one glyph; anything else would draw the name's letters.
        if (runs.size() == 1 && runs.first().glyphIndexes().size() == 1
            && runs.first().rawFont().familyName() == AppTheme::iconFontFamily)
            run = runs.first();
        it = cache.insert(key, run);
    }
    return it->glyphIndexes().isEmpty() ? nullptr : &*it;
}

} // namespace

QFont MaterialIcons::font(double pixelSize)
{
    QFont f(AppTheme::iconFontFamily);
    // QFont needs a pixel size above 0, so tiny sizes are raised to 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Keeps Qt from taking missing characters from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

bool MaterialIcons::has(const QString& name)
{
    return glyphRun(name, 24) != nullptr;
}

void MaterialIcons::paint(QPainter& painter, const QRectF& box, const QString& name,
    const QColor& color, double pixelSize)
{
    const QGlyphRun* run = glyphRun(name, pixelSize);
    if (!run)
        return;
    // Centre the glyph's box (in the run's own coordinates) in `box`.
    const QPointF shift = box.center() - run->boundingRect().center();
    painter.save();
    painter.setPen(color);
    painter.drawGlyphRun(shift, *run);
    painter.restore();
}

QPixmap MaterialIcons::pixmap(
    const QString& name, int pixelSize, const QColor& color, double devicePixelRatio)
{
    // The pixmap is sized in device pixels, while drawing stays in logical ones: size 24 at ratio
    // 2 gives 48 by 48, still painted into a 24 by 24 box.
    QPixmap pm(QSize(pixelSize, pixelSize) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(0, 0, pixelSize, pixelSize), name, color, pixelSize);
    return pm;
}

QIcon MaterialIcons::icon(const QString& name, int pixelSize, const QColor& color)
{
    // Holds single and double density, so the icon stays sharp on high-density screens.
    QIcon icon;
    icon.addPixmap(pixmap(name, pixelSize, color, 1.0));
    icon.addPixmap(pixmap(name, pixelSize, color, 2.0));
    return icon;
}

} // namespace kivora
