/*
 * Carries binary messages between the application and plugins over named channels, with one
 * handler per channel on each side. Both directions are queued to the messenger's thread and look
 * up the handler only on delivery, so a handler registered after sending can still receive the
 * message. A message to a plugin leaves its reply in a table under a numeric handle until respond
 * claims it. A message to the application carries a shared reply object that answers with empty
 * data if nobody else does.
 */
#include "messenger.h"

#include <QMutexLocker>
#include <QPointer>

#include <memory>

namespace kivora::engine {

namespace {

// Answers a plugin's message exactly once: with the application's reply, or with the empty
// reply when the application drops its responder unanswered.
class PluginReply {
public:
    PluginReply(KivoraBinaryReply reply, void* userData)
        : reply_(reply)
        , userData_(userData)
    {
    }
    // Copying is barred because each copy's destructor would send its own answer.
    PluginReply(const PluginReply&) = delete;
    PluginReply& operator=(const PluginReply&) = delete;
    ~PluginReply() { answer({}); }

    void answer(const QByteArray& bytes)
    {
        if (answered_) {
            return;
        }
        // Set before the callback runs, so a nested call cannot answer again.
        answered_ = true;
        if (reply_ != nullptr) {
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
            // Empty replies arrive as null and size 0, so the plugin cannot tell an empty answer
            // from an unanswered message.
            reply_(bytes.isEmpty() ? nullptr : data, static_cast<size_t>(bytes.size()), userData_);
        }
    }

private:
    KivoraBinaryReply reply_;
    void* userData_;
    bool answered_ = false;
};

} // namespace

Messenger::Messenger(QObject* parent)
    : AppMessenger(parent)
{
}

Messenger::~Messenger() = default;

Messenger* Messenger::from(KivoraMessenger* handle)
{
    return reinterpret_cast<Messenger*>(handle);
}

KivoraMessenger* Messenger::handle()
{
    return reinterpret_cast<KivoraMessenger*>(this);
}

void Messenger::send(const QString& channel, const QByteArray& message, Reply reply)
{
    // Queued, so that a handler never runs inside the sender's call.
    QMetaObject::invokeMethod(
        this, [this, channel, message, reply] { deliverToPlatform(channel, message, reply); },
        Qt::QueuedConnection);
}

void Messenger::setMessageHandler(const QString& channel, Handler handler)
{
    if (handler) {
        appHandlers_.insert(channel, std::move(handler));
    } else {
        appHandlers_.remove(channel);
    }
}

bool Messenger::sendToApp(
    const QString& channel, const QByteArray& message, KivoraBinaryReply reply, void* userData)
{
    return QMetaObject::invokeMethod(
        this,
        [this, channel, message, reply, userData] {
            deliverToApp(channel, message, reply, userData);
        },
        Qt::QueuedConnection);
}

void Messenger::setPlatformHandler(
    const QString& channel, KivoraMessageHandler handler, void* userData)
{
    if (handler != nullptr) {
        platformHandlers_.insert(channel, PlatformHandler { handler, userData });
    } else {
        platformHandlers_.remove(channel);
    }
}

// Claims the reply under the lock, so of two competing answers to one handle only the first
// succeeds. The lock is released before the reply is posted.
bool Messenger::respond(KivoraMessageResponseHandle* responseHandle, const QByteArray& reply)
{
    Reply target;
    {
        QMutexLocker lock(&pendingMutex_);
        const auto it = pendingReplies_.find(reinterpret_cast<quintptr>(responseHandle));
        if (it == pendingReplies_.end()) {
            return false;
        }
        target = std::move(it.value());
        pendingReplies_.erase(it);
    }
    // The application may send without wanting a reply; the handle is still consumed and counts as
    // answered.
    if (target) {
        QMetaObject::invokeMethod(
            this, [target, reply] { target(reply); }, Qt::QueuedConnection);
    }
    return true;
}

void Messenger::deliverToPlatform(const QString& channel, const QByteArray& message, Reply reply)
{
    const auto it = platformHandlers_.constFind(channel);
    if (it == platformHandlers_.constEnd()) {
        if (reply) {
            reply(QByteArray());
        }
        return;
    }
    // Copied because the handler may replace or remove itself while it runs, which would
    // invalidate the iterator.
    const PlatformHandler handler = it.value();
    quintptr id = 0;
    {
        QMutexLocker lock(&pendingMutex_);
        // Numbering starts at 1, so the first handle is not null, which the C interface would
        // refuse. The handle is this number cast to a pointer and must not be dereferenced.
        id = nextResponseId_++;
        // Stored before the handler is called, since it may respond immediately.
        pendingReplies_.insert(id, std::move(reply));
    }
    const QByteArray name = channel.toUtf8();
    // The name and data pointers are borrowed for this call; a handler that answers later must
    // copy what it needs.
    handler.handler(handle(), name.constData(),
        reinterpret_cast<const uint8_t*>(message.constData()), static_cast<size_t>(message.size()),
        reinterpret_cast<KivoraMessageResponseHandle*>(id), handler.userData);
}

void Messenger::deliverToApp(
    const QString& channel, const QByteArray& message, KivoraBinaryReply reply, void* userData)
{
    // Shared by every copy of the responder, so the empty reply is sent only when the last copy is
    // dropped.
    auto answer = std::make_shared<PluginReply>(reply, userData);
    const auto it = appHandlers_.constFind(channel);
    if (it == appHandlers_.constEnd()) {
        return; // `answer` goes out of scope unanswered: the empty reply
    }
    const Handler handler = it.value();
    handler(message, [answer](const QByteArray& bytes) { answer->answer(bytes); });
}

} // namespace kivora::engine
