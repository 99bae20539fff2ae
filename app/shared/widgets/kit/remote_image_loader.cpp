/*
 * Fetches a picture within a caller's policy and keeps the decoded result for later asks. load()
 * asks the policy, then the cache, then starts a request that a refused redirect, too many bytes
 * or too long a run aborts. The cache is keyed by the address asked for and holds successes only,
 * so a failed address is requested again. Cache and network manager are shared without locks, so
 * calls belong on one thread.
 */
#include "shared/widgets/kit/remote_image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace kivora {

namespace {

// A QPointer, so once a test destroys its manager, network() falls back to its own.
QPointer<QNetworkAccessManager>& testNetwork()
{
    static QPointer<QNetworkAccessManager> network;
    return network;
}

QNetworkAccessManager& network()
{
    if (testNetwork())
        return *testNetwork();
    static auto* own = new QNetworkAccessManager(QCoreApplication::instance());
    return *own;
}

struct Kept {
    QImage image;
    // Size of the encoded file, not of `image`.
    qint64 bytes = 0;
    QUrl finalUrl; // after redirects
};

QHash<QUrl, Kept>& cache()
{
    static QHash<QUrl, Kept> images;
    return images;
}

} // namespace

bool RemoteImageLoader::isAllowed(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

RemoteImagePolicy RemoteImageLoader::defaultPolicy()
{
    // Time and decoded size keep the struct's defaults.
    RemoteImagePolicy policy;
    policy.allowed = &RemoteImageLoader::isAllowed;
    policy.maxBytes = maxBytes;
    return policy;
}

void RemoteImageLoader::setNetworkForTesting(QNetworkAccessManager* n)
{
    testNetwork() = n;
}

void RemoteImageLoader::clearCacheForTesting()
{
    cache().clear();
}

std::optional<QImage> RemoteImageLoader::decode(const QByteArray& bytes, qint64 maxDecodedBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With the default limit of 67,108,864 bytes, 4096 × 4096 just passes and 5000 × 4000
    // (80,000,000) does not.
    const QSize size = reader.size();
    // A small file may announce a huge picture: refuse it before anything is allocated.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > maxDecodedBytes)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    // Needed as well, since a format may announce no size or decode to more than 4 bytes per
    // pixel.
    if (image.sizeInBytes() > maxDecodedBytes)
        return std::nullopt;
    return image;
}

QCoro::Task<std::optional<QImage>> RemoteImageLoader::load(QUrl url)
{
    return load(std::move(url), defaultPolicy());
}

QCoro::Task<std::optional<QImage>> RemoteImageLoader::load(
    QUrl url, RemoteImagePolicy policy, Progress progress)
{
    // A policy without a check loads nothing.
    if (!policy.allowed || !policy.allowed(url))
        co_return std::nullopt;
    // Another caller's policy may have let this picture in, so its size and final address are
    // tested against this one.
    if (const auto it = cache().constFind(url); it != cache().constEnd()) {
        if (it->bytes <= policy.maxBytes && policy.allowed(it->finalUrl))
            co_return it->image;
        co_return std::nullopt;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(policy.timeout.count()));
    // Every redirect is checked by the same policy as the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QPointer<QNetworkReply> reply = network().get(request);
    QNetworkReply* r = reply.data();
    const auto allowed = policy.allowed;
    QObject::connect(r, &QNetworkReply::redirected, r, [r, allowed](const QUrl& next) {
        if (allowed(next))
            emit r->redirectAllowed();
        else
            r->abort();
    });
    const qint64 limit = policy.maxBytes;
    QObject::connect(r, &QNetworkReply::downloadProgress, r,
        [r, limit, progress](qint64 received, qint64 total) {
            // An unknown total is -1 and passes; the received count still stops the load.
            if (received > limit || total > limit) {
                r->abort();
                return;
            }
            if (progress)
                progress(received, total);
        });
    // The whole load, not only a silence, is bounded.
    QTimer::singleShot(policy.timeout, r, [r] { r->abort(); });
    co_await qCoro(r).waitForFinished();
    // The reply may have been destroyed during the wait.
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    // An aborted reply ends with an error, so the limits above all lead here.
    if (reply->error() != QNetworkReply::NoError || !policy.allowed(reply->url()))
        co_return std::nullopt;
    const QByteArray bytes = reply->readAll();
    if (bytes.size() > policy.maxBytes)
        co_return std::nullopt;
    std::optional<QImage> image = decode(bytes, policy.maxDecodedBytes);
    if (!image)
        co_return std::nullopt;
    cache().insert(url, Kept { *image, bytes.size(), reply->url() });
    co_return image;
}

} // namespace kivora
