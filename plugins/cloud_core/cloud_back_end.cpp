/*
 * Describes where each cloud service is reached: the hosted endpoints, a local server that serves
 * them under one base address, or a mix taken from emulator environment variables. The other parts
 * read the addresses from the resulting value and append their own paths. It also derives the key
 * under which a session is stored, so that sessions of different projects and back ends stay
 * apart.
 */
#include "cloud_back_end.h"

#include <QDir>
#include <QUuid>

namespace kivora::plugins::cloud {

namespace {

QUrl withPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString p = url.path();
    if (p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    url.setPath(p + path);
    return url;
}

QUrl hostUrl(const QByteArray& hostPort)
{
    return QUrl(QStringLiteral("http://") + QString::fromLatin1(hostPort.trimmed()));
}

QString randomDebugToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

CloudBackEnd CloudBackEnd::hosted()
{
    CloudBackEnd b;
    b.kind = Kind::Hosted;
    b.documents = QUrl(QStringLiteral("https://firestore.googleapis.com"));
    b.identity = QUrl(QStringLiteral("https://identitytoolkit.googleapis.com"));
    b.token = QUrl(QStringLiteral("https://securetoken.googleapis.com"));
    b.appCheck = QUrl(QStringLiteral("https://firebaseappcheck.googleapis.com"));
    b.functionsPattern = QStringLiteral("https://{region}-{project}.cloudfunctions.net");
    // Empty when the variable is unset, in which case AppCheckSession reports "not-configured" for
    // a hosted back end.
    b.appCheckDebugToken = qEnvironmentVariable("KIVORA_APP_CHECK_DEBUG_TOKEN");
    return b;
}

// One server answers for all services here, told apart by a path prefix named after the hosted
// host; documents sit at the base itself.
CloudBackEnd CloudBackEnd::local(const QUrl& base, Kind kind)
{
    CloudBackEnd b;
    b.kind = kind;
    b.documents = base;
    b.identity = withPath(base, QStringLiteral("/identitytoolkit.googleapis.com"));
    b.token = withPath(base, QStringLiteral("/securetoken.googleapis.com"));
    b.appCheck = withPath(base, QStringLiteral("/firebaseappcheck.googleapis.com"));
    // Built as text: a URL would escape the braces.
    QString root = base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    b.functionsPattern = root + QStringLiteral("/{project}/{region}");
    // A local server accepts any debug token; one per run is enough.
    b.appCheckDebugToken = randomDebugToken();
    return b;
}

// Returns false and leaves `out` untouched when none of the three variables is set or all are
// empty.
bool CloudBackEnd::fromEnvironment(CloudBackEnd& out)
{
    const QByteArray documents = qgetenv("FIRESTORE_EMULATOR_HOST");
    const QByteArray auth = qgetenv("FIREBASE_AUTH_EMULATOR_HOST");
    const QByteArray functions = qgetenv("FUNCTIONS_EMULATOR_HOST");
    if (documents.isEmpty() && auth.isEmpty() && functions.isEmpty()) {
        return false;
    }
    // Starting from the hosted addresses means that a service without a variable stays hosted:
    // with only FIRESTORE_EMULATOR_HOST set, documents are local while sign-in still goes to the
    // hosted service.
    out = hosted();
    out.kind = Kind::Emulator;
    if (!documents.isEmpty()) {
        out.documents = hostUrl(documents);
    }
    if (!auth.isEmpty()) {
        // The auth variable moves three services at once, as the token and app check addresses
        // come from the same base.
        const CloudBackEnd local = CloudBackEnd::local(hostUrl(auth), Kind::Emulator);
        out.identity = local.identity;
        out.token = local.token;
        // Local runs keep app check local too (the stand-in answers it; an emulator that
        // does not only leaves the header out).
        out.appCheck = local.appCheck;
    }
    if (!functions.isEmpty()) {
        out.functionsPattern
            = CloudBackEnd::local(hostUrl(functions), Kind::Emulator).functionsPattern;
    }
    // A token given in the environment is kept; the random one only fills the gap.
    if (out.appCheckDebugToken.isEmpty()) {
        out.appCheckDebugToken = randomDebugToken();
    }
    return true;
}

QString CloudBackEnd::functionsBase(const QString& region, const QString& projectId) const
{
    QString base = functionsPattern;
    base.replace(QLatin1String("{region}"), region);
    base.replace(QLatin1String("{project}"), projectId);
    return base;
}

// Changing the text built here makes sessions saved under the former key impossible to find.
QString CloudBackEnd::sessionKey(const QString& projectId, const QString& embeddedDataDir) const
{
    const QString prefix = projectId + QLatin1Char('@');
    switch (kind) {
    case Kind::Hosted:
        return prefix + QStringLiteral("hosted");
    case Kind::Emulator:
        return prefix + QStringLiteral("emulator:") + identity.host() + QLatin1Char(':')
            + QString::number(identity.port());
    case Kind::Embedded:
        break;
    }
    if (embeddedDataDir.isEmpty()) {
        // A stand-in of unknown folder (placed by the caller): its address is all there is.
        return prefix + QStringLiteral("local:") + identity.host() + QLatin1Char(':')
            + QString::number(identity.port());
    }
    // The folder, not the address, names an embedded back end, so the key survives a change of
    // port. Cleaning the absolute path makes "data" and "data/../data/" the same key.
    return prefix + QStringLiteral("embedded:")
        + QDir::cleanPath(QDir(embeddedDataDir).absolutePath());
}

QString CloudBackEnd::oldSessionKey(const QString& projectId) const
{
    return projectId + QLatin1Char('@') + identity.host() + QLatin1Char(':')
        + QString::number(identity.port());
}

} // namespace kivora::plugins::cloud
