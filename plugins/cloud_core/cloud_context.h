#pragma once

#include "cloud_back_end.h"
#include "kivora/engine.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace kivora::cloud {
class CloudServer;
}

namespace kivora::plugins::cloud {

class AppCheckSession;
class AuthSession;

// What the four cloud plugins of one engine share, like the one default app of the client
// libraries: the project's options, the back end, the signed-in session and the app check
// token. One per messenger, so that two engines in one process are two independent clients.
class CloudContext : public QObject {
    Q_OBJECT
public:
    // The context of the messenger, made on first use as a child of `owner`.
    static CloudContext& forMessenger(KivoraMessenger* messenger, QObject* owner);

    explicit CloudContext(QObject* parent = nullptr);
    ~CloudContext() override;

    bool initialized() const { return initialized_; }
    const CloudOptions& options() const { return options_; }
    // Sets the options of the default app. The back end is the one given with useBackEnd;
    // otherwise the emulators the environment names, the hosted services when the options
    // name a project and an API key, or else the embedded stand-in, started now.
    // False with "duplicate-app" when the app exists already, or with the reason the
    // stand-in could not start.
    bool initialize(const CloudOptions& options, QString* errorCode, QString* errorMessage);

    const CloudBackEnd& backEnd() const { return backEnd_; }
    // Fixes the back end before initialisation (tests, or a runner that knows better).
    void useBackEnd(const CloudBackEnd& backEnd)
    {
        backEnd_ = backEnd;
        fixedBackEnd_ = true;
    }

    // Whether the signed-in session is kept across runs (in the secret store); on by default.
    void setKeepsSession(bool keep) { keepsSession_ = keep; }

    QNetworkAccessManager& network() { return network_; }
    AuthSession& auth() { return *auth_; }
    AppCheckSession& appCheck() { return *appCheck_; }

    // The document database's persistence switch as the application set it.
    bool persistenceEnabled() const { return persistenceEnabled_; }
    void setPersistenceEnabled(bool on) { persistenceEnabled_ = on; }

signals:
    void initializedChanged();

private:
    bool chooseBackEnd(const CloudOptions& options, QString* errorMessage);

    CloudOptions options_;
    CloudBackEnd backEnd_;
    bool fixedBackEnd_ = false;
    bool initialized_ = false;
    bool persistenceEnabled_ = false;
    bool keepsSession_ = true;
    QNetworkAccessManager network_;
    AuthSession* auth_;
    AppCheckSession* appCheck_;
};

// Starts the stand-in inside this process, once, with its data in `dataDir` (the folder of
// the local database when empty); its address, or an empty URL with the reason.
QUrl startEmbeddedCloud(const QString& dataDir, QString* error);
// The data folder of the embedded stand-in while it runs, else empty.
QString embeddedCloudDataDir();

} // namespace kivora::plugins::cloud
