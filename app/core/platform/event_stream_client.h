#pragma once

#include "core/platform/method_channel_client.h"
#include "core/utils/async_stream.h"
#include "kivora/channel_codec.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kivora {

// The application's side of a plugin's event channel: listen, then read events until the end
// of the stream, or cancel. Events are queued from the moment listen is sent, so none is lost
// between the call and its answer. A stream of the shape in async_stream.h.
class EventStreamClient : public QObject {
    Q_OBJECT

public:
    using value_type = QCborValue;

    explicit EventStreamClient(
        QString channel, engine::AppMessenger* messenger = nullptr, QObject* parent = nullptr);
    ~EventStreamClient() override;

    // Throws PlatformException when the plugin refuses the subscription.
    QCoro::Task<void> listen(QCborValue arguments = QCborValue());
    // Ends the subscription at once (a waiting next() ends; events still in flight are
    // dropped); the task completes when the plugin has answered.
    QCoro::Task<void> cancel();
    bool isListening() const { return state_ && !state_->isEnded(); }
    bool isActive() const { return isListening(); }

    // The next event; none at the end of the stream, after cancel() or once this object is
    // destroyed. Throws PlatformException for an error event.
    QCoro::Task<std::optional<QCborValue>> next();

signals:
    void eventReceived(const QCborValue& event);
    void errorReceived(const QString& code, const QString& message, const QCborValue& details);
    void streamEnded();

private:
    using State = AsyncStreamState<QCborValue>;

    void attach();
    void onMessage(const QByteArray& message);

    QString channelName_;
    MethodChannelClient channel_;
    QPointer<engine::AppMessenger> messenger_;
    std::shared_ptr<State> state_;
};

} // namespace kivora
