#pragma once

#include <QByteArray>

#include <optional>

namespace kivora {

// A return's proof photo as it is uploaded: decoded at most 1200 pixels on its longer side
// (scaled while reading, so a large camera picture is never decoded whole) and written as
// JPEG at quality 80. None for bytes that are not a picture.
struct ReturnProofPhoto {
    static constexpr int kLongestSide = 1200;
    static constexpr int kQuality = 80;
    static std::optional<QByteArray> prepare(const QByteArray& picture);
};

} // namespace kivora
