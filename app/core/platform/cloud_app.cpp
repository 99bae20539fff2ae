/*
 * Obtains the cloud app's description over a method channel and turns it into the addresses and
 * keys kept in CloudApp. initializeDefault() drives this: it asks exists() for an app already
 * there, otherwise creates one from the build settings, then switches document persistence off.
 * Either route stores its reply through adopt(), so mayCarryCredentials() knows the local server
 * only after that.
 */
#include "core/platform/cloud_app.h"

#include "cloud_build_settings.h"
#include "core/platform/cloud_documents.h"
#include "core/platform/cloud_exception.h"

#include <QCborArray>
#include <QCborMap>
#include <QHostAddress>

namespace kivora {

namespace {

// Parameters are taken by value so that the coroutine frame owns them across the co_await;
// references to a caller's temporaries could dangle.
QCoro::Task<QCborValue> invokeCore(MethodChannelClient channel, QString method, QCborMap args)
{
    std::exception_ptr failure;
    QCborValue result;
    try {
        result = co_await channel.invoke(method, args);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CloudException::rethrowFromChannel(failure);
    }
    co_return result;
}

} // namespace

CloudAppOptions CloudAppOptions::fromBuildSettings()
{
    CloudAppOptions o;
    o.apiKey = QString::fromUtf8(build::cloudApiKey);
    o.appId = QString::fromUtf8(build::cloudAppId);
    o.messagingSenderId = QString::fromUtf8(build::cloudMessagingSenderId);
    o.projectId = QString::fromUtf8(build::cloudProjectId);
    o.authDomain = QString::fromUtf8(build::cloudAuthDomain);
    o.storageBucket = QString::fromUtf8(build::cloudStorageBucket);
    return o;
}

CloudApp::CloudApp(engine::AppMessenger* messenger)
    : channel_(QStringLiteral("kivora/cloud_core"), messenger)
    , messenger_(messenger)
{
}

CloudApp& CloudApp::instance()
{
    static CloudApp app;
    return app;
}

// Replaces the options with those in the reply; a missing or mistyped entry reads as an empty
// string, not an error.
void CloudApp::adopt(const QCborValue& app)
{
    const QCborMap description = app.toMap();
    const QCborMap o = description.value(QStringLiteral("options")).toMap();
    options_.apiKey = o.value(QStringLiteral("apiKey")).toString();
    options_.appId = o.value(QStringLiteral("appId")).toString();
    options_.messagingSenderId = o.value(QStringLiteral("messagingSenderId")).toString();
    options_.projectId = o.value(QStringLiteral("projectId")).toString();
    options_.authDomain = o.value(QStringLiteral("authDomain")).toString();
    options_.storageBucket = o.value(QStringLiteral("storageBucket")).toString();
    functionsUrlPattern_ = description.value(QStringLiteral("functionsUrlPattern")).toString();
    const QString configured = QString::fromUtf8(build::cloudFunctionsUrlPattern);
    if (!configured.isEmpty() && !options_.apiKey.isEmpty()) {
        // A hosted project may name its own callable address.
        functionsUrlPattern_ = configured;
    }
    const QUrl local(description.value(QStringLiteral("localServerUrl")).toString());
    // An empty or malformed address becomes an empty QUrl, which stands for "no local server" here
    // and in mayCarryCredentials().
    localServerUrl_ = local.isValid() ? local : QUrl();
    if (!localServerUrl_.isEmpty()) {
        // The local server's tokens are good only there, so its own services are used.
        uploadBaseUrl_ = localServerUrl_;
        placesBaseUrl_ = localServerUrl_;
        // Appends to the server's own path, so /base becomes /base/v1.
        placesBaseUrl_.setPath(localServerUrl_.path() + QStringLiteral("/v1"));
        placesApiKey_ = QString::fromUtf8(build::placesApiKey);
        if (placesApiKey_.isEmpty()) {
            placesApiKey_ = QStringLiteral("kivora-local-places");
        }
    } else {
        uploadBaseUrl_ = QUrl(QString::fromUtf8(build::uploadUrl));
        placesBaseUrl_ = QUrl(QString::fromUtf8(build::placesUrl));
        placesApiKey_ = QString::fromUtf8(build::placesApiKey);
    }
    initialized_ = true;
}

// Accepts https to any host, but plain http only to a loopback host on any port, or to the local
// server's own host and port.
bool CloudApp::mayCarryCredentials(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback()) {
        return true;
    }
    // A missing port counts as 80 on both sides, so an address without a port matches one that
    // spells out :80.
    return !localServerUrl_.isEmpty() && host == localServerUrl_.host().toLower()
        && url.port(80) == localServerUrl_.port(80);
}

// Besides answering, adopts the first app listed, so a true result leaves this object filled in.
QCoro::Task<bool> CloudApp::exists()
{
    const QCborValue apps = co_await invokeCore(channel_, QStringLiteral("apps"), {});
    if (!apps.toArray().isEmpty()) {
        adopt(apps.toArray().at(0));
    }
    co_return !apps.toArray().isEmpty();
}

QCoro::Task<void> CloudApp::initializeApp(CloudAppOptions options)
{
    QCborMap o;
    o.insert(QStringLiteral("apiKey"), options.apiKey);
    o.insert(QStringLiteral("appId"), options.appId);
    o.insert(QStringLiteral("messagingSenderId"), options.messagingSenderId);
    o.insert(QStringLiteral("projectId"), options.projectId);
    o.insert(QStringLiteral("authDomain"), options.authDomain);
    o.insert(QStringLiteral("storageBucket"), options.storageBucket);
    QCborMap args;
    args.insert(QStringLiteral("options"), o);
    // The reply is adopted, not the options passed in, because it also carries the callable
    // address pattern and local server address.
    const QCborValue app = co_await invokeCore(channel_, QStringLiteral("initializeApp"), args);
    adopt(app);
}

QCoro::Task<void> CloudApp::initializeDefault()
{
    const bool present = co_await exists();
    if (!present) {
        // C++ forbids co_await inside a catch handler, so the flag carries the outcome out to
        // where exists() can adopt the app already created.
        bool duplicate = false;
        try {
            co_await initializeApp(CloudAppOptions::fromBuildSettings());
        } catch (const CloudException& e) {
            // Another part of the program created it meanwhile.
            if (!e.message().contains(QLatin1String("duplicate-app"))
                && e.code() != QLatin1String("duplicate-app")) {
                throw;
            }
            duplicate = true;
        }
        if (duplicate) {
            co_await exists();
        }
    }
    co_await CloudDocuments(messenger_).setPersistenceEnabled(false);
}

} // namespace kivora
