#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

class CloudAuth;
class CloudDocuments;

// Picks where a signed-in user lands: the sales screen for a business account, else the
// dashboard.
class DefaultContextRoutingService {
public:
    DefaultContextRoutingService() = delete;

    // None when nobody is signed in; else the landing path with the default clients.
    static QCoro::Task<std::optional<QString>> resolveInitialAuthenticatedPath();
    // "/" when nobody is signed in or on any error; else the path from users/{uid}.
    static QCoro::Task<QString> resolveUserLandingPath(
        CloudAuth& auth, CloudDocuments* documents = nullptr);
    static QString routeFromUserProfile(const std::optional<QVariantMap>& profile);
    static QString routeFromContextValue(const QString& context);
};

} // namespace kivora
