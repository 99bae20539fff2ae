/*
 * Hands route texts to whoever listens at that moment, through one process-wide broadcast. The
 * route provider takes a ticket when it is built and gives it back on disposal, so a rebuilt
 * provider leaves no old listener behind. A route added while nobody listens is not kept.
 */
#include "core/services/push_notification_service.h"

#include "core/session/session_providers.h"
#include "core/state/provider_container.h"

namespace kivora {

int PushNotificationService::RouteStream::listen(Listener listener)
{
    // Tickets only count up, so a late cancel cannot hit a newer listener.
    const int ticket = next_++;
    listeners_.emplace(ticket, std::move(listener));
    return ticket;
}

void PushNotificationService::RouteStream::cancel(int ticket)
{
    listeners_.erase(ticket);
}

void PushNotificationService::RouteStream::add(const QString& route)
{
    // A listener may cancel itself or another while it is told.
    const std::map<int, Listener> now = listeners_;
    for (const auto& [ticket, listener] : now) {
        // The copy still holds listeners cancelled during this round; they are skipped here.
        if (listeners_.count(ticket))
            listener(route);
    }
}

PushNotificationService::RouteStream& PushNotificationService::routeStream()
{
    static RouteStream stream;
    return stream;
}

const StreamProvider<QString> pushNotificationRouteProvider(
    QStringLiteral("pushNotificationRouteProvider"), [](Ref ref, StreamSink<QString> sink) {
        const int ticket = PushNotificationService::routeStream().listen(
            [sink](const QString& route) { sink.add(route); });
        ref.onDispose([ticket] { PushNotificationService::routeStream().cancel(ticket); });
    });

const VoidProvider pushTokenRegistrarProvider(
    QStringLiteral("pushTokenRegistrarProvider"), [](Ref ref) { ref.watch(currentUserIdProvider); });

} // namespace kivora
