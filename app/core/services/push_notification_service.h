#pragma once

#include "core/state/providers.h"

#include <QString>

#include <functional>
#include <map>

namespace kivora {

// The route texts pushed notifications ask to open, as one broadcast. On this platform there
// are no pushed notifications: nothing feeds it; the shell listens so that a platform which has
// them only has to feed it.
class PushNotificationService {
public:
    PushNotificationService() = delete;

    class RouteStream {
    public:
        using Listener = std::function<void(const QString& route)>;
        // Returns the listener's ticket for cancel.
        int listen(Listener listener);
        void cancel(int ticket);
        // Hands a route text to every listener.
        void add(const QString& route);

    private:
        std::map<int, Listener> listeners_;
        int next_ = 0;
    };

    // The one broadcast of the process, made on first use.
    static RouteStream& routeStream();
};

// The pushed route texts, as they come.
extern const StreamProvider<QString> pushNotificationRouteProvider;
// Registers the device for pushed notifications of the signed-in user; there is nothing to
// register here, so it only follows who is signed in.
extern const VoidProvider pushTokenRegistrarProvider;

} // namespace kivora
