#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kivora {

// The copy of a picked picture that is uploaded: decoded upright (its EXIF orientation applied),
// scaled down while reading to the bound and never up, and written again as JPEG, so nothing of
// the original file (location, camera, other metadata) leaves the device, and only a picture
// within the decoder's limit is sent. None for bytes that are not a picture.
struct PictureUploadCopy {
    enum class Bound { width, longestSide };
    static constexpr int kQuality = 80;

    static std::optional<QByteArray> jpeg(const QByteArray& picture, Bound bound, int limit);
    // Writes the JPEG whole (or not at all) under a fresh UUID name in `folder`, made private
    // (owner only) when missing. The file's path, or none when it could not be written.
    static std::optional<QString> writePrivate(const QByteArray& jpeg, const QString& folder);
};

} // namespace kivora
