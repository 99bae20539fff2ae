#pragma once

#include <QImage>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace kivora {

// Pictures from outside addresses (business logos): https only, at most 2 MB, 15 seconds,
// decoded once and kept for the run. Anything else, or any failure, gives none, so the caller
// shows its own stand-in.
class RemoteImageLoader {
public:
    RemoteImageLoader() = delete;

    static constexpr qint64 maxBytes = 2 * 1024 * 1024;
    static QCoro::Task<std::optional<QImage>> load(QUrl url);
    static bool isAllowed(const QUrl& url);
    // Tests: the network to use (the loader's own by default).
    static void setNetworkForTesting(QNetworkAccessManager* network);
};

} // namespace kivora
