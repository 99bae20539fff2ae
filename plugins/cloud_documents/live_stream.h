#pragma once

#include "kivora/channel_codec.h"
#include "server_sent_events.h"

#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>

class QNetworkReply;

namespace kivora::plugins::cloud {

// The one live connection to the server that carries the targets of every listener
// (POST ".../documents:listen" with {"targets": [...]}, answered as server-sent events whose
// data name their target). It travels on a network access object of its own, so that no
// request ever waits behind it, and however many listeners there are it holds one connection.
//
// It owns its reply, its retry timer and its watchdog, and has one failure path: a reply that
// ends, breaks, goes silent for longer than the watchdog time or sends an oversized event is
// lost(), and the stream opens again after a back-off with jitter. A server that answers
// 400, 404, 405 or 501 has no such streams: unsupported(), and it stays closed.
class LiveStream : public QObject {
    Q_OBJECT
public:
    // The stream's address, and the request with the user's token (it throws CloudError
    // when no token can be had).
    using UrlSource = std::function<QUrl()>;
    using Authorise = std::function<QCoro::Task<QNetworkRequest>(QNetworkRequest)>;

    LiveStream(UrlSource url, Authorise authorise, QObject* parent = nullptr);
    ~LiveStream() override;

    // The targets by id ({"document": path} or {"parent", "structuredQuery"}); the stream opens
    // again with them shortly, several changes at once making one reopening.
    void setTargets(const QMap<int, QJsonObject>& targets);
    // Opens again at once (another user).
    void restart();

    void setRetryDelayMs(int ms) { retryDelayMs_ = ms; }
    void setWatchdogMs(int ms) { watchdogMs_ = ms; }

    bool isOpen() const { return reply_ != nullptr; }
    bool isSupported() const { return supported_; }

signals:
    void snapshot(int targetId, const QJsonObject& data);
    void targetFailed(int targetId, const kivora::ChannelError& error);
    // What the targets show is no longer live; the stream is trying again.
    void lost();
    void unsupported();

private:
    enum class Ending { Lost, Unsupported };

    void open();
    QCoro::Task<> connectWith(quint64 generation);
    void onData();
    void onFinished(QNetworkReply* reply);
    void handle(const ServerSentEvent& event);
    void fail(Ending ending);
    void dropReply();
    int nextRetryDelay();

    UrlSource url_;
    Authorise authorise_;
    QNetworkAccessManager network_;
    QMap<int, QJsonObject> targets_;
    QPointer<QNetworkReply> reply_;
    ServerSentEventParser parser_;
    QTimer reopen_; // gathers target changes into one reopening
    QTimer retry_;
    QTimer watchdog_;
    quint64 generation_ = 0; // bumped by every opening: a late reply or token is dropped
    int failures_ = 0; // in a row, for the back-off
    bool supported_ = true;
    int retryDelayMs_ = 2000;
    int watchdogMs_ = 45000;
};

} // namespace kivora::plugins::cloud
