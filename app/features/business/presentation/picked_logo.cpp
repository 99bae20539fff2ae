#include "features/business/presentation/picked_logo.h"

#include "core/services/file_upload_service.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

namespace kivora {

std::optional<QImage> PickedLogo::decode(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // The header's size decides before any pixel is read: a small file can announce a huge
    // picture.
    if (qint64(size.width()) * size.height() * 4 > kMaxDecodeBytes)
        return std::nullopt;
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Orientation can swap the sides after scaling; keep both within the box.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QString> PickedLogo::prepare(const QString& path, const QString& folder)
{
    const std::optional<QImage> image = decode(path);
    if (!image)
        return std::nullopt;
    const QString target = QDir(folder).filePath(QStringLiteral("logo.jpg"));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    // JPEG has no transparency: a transparent logo goes onto white, not black.
    QImage flat(image->size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, *image);
    }
    if (!flat.save(&file, "JPEG", kQuality) || !file.commit())
        return std::nullopt;
    return target;
}

QCoro::Task<QString> PickedLogo::upload(QString path)
{
    // Readable by this user only, removed with the object.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw FileUploadException(QStringLiteral("unreadable"), folder.errorString());
    const std::optional<QString> prepared = prepare(path, folder.path());
    if (!prepared)
        throw FileUploadException(QStringLiteral("unreadable"), QStringLiteral("not a picture"));
    co_return co_await FileUploadService::uploadImage(*prepared, UploadKind::logo);
}

} // namespace kivora
