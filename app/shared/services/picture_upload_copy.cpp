/*
 * Re-encodes a picture in memory as a bounded, upright JPEG and stores such bytes as a private
 * file. The size is worked out from the header before any pixel is decoded, so the reader can
 * scale while it reads; the two steps share no state, and either reports failure as an empty
 * optional.
 */
#include "shared/services/picture_upload_copy.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

namespace kivora {

std::optional<QByteArray> PictureUploadCopy::jpeg(const QByteArray& picture, Bound bound, int limit)
{
    QBuffer source;
    source.setData(picture);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // A format whose reader can't tell the size up front is refused here as well.
    if (!stored.isValid() || limit <= 0)
        return std::nullopt;
    // The scaled size is of the stored picture, before the orientation turns it: a quarter turn
    // swaps which side is the upright width.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    QSize wanted = upright;
    // A width limit of 1000 makes 4000x3000 into 1000x750. The product is taken in 64 bits, and
    // 5000x2 would round down to height 0, hence the minimum of 1.
    if (bound == Bound::width) {
        if (upright.width() > limit)
            wanted = QSize(limit, std::max(1, int(qint64(upright.height()) * limit / upright.width())));
    } else if (upright.width() > limit || upright.height() > limit) {
        wanted = upright.scaled(limit, limit, Qt::KeepAspectRatio);
    }
    // Turned back for the reader: stored 4000x3000, upright 3000x4000, wanted 1000x1333, so the
    // scaled size is 1333x1000.
    if (wanted != upright)
        reader.setScaledSize(turned ? wanted.transposed() : wanted);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Only the pixels: a decoded picture keeps the file's text entries, which the JPEG writer
    // would store again.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // This image borrows rgb's memory; copy() gives it pixels of its own.
    const QImage pixels = QImage(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(),
        QImage::Format_RGB32).copy();
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    if (!pixels.save(&sink, "JPEG", kQuality))
        return std::nullopt;
    return out;
}

std::optional<QString> PictureUploadCopy::writePrivate(const QByteArray& jpeg, const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return std::nullopt;
    // Set on every call, so a folder that already existed is narrowed too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path
        = dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
        return std::nullopt;
    return path;
}

} // namespace kivora
