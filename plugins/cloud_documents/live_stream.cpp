#include "live_stream.h"

#include "auth_session.h"
#include "rest_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>

namespace kivora::plugins::cloud {

namespace {

constexpr int kMaxRetryDelayMs = 30000;
constexpr int kReopenGatherMs = 5;

} // namespace

LiveStream::LiveStream(UrlSource url, Authorise authorise, QObject* parent)
    : QObject(parent)
    , url_(std::move(url))
    , authorise_(std::move(authorise))
{
    reopen_.setSingleShot(true);
    retry_.setSingleShot(true);
    watchdog_.setSingleShot(true);
    connect(&reopen_, &QTimer::timeout, this, &LiveStream::open);
    connect(&retry_, &QTimer::timeout, this, &LiveStream::open);
    // Nothing at all, not even the server's heartbeat, for this long: the link is dead even
    // though no one has closed it.
    connect(&watchdog_, &QTimer::timeout, this, [this] { fail(Ending::Lost); });
}

LiveStream::~LiveStream()
{
    ++generation_;
    dropReply();
}

void LiveStream::setTargets(const QMap<int, QJsonObject>& targets)
{
    if (targets == targets_) {
        return;
    }
    targets_ = targets;
    if (!supported_) {
        return;
    }
    if (targets_.isEmpty()) {
        ++generation_;
        dropReply();
        reopen_.stop();
        retry_.stop();
        return;
    }
    if (!retry_.isActive()) {
        reopen_.start(kReopenGatherMs); // a waiting retry opens with the new targets anyway
    }
}

void LiveStream::restart()
{
    supported_ = true;
    failures_ = 0;
    retry_.stop();
    reopen_.stop();
    open();
}

void LiveStream::dropReply()
{
    watchdog_.stop();
    if (QNetworkReply* reply = reply_) {
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void LiveStream::open()
{
    ++generation_;
    dropReply();
    reopen_.stop();
    retry_.stop();
    if (targets_.isEmpty() || !supported_) {
        return;
    }
    // Covers the token and the answer's headers too: a link that is dead from the start.
    watchdog_.start(watchdogMs_);
    connectWith(generation_);
}

QCoro::Task<> LiveStream::connectWith(quint64 generation)
{
    QPointer<LiveStream> self(this);
    QNetworkRequest request(url_());
    request.setRawHeader("Accept", "text/event-stream");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    bool authorised = true;
    try {
        request = co_await authorise_(request);
    } catch (const CloudError&) {
        authorised = false;
    }
    if (!self || generation != generation_) {
        co_return;
    }
    if (!authorised) {
        fail(Ending::Lost);
        co_return;
    }
    QJsonArray targets;
    for (auto it = targets_.cbegin(); it != targets_.cend(); ++it) {
        QJsonObject target = it.value();
        target.insert(QStringLiteral("targetId"), it.key());
        targets.append(target);
    }
    const QByteArray body = QJsonDocument(
        QJsonObject { { QStringLiteral("targets"),
            targets } }).toJson(QJsonDocument::Compact);
    parser_.reset();
    QNetworkReply* reply = network_.post(request, body);
    reply_ = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == reply_) {
            onData();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == reply_) {
            onFinished(reply);
        }
    });
}

void LiveStream::onData()
{
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        return; // an error body, read when the reply finishes
    }
    watchdog_.start(watchdogMs_);
    failures_ = 0; // the server answers: the next loss starts the back-off afresh
    QList<ServerSentEvent> events;
    const bool ok = parser_.feed(reply_->readAll(), events);
    const quint64 generation = generation_;
    for (const ServerSentEvent& e : events) {
        handle(e);
        if (generation != generation_) {
            return; // a receiver started the stream again
        }
    }
    if (!ok) {
        fail(Ending::Lost); // an event past the cap: start again rather than hold it
    }
}

void LiveStream::handle(const ServerSentEvent& event)
{
    const QJsonObject data = QJsonDocument::fromJson(event.data).object();
    const int targetId = data.value(QStringLiteral("targetId")).toInt(-1);
    if (targetId < 0 || !targets_.contains(targetId)) {
        return;
    }
    if (event.type == "snapshot") {
        emit snapshot(targetId, data);
    } else if (event.type == "error") {
        RestReply r;
        r.status = 403; // an error event without a status is a refusal
        r.body = event.data;
        targets_.remove(targetId); // the server has ended it
        emit targetFailed(targetId, restError(r));
    }
}

void LiveStream::onFinished(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 400 || status == 404 || status == 405 || status == 501) {
        fail(Ending::Unsupported);
        return;
    }
    // Ended by the server, cut, refused for a passing reason (busy, unavailable, a token it no
    // longer takes): try again later.
    fail(Ending::Lost);
}

void LiveStream::fail(Ending ending)
{
    ++generation_;
    dropReply();
    reopen_.stop();
    if (ending == Ending::Unsupported) {
        supported_ = false;
        retry_.stop();
        emit unsupported();
        return;
    }
    if (!targets_.isEmpty()) {
        retry_.start(nextRetryDelay());
    }
    emit lost();
}

int LiveStream::nextRetryDelay()
{
    const int base = std::max(1, retryDelayMs_);
    const int ceiling = std::min(kMaxRetryDelayMs, base * 16);
    const int delay = std::min(ceiling, base << std::min(failures_, 4));
    ++failures_;
    // Up to a fifth either way, so that many clients that lost one server do not all come
    // back at the same moment.
    const int spread = delay / 5;
    return delay - spread + int(QRandomGenerator::global()->bounded(2 * spread + 1));
}

} // namespace kivora::plugins::cloud
