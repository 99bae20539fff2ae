#pragma once

#include "core/platform/event_stream_client.h"
#include "core/platform/method_channel_client.h"

#include <QStringList>

#include <memory>

namespace kivora {

// The connectivity monitor: the current connection kinds ("wifi", "ethernet", "mobile",
// "bluetooth", "other", or just "none") and their changes.
class ConnectivityClient {
public:
    explicit ConnectivityClient(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<QStringList> check() const;
    // A stream whose events are kind lists: the current one first, then each change.
    std::unique_ptr<EventStreamClient> changes(QObject* parent = nullptr) const;

    static QStringList kindsFrom(const QCborValue& event);
    // Online when at least one kind is other than "none".
    static bool isOnline(const QStringList& kinds);

private:
    engine::AppMessenger* messenger_;
    MethodChannelClient channel_;
};

} // namespace kivora
