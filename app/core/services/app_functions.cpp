/*
 * Sets up the application's shared AppFunctions and hands out AppCallable objects that hold its
 * environment. The sign-in state and both tokens are asked from the cloud singletons at each call
 * rather than at setup, so a callable made before sign-in sees the user who signs in later.
 */
#include "core/services/app_functions.h"

#include "core/platform/cloud_app.h"
#include "core/platform/cloud_app_check.h"
#include "core/platform/cloud_auth.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace kivora {

AppFunctions::AppFunctions(CallableEnvironment environment)
    : environment_(std::make_shared<const CallableEnvironment>(std::move(environment)))
{
}

AppFunctions& AppFunctions::instance()
{
    static AppFunctions* functions = [] {
        CallableEnvironment env;
        env.endpointBase = [](const QString& region) {
            const CloudApp& app = CloudApp::instance();
            QString base = app.functionsUrlPattern();
            // A pattern without one of the placeholders stays as it is in that respect.
            base.replace(QLatin1String("{region}"), region);
            base.replace(QLatin1String("{project}"), app.options().projectId);
            return base;
        };
        env.isSignedIn = [] { return CloudAuth::instance().currentUser().has_value(); };
        env.idToken = [] { return CloudAuth::instance().idToken(false); };
        env.appCheckToken = [] { return CloudAppCheck::instance().token(false); };
        // Owned by the application object, so instance() should first be used after that object
        // exists.
        env.network = new QNetworkAccessManager(QCoreApplication::instance());
        return new AppFunctions(std::move(env));
    }();
    return *functions;
}

AppCallable AppFunctions::callable(const QString& name, std::chrono::milliseconds timeout) const
{
    return AppCallable(name, region, timeout, environment_);
}

} // namespace kivora
