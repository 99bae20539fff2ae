/*
 * Turns the bytes of a picture into a JPEG that fits a square of kLongestSide, or gives nothing
 * when the bytes cannot be decoded or encoded.
 */
#include "features/sales/presentation/receipt/return_proof_photo.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace kivora {

std::optional<QByteArray> ReturnProofPhoto::prepare(const QByteArray& picture)
{
    QBuffer source;
    source.setData(picture);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    // A smaller picture keeps its size. The box is square, so the limit still holds if the
    // auto-transform turns the picture.
    if (size.width() > kLongestSide || size.height() > kLongestSide)
        reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", kQuality))
        return std::nullopt;
    return jpeg;
}

} // namespace kivora
