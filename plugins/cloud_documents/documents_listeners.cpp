// The listeners of the document client: each channel's target, its last value and its status.
// A listener is streamed while the server has live streams and the stream has room (its
// snapshots come on the one live stream), and otherwise asks the server again at intervals,
// backing off with jitter while the server cannot be reached. Whichever way, it always
// delivers: the server's value, or the last known one flagged as from the cache.

#include "auth_session.h"
#include "cloud_context.h"
#include "documents_client.h"
#include "event_channel.h"

#include <QRandomGenerator>

namespace kivora::plugins::cloud {

namespace {

// Applied before the jitter, so an actual wait can reach 72000 ms.
constexpr int kMaxPollBackOffMs = 60000;

// Spreads a delay by up to a fifth either way: 5000 gives a spread of 1000 and a result from 4000
// to 6000. The + 1 is there because bounded excludes its upper limit; it also keeps the argument
// above zero for delays under 5 ms.
int withJitter(int ms)
{
    const int spread = ms / 5;
    return ms - spread + int(QRandomGenerator::global()->bounded(2 * spread + 1));
}

} // namespace

// One channel's subscription, shared by listeners_, targets_ and any poll in progress, so it can
// outlive its removal from the maps. The polling flag says which way its values come: true for
// timed requests, false for the live stream.
struct DocumentsClient::Listener {
    // Key in targets_ and target id on the stream. Ids are not reused, so a late event for a
    // cancelled listener finds no entry.
    int id = 0;
    QString channel;
    std::shared_ptr<EventSink> sink;
    bool isQuery = false;
    QString path; // a document's
    QCborMap query; // a query's, as the channel gave it
    QByteArray queryKey;
    QString collection;
    QJsonObject target; // the live stream's form
    QCborMap last;
    // Tells "nothing sent yet" apart from an empty last value.
    bool delivered = false;
    bool polling = false;
    int pollFailures = 0;
    // Set once and never cleared; a poll that resumes after it drops its result.
    bool ended = false;
    quint64 generation = 0; // bumped when the user changes: an answer for the last one is dropped
    QTimer pollTimer;
};

DocumentsClient::DocumentsClient(CloudContext& context, KivoraMessenger* messenger, QObject* parent)
    : QObject(parent)
    , context_(context)
    , messenger_(messenger)
    , live_(new LiveStream([this] { return urlFor(QString(), QStringLiteral("listen")); },
          [this](QNetworkRequest request) { return authorised(std::move(request)); }, this))
{
    connect(&context_.auth(), &AuthSession::userChanged, this, &DocumentsClient::onUserChanged);
    connect(live_, &LiveStream::snapshot, this, &DocumentsClient::onSnapshot);
    connect(live_, &LiveStream::targetFailed, this, &DocumentsClient::onTargetFailed);
    connect(live_, &LiveStream::lost, this, &DocumentsClient::onStreamLost);
    // LiveStream marks itself unsupported before it emits this, so rebalance then moves the
    // streamed listeners over to polling.
    connect(live_, &LiveStream::unsupported, this, &DocumentsClient::rebalance);
    live_->setRetryDelayMs(retryDelayMs_);
}

DocumentsClient::~DocumentsClient()
{
    // A suspended poll may still hold a listener, so clearing the maps alone would not stop its
    // timer.
    for (auto& [channel, listener] : listeners_) {
        listener->ended = true;
        listener->pollTimer.stop();
    }
}

void DocumentsClient::setRetryDelayMs(int ms)
{
    retryDelayMs_ = ms;
    live_->setRetryDelayMs(ms);
}

void DocumentsClient::setWatchdogMs(int ms)
{
    live_->setWatchdogMs(ms);
}

void DocumentsClient::setStreamTargetCap(int cap)
{
    streamTargetCap_ = cap;
    rebalance();
}

void DocumentsClient::listen(const QString& channel, const QCborMap& target)
{
    // A channel has one listener at a time. Listening again gives it a new id, which puts it last
    // in line for a place on the stream.
    cancel(channel);
    auto listener = std::make_shared<Listener>();
    listener->id = nextTargetId_++;
    listener->channel = channel;
    listener->sink = std::make_shared<EventSink>(messenger_, channel);
    if (target.contains(QStringLiteral("query"))) {
        listener->isQuery = true;
        listener->query = target.value(QStringLiteral("query")).toMap();
        QString error;
        const std::optional<StructuredQuery> structured
            = buildStructuredQuery(listener->query, &error);
        if (!structured) {
            // The listener is not in either map yet, so returning here simply discards it after
            // the error is sent.
            listener->sink->error(QStringLiteral("invalid-argument"), error);
            return;
        }
        listener->queryKey = QCborValue(listener->query).toCbor();
        listener->collection = structured->collection;
        listener->target = QJsonObject { { QStringLiteral("parent"), structured->parent },
            { QStringLiteral("structuredQuery"), structured->query } };
    } else {
        listener->path = target.value(QStringLiteral("document")).toString();
        if (!isDocumentPath(listener->path)) {
            listener->sink->error(
                QStringLiteral("invalid-argument"), QStringLiteral("Not a document path."));
            return;
        }
        listener->target = QJsonObject { { QStringLiteral("document"), listener->path } };
    }
    listener->pollTimer.setSingleShot(true);
    // The timer lives inside the listener. A strong pointer in its callback would make the
    // listener keep itself alive.
    std::weak_ptr<Listener> weak = listener;
    connect(&listener->pollTimer, &QTimer::timeout, this, [this, weak] {
        if (const auto l = weak.lock(); l && !l->ended && l->polling) {
            poll(l);
        }
    });
    listeners_[channel] = listener;
    targets_[listener->id] = listener;
    // Either puts the new listener on the stream or schedules its first poll without delay.
    rebalance();
}

void DocumentsClient::cancel(const QString& channel)
{
    const auto it = listeners_.find(channel);
    if (it == listeners_.end()) {
        return;
    }
    // The copy keeps the listener alive after both maps have let go of it.
    const ListenerPtr listener = it->second;
    listeners_.erase(it);
    targets_.erase(listener->id);
    listener->ended = true;
    listener->pollTimer.stop();
    listener->sink->deactivate();
    // A freed place on the stream passes to the oldest listener that was polling.
    rebalance();
}

void DocumentsClient::rebalance()
{
    // The oldest listeners stream, up to the cap; the rest ask again at intervals.
    QMap<int, QJsonObject> streamed;
    const bool streams = live_->isSupported();
    // The map runs in ascending id, which is oldest first. With a cap of 2 and ids 3, 5 and 9,
    // listeners 3 and 5 stream and 9 polls; once 3 is cancelled, 9 joins the stream.
    for (const auto& [id, listener] : targets_) {
        const bool stream = streams && streamed.size() < streamTargetCap_;
        if (stream) {
            streamed.insert(id, listener->target);
            if (listener->polling) {
                // A poll still waiting for its reply sees this flag when it resumes and drops the
                // answer.
                listener->polling = false;
                listener->pollTimer.stop();
            }
        } else if (!listener->polling) {
            listener->polling = true;
            listener->pollFailures = 0;
            // A listener that has already shown a value can wait one interval; a new one asks at
            // once.
            schedulePoll(listener, listener->delivered ? withJitter(pollIntervalMs_) : 0);
        }
    }
    // Does nothing when the set is unchanged, so calling rebalance freely does not reopen the
    // stream.
    live_->setTargets(streamed);
}

void DocumentsClient::onUserChanged()
{
    // Nothing of one user is ever served to the next: the cache goes, and every listener
    // starts again under the new identity.
    cache_.clear();
    for (const auto& [id, listener] : targets_) {
        ++listener->generation;
        // Without this reset, showFromCache could resend the previous user's value, and deliver
        // could suppress a first value that happens to be equal.
        listener->last = QCborMap();
        listener->delivered = false;
        if (listener->polling) {
            listener->pollFailures = 0;
            schedulePoll(listener, 0);
        }
    }
    // Must come before rebalance: it marks streams as supported again, which rebalance reads.
    live_->restart();
    rebalance(); // a server refused as streamless before may have streams for this user
}

void DocumentsClient::onSnapshot(int targetId, const QJsonObject& data)
{
    const auto it = targets_.find(targetId);
    // A listener that has moved to polling takes its values from there, so a leftover stream event
    // is ignored.
    if (it == targets_.end() || it->second->polling) {
        return;
    }
    const ListenerPtr& listener = it->second;
    const QString root = documentsRoot();
    if (listener->isQuery) {
        QCborArray docs;
        for (const QJsonValue d : data.value(QStringLiteral("documents")).toArray()) {
            const QString path
                = relativePath(d.toObject().value(QStringLiteral("name")).toString(), root);
            const CachedDocument doc = documentFromRest(d.toObject());
            cache_.storeDocument(path, doc);
            docs.append(snapshotValue(path, doc, false));
        }
        cache_.storeQuery(listener->queryKey, listener->collection, docs);
        deliver(listener, queryResultValue(docs, false));
        return;
    }
    // Left at its default when the document does not exist, the same form that get stores for a
    // missing one.
    CachedDocument doc;
    if (data.value(QStringLiteral("exists")).toBool()) {
        doc = documentFromRest(data.value(QStringLiteral("document")).toObject());
    }
    cache_.storeDocument(listener->path, doc);
    deliver(listener, snapshotValue(listener->path, doc, false));
}

void DocumentsClient::onTargetFailed(int targetId, const ChannelError& error)
{
    const auto it = targets_.find(targetId);
    if (it != targets_.end()) {
        // LiveStream has already removed this target from its own set. The rebalance in
        // endListener therefore reopens the stream only if another listener takes the place.
        endListener(it->second, error.code, error.message);
    }
}

void DocumentsClient::onStreamLost()
{
    for (const auto& [id, listener] : targets_) {
        if (!listener->polling) {
            showFromCache(listener);
        }
    }
}

void DocumentsClient::endListener(
    const ListenerPtr& listener, const QString& code, const QString& message)
{
    // The argument may refer to the pointer stored inside targets_, which the erase below
    // destroys.
    const ListenerPtr keep = listener;
    keep->sink->error(code, message);
    keep->ended = true;
    keep->pollTimer.stop();
    targets_.erase(keep->id);
    const auto it = listeners_.find(keep->channel);
    // Compared by identity, so a newer listener on the same channel is not removed by mistake.
    if (it != listeners_.end() && it->second == keep) {
        listeners_.erase(it);
    }
    rebalance();
}

void DocumentsClient::deliver(const ListenerPtr& listener, const QCborMap& event)
{
    // Polls that bring back the same data send nothing. The fromCache flag is part of the event,
    // so going from live to cached still counts as a change.
    if (listener->delivered && event == listener->last) {
        return;
    }
    listener->last = event;
    listener->delivered = true;
    listener->sink->success(event);
}

void DocumentsClient::showFromCache(const ListenerPtr& listener)
{
    if (listener->delivered) {
        // What it shows is no longer live.
        deliver(listener, markedFromCache(listener->last));
    } else if (listener->isQuery) {
        // With nothing cached the listener still gets an event: an empty result here, a missing
        // document below. Only the fromCache flag tells these from the server's own answer.
        deliver(listener,
            queryResultValue(cache_.query(listener->queryKey).value_or(QCborArray()), true));
    } else {
        deliver(listener,
            snapshotValue(
                listener->path, cache_.document(listener->path).value_or(CachedDocument {}), true));
    }
}

void DocumentsClient::schedulePoll(const ListenerPtr& listener, int delayMs)
{
    // Starting a running timer restarts it, so a listener has at most one poll waiting.
    listener->pollTimer.start(std::max(0, delayMs));
}

// Does one request and then schedules the next, so the loop goes on only through the timer. The
// listener is passed by value to keep it alive across the wait.
QCoro::Task<> DocumentsClient::poll(ListenerPtr listener)
{
    QPointer<DocumentsClient> self(this);
    const quint64 generation = listener->generation;
    QCborMap result;
    std::optional<ChannelError> failure;
    try {
        QCborValue value;
        if (listener->isQuery) {
            value = co_await runQuery(listener->query);
        } else {
            value = co_await get(listener->path);
        }
        result = value.toMap();
    } catch (const CloudError& e) {
        failure = e.error();
    }
    // The test of self comes first because the client may be gone. The generation test drops an
    // answer asked for under the previous user.
    if (!self || listener->ended || !listener->polling || generation != listener->generation) {
        co_return;
    }
    // A value that get or runQuery took from the cache also lands here, and the next poll follows
    // the normal interval.
    if (!failure) {
        listener->pollFailures = 0;
        deliver(listener, result);
        schedulePoll(listener, withJitter(pollIntervalMs_));
    } else if (failure->code == QLatin1String("unavailable")) {
        showFromCache(listener);
        // With a retry delay of 2000 the waits before jitter are 2000, 4000, 8000, 16000 and
        // 32000, then 64000 cut to 60000. Limiting the shift to 5 stops it growing with the
        // failure count.
        const int backOff = std::min(
            kMaxPollBackOffMs, std::max(retryDelayMs_, 1) << std::min(listener->pollFailures, 5));
        ++listener->pollFailures;
        schedulePoll(listener, withJitter(backOff));
    } else {
        // Any other code, such as a refusal or a bad argument, is final: the channel gets the
        // error and polling stops.
        endListener(listener, failure->code, failure->message);
    }
}

} // namespace kivora::plugins::cloud
