#include "shared/widgets/kit/remote_image_loader.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

namespace kivora {

namespace {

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

QHash<QUrl, QImage>& cache()
{
    static QHash<QUrl, QImage> images;
    return images;
}

} // namespace

bool RemoteImageLoader::isAllowed(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

void RemoteImageLoader::setNetworkForTesting(QNetworkAccessManager* n)
{
    testNetwork() = n;
}

QCoro::Task<std::optional<QImage>> RemoteImageLoader::load(QUrl url)
{
    if (!isAllowed(url))
        co_return std::nullopt;
    if (const auto it = cache().constFind(url); it != cache().constEnd())
        co_return *it;
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network().get(request);
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(), [r = reply](qint64 received, qint64) {
        if (r && received > maxBytes)
            r->abort();
    });
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || reply->url().scheme() != QLatin1String("https"))
        co_return std::nullopt;
    const QByteArray bytes = reply->readAll();
    if (bytes.size() > maxBytes)
        co_return std::nullopt;
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        co_return std::nullopt;
    cache().insert(url, image);
    co_return image;
}

} // namespace kivora
