/*
 * Runs the whole cloud service on one thread of its own: start builds the Core there, HTTP
 * requests are dispatched to the services on it, and stop destroys the Core there before the
 * thread ends. Calls from outside cross over by a blocking queued call on an anchor object that
 * lives on that thread, so start, stop and withAdmin must not be called from the server thread
 * itself, which would wait for itself forever. Request bodies are screened before a service sees
 * them, so text is not silently altered by the JSON parser.
 */
#include "cloud_server.h"

#include "catalog_seed.h"
#include "cloud_admin.h"
#include "cloud_database.h"
#include "document_service.h"
#include "dev_outbox.h"
#include "document_store.h"
#include "functions_service.h"
#include "functions/staff_functions.h"
#include "functions/team_functions.h"
#include "functions/account_functions.h"
#include "http_front.h"
#include "identity_service.h"
#include "snapshot_hub.h"
#include "upload_service.h"

#include <QMetaObject>
#include <QThread>

// The place list is a resource of this static library; it must be registered by hand.
static void initCloudResources()
{
    // The macro declares an external function, so it has to be used outside any namespace.
    Q_INIT_RESOURCE(cloud);
}

namespace kivora::cloud {

namespace {

// Length of the UTF-8 sequence at `i`, or 0 when it is not well formed (overlong forms,
// encoded surrogates and code points past U+10FFFF included).
qsizetype utf8Length(const QByteArray& s, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80)
        return 1;
    qsizetype n = 0;
    // Only the second byte has a range that depends on the first. E0 80 80 would be overlong, so
    // E0 needs at least A0; ED A0 80 would be the surrogate U+D800, so ED allows at most 9F; F4 90
    // 80 80 would be U+110000, so F4 allows at most 8F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test must come first, since it keeps the reads of the later bytes inside the body
    // when a sequence is cut off at the end.
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi)
        return 0;
    for (qsizetype k = 2; k < n; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return n;
}

int hexValue(const QByteArray& s, qsizetype i)
{
    // Too few characters or no hex number gives -1, which lies outside both surrogate ranges, so
    // the caller leaves such an escape to the parser.
    if (i + 4 > s.size())
        return -1;
    bool ok = false;
    const int v = s.mid(i, 4).toInt(&ok, 16);
    return ok ? v : -1;
}

// Why a JSON body would be stored other than it was sent, or empty when it would not: bytes
// that are not UTF-8, a raw control character inside a string, or an escape of half a
// surrogate pair (Qt's parser takes all three and stores something else).
QString jsonTextProblem(const QByteArray& s)
{
    bool inString = false;
    for (qsizetype i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const qsizetype n = utf8Length(s, i);
            if (n == 0)
                return QStringLiteral("Invalid UTF-8 in the request body.");
            i += n;
            continue;
        }
        // Outside strings only an opening quote matters. This must precede the control character
        // test, because line breaks and tabs between JSON tokens are legal.
        if (!inString) {
            inString = c == '"';
            ++i;
            continue;
        }
        if (c < 0x20)
            return QStringLiteral("A raw control character inside a JSON string.");
        if (c == '"') {
            inString = false;
            ++i;
            continue;
        }
        if (c != '\\') {
            ++i;
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == 'u') {
            const int unit = hexValue(s, i + 2);
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return QStringLiteral("A lone surrogate escape in a JSON string.");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const bool paired = i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u';
                const int low = paired ? hexValue(s, i + 8) : -1;
                if (low < 0xDC00 || low > 0xDFFF)
                    return QStringLiteral("A lone surrogate escape in a JSON string.");
                i += 12;
                continue;
            }
            // Only the backslash and the u are skipped; the digits then pass as ordinary
            // characters.
            i += 2;
            continue;
        }
        // Both bytes go together, so an escaped quote does not end the string and the second of
        // two backslashes does not begin a new escape.
        i += 2; // any other escape: the parser judges it
    }
    return {};
}

} // namespace

// Everything that lives on the server thread, created and destroyed there.
struct CloudServer::Core {
    // The order of the members matters: each is built after those above it and destroyed before
    // them, so the database outlives the services that hold a reference to it.
    CloudDatabase database;
    DocumentStore store;
    IdentityService identity;
    SnapshotHub hub;
    DocumentService documents;
    FunctionsService functions;
    UploadService uploads;
    PlacesService places;
    std::shared_ptr<DevOutbox> outbox;
    std::unique_ptr<SignInFunctions> signIn;
    FunctionRegistry& registry;
    std::unique_ptr<HttpFront> front;

    Core(const CloudServerOptions& o, CloudSwitches& switches, FunctionRegistry& r)
        : database(o.dataDir)
        , store(database.db())
        , identity(database.db(), database.tokenSecret(), switches, o.projectId, o.signInLimits)
        , documents(store, identity, switches, hub)
        , functions(r, identity, documents, switches, &uploads)
        , uploads(database.db(), identity, switches, o.uploadQuotaBytes)
        , registry(r)
    {
        // Runs before the HTTP front exists, so the first request already finds the catalog.
        seedMasterCatalog(store, o.projectId);
        if (o.devOutbox) {
            const QString folder = o.dataDir + QStringLiteral("/dev-outbox");
            QString error;
            // The exception ends the construction and reaches the caller of start as its error
            // text.
            if (!DevOutbox::prepare(folder, &error))
                throw std::runtime_error(error.toStdString());
            outbox = std::make_shared<DevOutbox>(folder);
        }
        // Links the two services without either knowing the other: when identity ends a session,
        // the hub ends that user's session too.
        identity.onSessionEnded = [this](const QString& uid) { hub.endSessionOf(uid); };
        SignInSettings settings;
        settings.secret = database.tokenSecret();
        settings.outbox = outbox;
        settings.resetLinkScheme = o.resetLinkScheme;
        settings.limits = o.signInLimits;
        signIn = std::make_unique<SignInFunctions>(database.db(), std::move(settings), switches);
        signIn->registerIn(registry);
        front = std::make_unique<HttpFront>(
            switches, [this](const HttpRequest& r) { return dispatch(r); }, o.http);
        front->setHeadCheck([](const HttpRequest& r, qint64 length) -> std::optional<HttpResponse> {
            // A file over the upload limit is refused before its bytes are read.
            if (UploadService::handles(r) && length > UploadService::kMaxBytes)
                return UploadService::tooLarge();
            return std::nullopt;
        });
        front->setStreamHeartbeatMs(o.streamHeartbeatMs);
    }
    ~Core()
    {
        // The registry belongs to the server and outlives this object, so the sign-in functions
        // must leave it before they are destroyed. The hub is closed while the front still exists.
        SignInFunctions::unregisterFrom(registry);
        hub.closeAll();
        front.reset();
    }

    HttpResponse dispatch(const HttpRequest& r)
    {
        // Every service but the uploads reads its body as JSON (or a form, which is ASCII).
        if (!r.body.isEmpty() && !UploadService::handles(r)) {
            if (const QString problem = jsonTextProblem(r.body); !problem.isEmpty())
                return HttpResponse::badRequest(problem);
        }
        if (IdentityService::handles(r))
            return identity.handle(r);
        if (DocumentService::handles(r))
            return documents.handle(r);
        if (UploadService::handles(r))
            return uploads.handle(r, baseUrlFor(r));
        if (PlacesService::handles(r))
            return places.handle(r);
        if (outbox && DevOutbox::handles(r))
            return outbox->handle(r);
        if (FunctionsService::handles(r))
            return functions.handle(r);
        return HttpResponse::notFound();
    }

    // Upload URLs name the server's own address that the connection reached, never what the
    // client wrote in its Host header.
    QByteArray baseUrlFor(const HttpRequest& r) const
    {
        QHostAddress local(r.local);
        bool isV4 = false;
        // An IPv4 connection on a dual-stack socket shows up as a mapped IPv6 address; turning it
        // back to plain IPv4 keeps it out of the bracketed form that IPv6 hosts need in a URL.
        const quint32 v4 = local.toIPv4Address(&isV4);
        if (isV4)
            local = QHostAddress(v4);
        const quint16 port = r.localPort != 0 ? r.localPort : front->port();
        if (local.isNull())
            return "http://127.0.0.1:" + QByteArray::number(port);
        const QByteArray host = local.protocol() == QAbstractSocket::IPv6Protocol
            ? '[' + local.toString().toLatin1() + ']'
            : local.toString().toLatin1();
        return "http://" + host + ':' + QByteArray::number(port);
    }
};

CloudServer::CloudServer(CloudServerOptions options)
    : options_(std::move(options))
{
}

CloudServer::~CloudServer()
{
    stop();
}

bool CloudServer::start(QString* error)
{
    if (isRunning()) {
        return true;
    }
    initCloudResources();
    // Checked before the thread is made, so a refusal has nothing to undo. A wildcard host is not
    // loopback and is refused as well.
    if (options_.devOutbox && !options_.host.isLoopback()) {
        if (error)
            *error = QStringLiteral("the dev outbox is served on a loopback host only");
        return false;
    }
    addStaffFunctions(functions_);
    addTeamFunctions(functions_);
    addAccountFunctions(functions_);
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("kivora-cloud"));
    anchor_ = std::make_unique<QObject>();
    anchor_->moveToThread(thread_.get());
    thread_->start();
    QString failure;
    // The Core is built on the server thread so that its Qt objects belong to that thread's event
    // loop. Capturing failure by reference works because this call blocks until the lambda is
    // done. Exceptions are caught inside, since they must not pass through the event loop.
    QMetaObject::invokeMethod(
        anchor_.get(),
        [this, &failure] {
            try {
                core_ = std::make_unique<Core>(options_, switches_, functions_);
                if (!core_->front->listenOn(options_.host, options_.port, &failure)) {
                    core_.reset();
                    return;
                }
                port_ = core_->front->port();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
                core_.reset();
            }
        },
        Qt::BlockingQueuedConnection);
    // Covers both a throwing constructor and a port that could not be opened. With thread_ empty
    // again, a later stop does nothing and start can be tried anew.
    if (!core_) {
        thread_->quit();
        thread_->wait();
        thread_.reset();
        anchor_.reset();
        if (error) {
            *error = failure;
        }
        return false;
    }
    HttpFront* front = core_->front.get();
    QThread* serverThread = thread_.get();
    switches_.onOfflineChanged = [front, serverThread](bool offline) {
        // A blocking queued call to the current thread would deadlock, so a change made on the
        // server thread is applied directly.
        if (QThread::currentThread() == serverThread) {
            front->applyOffline(offline);
        } else {
            QMetaObject::invokeMethod(
                front, [front, offline] { front->applyOffline(offline); },
                Qt::BlockingQueuedConnection);
        }
    };
    // The switch may have been set before the hook existed, so that state is applied now.
    if (switches_.offline()) {
        switches_.onOfflineChanged(true);
    }
    return true;
}

void CloudServer::stop()
{
    if (!thread_) {
        return;
    }
    // Removed first, because the hook holds a bare pointer to the front that the next step
    // destroys.
    switches_.onOfflineChanged = nullptr;
    QMetaObject::invokeMethod(
        anchor_.get(), [this] { core_.reset(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    thread_.reset();
    anchor_.reset();
    port_ = 0;
}

void CloudServer::withAdmin(const std::function<void(CloudAdmin&)>& fn)
{
    // Without a running server fn is not called, and the caller is not told.
    if (!core_) {
        return;
    }
    // Blocks until fn returns. The admin object lives only for this call, so fn must not keep a
    // reference to it.
    QMetaObject::invokeMethod(
        anchor_.get(),
        [this, &fn] {
            CloudAdmin admin(core_->documents, core_->identity, switches_, options_.projectId, &core_->uploads);
            fn(admin);
        },
        Qt::BlockingQueuedConnection);
}

QUrl CloudServer::devOutboxUrl() const
{
    if (!options_.devOutbox || !isRunning())
        return {};
    QUrl url = baseUrl();
    url.setPath(QStringLiteral("/__dev/outbox"));
    return url;
}

QUrl CloudServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // A wildcard address is for listening, not for connecting, so loopback takes its place. The
    // port is the one the listener reported, and 0 after stop.
    url.setHost(options_.host == QHostAddress::LocalHost || options_.host == QHostAddress::Any
            ? QStringLiteral("127.0.0.1")
            : options_.host.toString());
    url.setPort(port_);
    return url;
}

} // namespace kivora::cloud
