/*
 * Asks for the current connection kinds with a single call, or opens an event stream that reports
 * them as they change. Stream events arrive as raw CBOR, so a consumer passes them through
 * kindsFrom() and then isOnline().
 */
#include "core/platform/connectivity_client.h"

#include <QCborArray>

namespace kivora {

ConnectivityClient::ConnectivityClient(engine::AppMessenger* messenger)
    : messenger_(messenger)
    , channel_(QStringLiteral("kivora/connectivity"), messenger)
{
}

QCoro::Task<QStringList> ConnectivityClient::check() const
{
    const QCborValue kinds = co_await channel_.invoke(QStringLiteral("check"));
    co_return kindsFrom(kinds);
}

std::unique_ptr<EventStreamClient> ConnectivityClient::changes(QObject* parent) const
{
    return std::make_unique<EventStreamClient>(
        QStringLiteral("kivora/connectivity/changes"), messenger_, parent);
}

QStringList ConnectivityClient::kindsFrom(const QCborValue& event)
{
    QStringList kinds;
    // An event that is not an array reads as an empty array and yields no kinds.
    const QCborArray array = event.toArray();
    for (const QCborValue& kind : array) {
        kinds << kind.toString();
    }
    return kinds;
}

bool ConnectivityClient::isOnline(const QStringList& kinds)
{
    // An empty list counts as offline, while "none" next to "wifi" still counts as online.
    return std::any_of(kinds.begin(), kinds.end(),
        [](const QString& kind) { return kind != QLatin1String("none"); });
}

} // namespace kivora
