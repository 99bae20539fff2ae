#pragma once

#include <QImage>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace kivora {

// What one caller lets a picture load do: which addresses it may fetch (the first one and every
// redirect), how many bytes it may read, how long it may take, and how large the decoded picture
// may be.
struct RemoteImagePolicy {
    std::function<bool(const QUrl&)> allowed;
    qint64 maxBytes = 0;
    std::chrono::milliseconds timeout { 15000 };
    // Width × height × 4 of the decoded picture, checked before decoding.
    qint64 maxDecodedBytes = 64LL * 1024 * 1024;
};

// Pictures from outside addresses (business logos), decoded once and kept for the run. By
// default https only, at most 2 MB and 15 seconds; a caller may pass its own policy. Anything
// outside the policy, or any failure, gives none, so the caller shows its own stand-in.
class RemoteImageLoader {
public:
    RemoteImageLoader() = delete;

    static constexpr qint64 maxBytes = 2 * 1024 * 1024;
    // Told while bytes arrive: received so far and the total (-1 when unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    static QCoro::Task<std::optional<QImage>> load(QUrl url);
    static QCoro::Task<std::optional<QImage>> load(
        QUrl url, RemoteImagePolicy policy, Progress progress = {});
    // https with a host and no user part.
    static bool isAllowed(const QUrl& url);
    static RemoteImagePolicy defaultPolicy();
    // Decodes `bytes` unless the picture it announces is larger than `maxDecodedBytes`.
    static std::optional<QImage> decode(const QByteArray& bytes, qint64 maxDecodedBytes);
    // Tests: the network to use (the loader's own by default), and forgetting what was kept.
    static void setNetworkForTesting(QNetworkAccessManager* network);
    static void clearCacheForTesting();
};

} // namespace kivora
