#pragma once

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// A logo picked on the device, as it is uploaded: decoded within a memory budget, scaled into
// 512 x 512 and written as JPEG at quality 85 in a private temporary folder. Only that file
// leaves the device, never the picked one.
class PickedLogo {
public:
    PickedLogo() = delete;

    static constexpr int kMaxSide = 512;
    static constexpr int kQuality = 85;
    // Pictures that would need more memory than this to decode are refused unread.
    static constexpr qint64 kMaxDecodeBytes = 128LL * 1024 * 1024;

    // The picture scaled into kMaxSide x kMaxSide; none for a file that is no readable picture.
    static std::optional<QImage> decode(const QString& path);
    // Writes the re-encoded logo as `folder`/logo.jpg; its path, or none when the file does not
    // decode or cannot be written.
    static std::optional<QString> prepare(const QString& path, const QString& folder);
    // Re-encodes and uploads (kind "logo"); throws FileUploadException, also for a file that
    // does not decode. The temporary copy is removed afterwards.
    static QCoro::Task<QString> upload(QString path);
};

} // namespace kivora
