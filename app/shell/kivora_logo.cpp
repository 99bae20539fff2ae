/*
 * Shows the brand image in a widget of fixed proportions. The constructor settles the width,
 * sizeHint derives the height from it, and a paint fits the image into whatever rectangle the
 * widget has at that moment. The decoded image is held in a static, so several logos share one
 * decode.
 */
#include "shell/kivora_logo.h"

#include "core/constants/app_assets.h"

#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace kivora {

KivoraLogo::KivoraLogo(double size, QWidget* parent)
    : QWidget(parent)
    , width_(size > 0 ? size : defaultWidth)
{
    setObjectName(QStringLiteral("kivoraLogo"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Kivora"));
}

QSize KivoraLogo::sizeHint() const
{
    // Both sides are rounded to the nearest pixel: a width of 170 gives 170 * 145 / 340 = 72.5, so
    // the hint is 170 × 73.
    return QSize(int(std::lround(width_)), int(std::lround(width_ * defaultHeight / defaultWidth)));
}

QRectF KivoraLogo::containRect(const QSizeF& image, const QRectF& box)
{
    if (image.isEmpty() || box.isEmpty())
        return QRectF(box.center(), QSizeF(0, 0));
    // The smaller ratio is the one at which both sides fit: a 680 × 145 image in a 340 × 145 box
    // gets min(0.5, 1) = 0.5 and becomes 340 × 72.5.
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return QRectF(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2),
        size);
}

QImage KivoraLogo::wordmark()
{
    // Kept per asset folder: tests and the program may point at different ones.
    static QString loadedFrom;
    static QImage image;
    const QString file = AppAssets::path(assetPath());
    if (file != loadedFrom) {
        // Stored before the read, so a failed read is remembered too and is not tried again until
        // the path changes.
        loadedFrom = file;
        QImageReader reader(file);
        image = reader.read();
    }
    return image;
}

void KivoraLogo::paintEvent(QPaintEvent*)
{
    const QImage image = wordmark();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(containRect(image.size(), QRectF(rect())), image);
}

} // namespace kivora
