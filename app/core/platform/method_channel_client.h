#pragma once

#include "kivora/app_host.h"

#include <QCborValue>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace kivora {

// The application's side of a plugin's method channel.
class MethodChannelClient {
public:
    // Without a messenger, the one of ChannelMessenger at the time of each call.
    explicit MethodChannelClient(QString channel, engine::AppMessenger* messenger = nullptr);

    const QString& channel() const { return channel_; }

    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(30);

    // The method's result. Throws PlatformException for an error answer (and when no engine
    // runs), NotImplementedException when no plugin implements the method or the plugin dropped
    // the call unanswered, and PlatformException "timeout" when no answer came within
    // `timeout`. Completes exactly once.
    QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments = QCborValue(),
        std::chrono::milliseconds timeout = defaultTimeout) const;

private:
    QString channel_;
    QPointer<engine::AppMessenger> messenger_;
    bool explicitMessenger_ = false;
};

} // namespace kivora
