/*
 * Assembles both ends of the cloud channels in one process for the tests. The constructor first
 * settles the back end and session handling on the shared CloudContext, then registers the plugins
 * on the messenger's handle under owner_, and last creates the typed clients that talk over the
 * same messenger. Initialising the app comes before starting authentication. Tear-down runs in
 * stages with the event loop turned in between, so that work already posted is handled while its
 * receivers still exist.
 */
#include "cloud_client_fixture.h"

#include "app_check_channels.h"
#include "cloud_auth_channels.h"
#include "cloud_context.h"
#include "cloud_core_channels.h"
#include "cloud_documents_channels.h"
#include "core/platform/cloud_exception.h"
#include "documents_client.h"
#include "wait_for_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace kivora::test {

// The condition is tested before the deadline, so one that already holds succeeds even with a
// time-out of zero. Each pass handles events for at most 20 ms, so both are looked at again soon.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

CloudClientSet::CloudClientSet(const QUrl& base, bool initialise, bool fixBackEnd)
    : owner_(std::make_unique<QObject>())
    , messenger_(std::make_unique<engine::Messenger>())
{
    KivoraMessenger* handle = messenger_->handle();
    using namespace plugins::cloud;
    CloudContext& context = CloudContext::forMessenger(handle, owner_.get());
    if (fixBackEnd) {
        context.useBackEnd(CloudBackEnd::local(base, CloudBackEnd::Kind::Embedded));
    }
    // Tests never touch the user's secret store.
    context.setKeepsSession(false);
    registerCloudCoreChannels(handle, owner_.get());
    registerCloudAuthChannels(handle, owner_.get());
    registerAppCheckChannels(handle, owner_.get());
    context_ = &context;
    documentsClient_ = registerCloudDocumentsChannels(handle, owner_.get());
    documentsClient_->setRetryDelayMs(100);
    documentsClient_->setPollIntervalMs(100);
    app_ = std::make_unique<CloudApp>(messenger_.get());
    auth_ = std::make_unique<CloudAuth>(messenger_.get());
    documents_ = std::make_unique<CloudDocuments>(messenger_.get());
    appCheck_ = std::make_unique<CloudAppCheck>(messenger_.get());
    if (initialise) {
        waitForTask(app_->initializeApp(CloudAppOptions {}));
        waitForTask(auth_->start());
    }
}

CloudClientSet::~CloudClientSet()
{
    // The application's clients go before the plugins, as when the engine shuts down.
    auth_.reset();
    QCoreApplication::processEvents();
    owner_.reset();
    QCoreApplication::processEvents();
}

// The callbacks hold plain pointers to app_, auth_ and `network`, so the result must not be used
// after this object or the network manager is gone. The address is worked out at each call: for
// project kivora-local and region r1, /{project}/{region} becomes /kivora-local/r1.
AppFunctions CloudClientSet::functions(QNetworkAccessManager& network)
{
    CallableEnvironment env;
    CloudApp* app = app_.get();
    CloudAuth* auth = auth_.get();
    env.endpointBase = [app](const QString& region) {
        QString url = app->functionsUrlPattern();
        url.replace(QLatin1String("{region}"), region);
        url.replace(QLatin1String("{project}"), app->options().projectId);
        return url;
    };
    env.isSignedIn = [auth] { return auth->currentUser().has_value(); };
    env.idToken = [auth] { return auth->idToken(false); };
    env.appCheckToken = []() -> QCoro::Task<QString> { co_return QString(); };
    env.network = &network;
    return AppFunctions(std::move(env));
}

// Sign-up is tried first, and only email-already-in-use leads on to a sign-in; other errors reach
// the caller. An existing account with a different password therefore fails in the second call.
QString CloudClientSet::signIn(const QString& email, const QString& password)
{
    try {
        return waitForTask(auth_->createUserWithEmailAndPassword(email, password)).uid;
    } catch (const CloudException& e) {
        if (e.code() != QLatin1String("email-already-in-use")) {
            throw;
        }
    }
    return waitForTask(auth_->signInWithEmailAndPassword(email, password)).uid;
}

} // namespace kivora::test
