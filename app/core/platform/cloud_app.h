#pragma once

#include "core/platform/method_channel_client.h"

#include <QString>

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

private:
    void adopt(const QCborValue& app);

    MethodChannelClient channel_;
    engine::AppMessenger* messenger_;
    bool initialized_ = false;
    CloudAppOptions options_;
    QString functionsUrlPattern_;
};

} // namespace kivora
