/*
 * Gives the plugins of one messenger a shared CloudContext and settles which back end they talk
 * to. forMessenger finds or makes the context, and initialize then succeeds once: it has
 * chooseBackEnd pick the back end, fills in options that a local one can supply itself, and names
 * the saved session after project and back end. A back end given with useBackEnd must come before
 * that call. When nothing else decides, startEmbeddedCloud runs a server in this process, held by
 * a single object under the application object.
 */
#include "cloud_context.h"

#include "app_check_session.h"
#include "auth_session.h"
#include "cloud_server.h"
#include "session_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace kivora::plugins::cloud {

namespace {

// The entries do not own their contexts, which belong to the `owner` given to forMessenger; a null
// entry counts as no context.
QHash<KivoraMessenger*, QPointer<CloudContext>>& contexts()
{
    static QHash<KivoraMessenger*, QPointer<CloudContext>> all;
    return all;
}

// Keeps the embedded server until the application object goes.
class EmbeddedCloud final : public QObject {
public:
    explicit EmbeddedCloud(QObject* parent)
        : QObject(parent)
    {
    }
    ~EmbeddedCloud() override
    {
        // Stops the server while it is still whole, since the member itself is destroyed only
        // after this body has run.
        if (server) {
            server->stop();
        }
    }
    std::unique_ptr<kivora::cloud::CloudServer> server;
};

// Turns null when the application object deletes its child, so a call after that sees no server
// rather than a dangling pointer.
QPointer<EmbeddedCloud>& embedded()
{
    static QPointer<EmbeddedCloud> instance;
    return instance;
}

} // namespace

QUrl startEmbeddedCloud(const QString& dataDir, QString* error)
{
    // While the server runs, a later call gets the same address back and its `dataDir` has no
    // effect.
    if (embedded() && embedded()->server && embedded()->server->isRunning()) {
        return embedded()->server->baseUrl();
    }
    QString folder = dataDir;
    if (folder.isEmpty()) {
        // Beside the local database, which lives in the documents folder.
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty()) {
            folder = QDir::homePath();
        }
    }
    if (!QDir().mkpath(folder)) {
        if (error) {
            *error = QStringLiteral("The cloud data folder cannot be created.");
        }
        return {};
    }
    kivora::cloud::CloudServerOptions options;
    options.dataDir = folder;
    // Development runs read their SMS codes and reset links from the outbox folder.
    options.devOutbox = qEnvironmentVariable("KIVORA_DEV_OUTBOX") == QLatin1String("1");
    // The port of the last run when it is free: stored file addresses (a logo's URL) carry it.
    QFile portFile(folder + QStringLiteral("/embedded-cloud-port"));
    bool known = false;
    if (portFile.open(QIODevice::ReadOnly)) {
        // toUInt clears `known` when the text is no number, and the range check then narrows it to
        // 1025 to 65535. A file holding 49152 asks for that port again, while 80 or 70000 gives
        // port 0.
        const uint last = portFile.read(16).trimmed().toUInt(&known);
        known = known && last > 1024 && last <= 65535;
        options.port = known ? quint16(last) : 0;
        portFile.close();
    }
    auto server = std::make_unique<kivora::cloud::CloudServer>(options);
    if (!server->start(error)) {
        // A failed start gets a second try only when it asked for a remembered port, which another
        // process may hold by now. The options go in through the constructor, so the retry with
        // port 0 needs a new server object.
        if (!known) {
            return {};
        }
        options.port = 0;
        server = std::make_unique<kivora::cloud::CloudServer>(options);
        if (!server->start(error)) {
            return {};
        }
    }
    // A run that got its remembered port leaves the file alone. If the file cannot be written the
    // server still runs, and only the port is not remembered.
    if (server->port() != options.port
        && portFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        portFile.write(QByteArray::number(server->port()));
        portFile.close();
    }
    if (!embedded()) {
        embedded() = new EmbeddedCloud(QCoreApplication::instance());
    }
    embedded()->server = std::move(server);
    return embedded()->server->baseUrl();
}

QString embeddedCloudDataDir()
{
    if (embedded() && embedded()->server && embedded()->server->isRunning()) {
        return embedded()->server->options().dataDir;
    }
    return {};
}

CloudContext& CloudContext::forMessenger(KivoraMessenger* messenger, QObject* owner)
{
    // The lookup adds a null entry for a new messenger, which is filled just below. `owner`
    // matters only when the context is made: later callers share it whatever owner they pass, and
    // it goes when the first owner goes.
    QPointer<CloudContext>& context = contexts()[messenger];
    if (!context) {
        context = new CloudContext(owner);
    }
    return *context;
}

CloudContext::CloudContext(QObject* parent)
    : QObject(parent)
    , auth_(new AuthSession(*this, this))
    , appCheck_(new AppCheckSession(*this, this))
{
}

CloudContext::~CloudContext()
{
    // The context does not know its messenger, so its entry is found by value, and null entries
    // are dropped on the same pass. erase already returns the next position, so only the other
    // branch advances.
    for (auto it = contexts().begin(); it != contexts().end();) {
        if (it.value() == this || it.value().isNull()) {
            it = contexts().erase(it);
        } else {
            ++it;
        }
    }
}

bool CloudContext::chooseBackEnd(const CloudOptions& options, QString* errorMessage)
{
    if (fixedBackEnd_) {
        return true;
    }
    CloudBackEnd fromEnvironment;
    if (CloudBackEnd::fromEnvironment(fromEnvironment)) {
        backEnd_ = fromEnvironment;
        return true;
    }
    // One of the two alone is not enough: a project without an API key leads to the embedded
    // server.
    if (!options.projectId.isEmpty() && !options.apiKey.isEmpty()) {
        backEnd_ = CloudBackEnd::hosted();
        return true;
    }
    const QUrl base = startEmbeddedCloud(QString(), errorMessage);
    if (base.isEmpty()) {
        return false;
    }
    backEnd_ = CloudBackEnd::local(base, CloudBackEnd::Kind::Embedded);
    return true;
}

bool CloudContext::initialize(
    const CloudOptions& options, QString* errorCode, QString* errorMessage)
{
    if (initialized_) {
        *errorCode = QStringLiteral("duplicate-app");
        *errorMessage = QStringLiteral("A default app already exists (duplicate-app).");
        return false;
    }
    CloudOptions chosen = options;
    // On this path the message comes from the failed start. initialized_ stays false, so the
    // application may call again.
    if (!chooseBackEnd(options, errorMessage)) {
        *errorCode = QStringLiteral("unavailable");
        return false;
    }
    if (backEnd_.kind != CloudBackEnd::Kind::Hosted && chosen.projectId.isEmpty()) {
        // The stand-in's own project.
        chosen.projectId = kivora::cloud::CloudServerOptions().projectId;
    }
    if (backEnd_.kind != CloudBackEnd::Kind::Hosted && chosen.appId.isEmpty()) {
        chosen.appId = QStringLiteral("1:0:desktop:kivora");
    }
    options_ = chosen;
    if (keepsSession_) {
        // One saved session per project and back end. Earlier versions named it by the
        // identity service's port, which the embedded stand-in changed every run: that entry
        // goes (a delete of an entry that is not there does nothing).
        const QString key = backEnd_.sessionKey(options_.projectId,
            backEnd_.dataDir.isEmpty() ? embeddedCloudDataDir() : backEnd_.dataDir);
        const QString oldKey = backEnd_.oldSessionKey(options_.projectId);
        // When both names are the same, clearing the old one would delete the very session that is
        // about to be restored.
        if (oldKey != key) {
            SessionStore(oldKey).clear();
        }
        auth_->useSessionStore(key);
    }
    // Set before the signal, so that a slot asking initialized() sees true with the options and
    // back end in place.
    initialized_ = true;
    emit initializedChanged();
    return true;
}

} // namespace kivora::plugins::cloud
