#pragma once

#include <QString>
#include <QUrl>

namespace kivora::plugins::cloud {

// The project's options as the application gives them at initialisation.
struct CloudOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
};

// Where each service is reached. Three kinds of back end speak the same protocols: the hosted
// services, their local emulators, and the embedded stand-in.
struct CloudBackEnd {
    enum class Kind { Hosted, Emulator, Embedded };
    Kind kind = Kind::Hosted;
    QUrl documents; // + "/v1/projects/..."
    QUrl identity; // + "/v1/accounts:..."
    QUrl token; // + "/v1/token"
    QUrl appCheck; // + "/v1/projects/.../apps/...:exchangeDebugToken"
    // The callable endpoint base with "{region}" and "{project}" in it; "/" and the function
    // name follow.
    QString functionsPattern;
    // A token the app check service exchanges for app check tokens; empty when none is set.
    QString appCheckDebugToken;
    // The embedded stand-in's data folder, when the one who placed the back end knows it.
    QString dataDir;

    static CloudBackEnd hosted();
    // Everything on one local server (the stand-in) at `base`.
    static CloudBackEnd local(const QUrl& base, Kind kind);
    // The hosted services with the emulators that the environment names
    // (FIRESTORE_EMULATOR_HOST, FIREBASE_AUTH_EMULATOR_HOST, FUNCTIONS_EMULATOR_HOST, each
    // "host:port"); false when none is named.
    static bool fromEnvironment(CloudBackEnd& out);

    QString functionsBase(const QString& region, const QString& projectId) const;

    // The name a signed-in session is kept under across runs: the project and the kind of
    // back end (hosted; an emulator by its address; the embedded stand-in by its data folder),
    // never a port that changes from run to run. `embeddedDataDir` is the stand-in's folder.
    QString sessionKey(const QString& projectId, const QString& embeddedDataDir) const;
    // The name earlier versions used: the project and the identity service's host and port.
    QString oldSessionKey(const QString& projectId) const;
};

} // namespace kivora::plugins::cloud
