#pragma once

#include "method_channel.h"

#include <atomic>
#include <optional>

namespace kivora::plugins {

// Sends the events of one subscription. Inactive after the application cancelled it or the
// stream ended; sends from an inactive sink are dropped. Safe to use from any thread while the
// engine runs.
class EventSink {
public:
    EventSink(KivoraMessenger* messenger, QString channel);

    void success(const QCborValue& event);
    void error(
        const QString& code, const QString& message, const QCborValue& details = QCborValue());
    void endOfStream();
    bool active() const { return *active_; }
    void deactivate() { *active_ = false; }

private:
    void send(const QByteArray& bytes);

    KivoraMessenger* messenger_;
    QByteArray channel_;
    std::shared_ptr<std::atomic_bool> active_;
};

using EventSinkPtr = std::shared_ptr<EventSink>;

// An event channel: the application listens (with arguments) and cancels; the plugin sends
// events, errors and the end of the stream through the sink. One subscription at a time: a new
// listen cancels the previous one first.
class EventChannel {
public:
    using ListenHandler = std::function<std::optional<ChannelError>(
        const QCborValue& arguments, EventSinkPtr sink)>;
    using CancelHandler = std::function<void()>;

    EventChannel(KivoraMessenger* messenger, QString name);

    void setStreamHandler(ListenHandler onListen, CancelHandler onCancel);
    const EventSinkPtr& sink() const { return sink_; }

private:
    void cancelCurrent();

    MethodChannel channel_;
    ListenHandler onListen_;
    CancelHandler onCancel_;
    EventSinkPtr sink_;
};

} // namespace kivora::plugins
