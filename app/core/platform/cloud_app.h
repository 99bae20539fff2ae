#pragma once

#include "core/platform/method_channel_client.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// The project's options: build-time settings, never part of the source.
struct CloudAppOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;

    // The values this build was configured with (empty ones select the local stand-in).
    static CloudAppOptions fromBuildSettings();
};

// The default app of the cloud clients: its options, and where its callable functions are.
class CloudApp {
public:
    explicit CloudApp(engine::AppMessenger* messenger = nullptr);

    static CloudApp& instance();

    // Whether the default app exists (asks the plugin).
    QCoro::Task<bool> exists();
    // Creates the default app; throws CloudException "duplicate-app" when it exists already.
    QCoro::Task<void> initializeApp(CloudAppOptions options);
    // The start-up steps: the default app with the build's options unless one exists
    // ("duplicate-app" ignored), then the document database with its persistence off.
    QCoro::Task<void> initializeDefault();

    bool isInitialized() const { return initialized_; }
    // The options in effect (the stand-in fills in its own project id).
    const CloudAppOptions& options() const { return options_; }
    // The callable endpoint base with "{region}" and "{project}" in it.
    const QString& functionsUrlPattern() const { return functionsUrlPattern_; }
    // The image upload service ("/v1/files" follows) and the place-lookup API (its path ends in
    // "/v1"): the build's addresses for a hosted project, else the local server's.
    const QUrl& uploadBaseUrl() const { return uploadBaseUrl_; }
    const QUrl& placesBaseUrl() const { return placesBaseUrl_; }
    // The place-lookup key; a fixed local one against the local server, which checks only
    // that one is sent.
    const QString& placesApiKey() const { return placesApiKey_; }
    // The local server the plugin uses (the embedded stand-in, or the one the emulator
    // settings name); empty for the hosted services.
    const QUrl& localServerUrl() const { return localServerUrl_; }
    // Whether tokens and keys may go to `url`: https, a loopback host or the local server.
    bool mayCarryCredentials(const QUrl& url) const;

private:
    void adopt(const QCborValue& app);

    MethodChannelClient channel_;
    engine::AppMessenger* messenger_;
    bool initialized_ = false;
    CloudAppOptions options_;
    QString functionsUrlPattern_;
    QUrl uploadBaseUrl_;
    QUrl placesBaseUrl_;
    QString placesApiKey_;
    QUrl localServerUrl_;
};

} // namespace kivora
