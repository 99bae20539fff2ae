/*
 * Turns the platform's connectivity event stream into change reports for one listener per
 * subscription. Each subscription owns its own stream, remembers the last list and passes on only
 * a list that differs from it. The first list is remembered but not reported, so a caller gets the
 * starting state from checkConnectivity.
 */
#include "core/services/platform_connectivity_source.h"

#include "core/platform/event_stream_client.h"

#include <QPointer>

#include <optional>

namespace kivora {

namespace {

class StreamSubscription : public ConnectivitySubscription {
public:
    StreamSubscription(std::unique_ptr<EventStreamClient> stream, ConnectivitySource::Listener listener)
        : stream_(std::move(stream))
    {
        // Empty until the first event, which keeps "nothing seen yet" apart from an empty list.
        // With the events A, A, B the listener hears only B.
        auto last = std::make_shared<std::optional<QStringList>>();
        QObject::connect(stream_.get(), &EventStreamClient::eventReceived, stream_.get(),
            [listener = std::move(listener), last](const QCborValue& event) {
                const QStringList kinds = ConnectivityClient::kindsFrom(event);
                if (*last == kinds) {
                    return;
                }
                const bool first = !last->has_value();
                *last = kinds;
                if (!first) {
                    listener(kinds);
                }
            });
        // Started after the connection is made, so that the opening event finds its handler.
        listen(stream_.get());
    }

private:
    // The stream's destructor ends the subscription; a refused one simply reports nothing.
    static QCoro::Task<void> listen(QPointer<EventStreamClient> stream)
    {
        try {
            co_await stream->listen();
        } catch (const std::exception&) {
        }
    }

public:

private:
    std::unique_ptr<EventStreamClient> stream_;
};

} // namespace

PlatformConnectivitySource::PlatformConnectivitySource(engine::AppMessenger* messenger)
    : client_(messenger)
{
}

QCoro::Task<QStringList> PlatformConnectivitySource::checkConnectivity()
{
    co_return co_await client_.check();
}

std::unique_ptr<ConnectivitySubscription> PlatformConnectivitySource::subscribe(Listener listener)
{
    return std::make_unique<StreamSubscription>(client_.changes(), std::move(listener));
}

} // namespace kivora
