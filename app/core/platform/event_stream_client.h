#pragma once

#include "core/platform/method_channel_client.h"
#include "kivora/channel_codec.h"

#include <QObject>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>

namespace kivora {

// The application's side of a plugin's event channel: listen, then read events until the end
// of the stream, or cancel. Events are queued from the moment listen is sent, so none is lost
// between the call and its answer.
class EventStreamClient : public QObject {
    Q_OBJECT

public:
    explicit EventStreamClient(
        QString channel, engine::AppMessenger* messenger = nullptr, QObject* parent = nullptr);
    ~EventStreamClient() override;

    // Throws PlatformException when the plugin refuses the subscription.
    QCoro::Task<void> listen(QCborValue arguments = QCborValue());
    // Ends the subscription; events still in flight are dropped.
    QCoro::Task<void> cancel();
    bool isListening() const { return listening_; }

    // The next event; none at the end of the stream. Throws PlatformException for an error
    // event. The stream object must outlive the wait.
    QCoro::Task<std::optional<QCborValue>> next();

signals:
    void eventReceived(const QCborValue& event);
    void errorReceived(const QString& code, const QString& message, const QCborValue& details);
    void streamEnded();
    void itemQueued();

private:
    struct Item {
        ChannelEnvelope::Kind kind = ChannelEnvelope::Kind::NotImplemented;
        QCborValue event;
        ChannelError error;
    };

    void attach();
    void wakeWaiter();
    void onMessage(const QByteArray& message);

    QString channelName_;
    MethodChannelClient channel_;
    QPointer<engine::AppMessenger> messenger_;
    std::deque<Item> queue_;
    bool listening_ = false;
    std::shared_ptr<QPromise<void>> waiter_;
};

} // namespace kivora
