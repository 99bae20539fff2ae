/*
 * Answers the core method channel, through which the application initialises its one default app
 * and asks which apps exist. initializeApp reads the options, has the shared CloudContext
 * initialise itself, waits for the saved session and then replies with a description of the app;
 * apps gives the same description without waiting. The context is found by messenger, so this
 * channel and other users of that messenger's context see the same state.
 */
#include "cloud_core_channels.h"

#include "auth_session.h"
#include "channel_holder.h"
#include "channel_reply.h"
#include "cloud_context.h"

#include <QCborArray>
#include <QCborMap>

namespace kivora::plugins::cloud {

namespace {

// A missing key, or a value that is not text, becomes an empty string; the choice of back end
// relies on that to see that a project or key was not given.
CloudOptions optionsFrom(const QCborMap& m)
{
    CloudOptions o;
    o.apiKey = m.value(QStringLiteral("apiKey")).toString();
    o.appId = m.value(QStringLiteral("appId")).toString();
    o.messagingSenderId = m.value(QStringLiteral("messagingSenderId")).toString();
    o.projectId = m.value(QStringLiteral("projectId")).toString();
    o.authDomain = m.value(QStringLiteral("authDomain")).toString();
    o.storageBucket = m.value(QStringLiteral("storageBucket")).toString();
    return o;
}

// Reads the options back from the context rather than from the call, so a project or app id filled
// in during initialisation shows up in the answer.
QCborMap describe(const CloudContext& context)
{
    const CloudOptions& o = context.options();
    QCborMap options;
    options.insert(QStringLiteral("apiKey"), o.apiKey);
    options.insert(QStringLiteral("appId"), o.appId);
    options.insert(QStringLiteral("messagingSenderId"), o.messagingSenderId);
    options.insert(QStringLiteral("projectId"), o.projectId);
    options.insert(QStringLiteral("authDomain"), o.authDomain);
    options.insert(QStringLiteral("storageBucket"), o.storageBucket);
    QCborMap app;
    app.insert(QStringLiteral("name"), QStringLiteral("[DEFAULT]"));
    app.insert(QStringLiteral("options"), options);
    app.insert(QStringLiteral("functionsUrlPattern"), context.backEnd().functionsPattern);
    // Uploads and place lookups go to the local server when there is one (its tokens are
    // good only there); the hosted services' addresses are the application's build settings.
    const CloudBackEnd& backEnd = context.backEnd();
    if (backEnd.kind != CloudBackEnd::Kind::Hosted) {
        // With emulators, the first service the environment points at a local address.
        for (QUrl local : { backEnd.documents, backEnd.identity }) {
            if (local.scheme() == QLatin1String("http")) {
                local.setPath(QString());
                app.insert(QStringLiteral("localServerUrl"), local.toString());
                break;
            }
        }
    }
    return app;
}

} // namespace

void registerCloudCoreChannels(KivoraMessenger* messenger, QObject* owner)
{
    if (messenger == nullptr) {
        return;
    }
    // Made here if this messenger has none yet, so `owner` may become the parent of the shared
    // context.
    CloudContext* context = &CloudContext::forMessenger(messenger, owner);
    auto* holder = new ChannelHolder(context);
    auto channel = std::make_unique<MethodChannel>(messenger, QLatin1String(kCoreChannel));
    channel->setMethodCallHandler([context](const MethodCall& call, MethodResultPtr result) {
        if (call.method == QLatin1String("initializeApp")) {
            QString code;
            QString message;
            if (!context->initialize(
                    optionsFrom(call.arguments.toMap().value(QStringLiteral("options")).toMap()),
                    &code, &message)) {
                result->error(code, message);
                return;
            }
            // A session saved by an earlier run is current before the answer, as the
            // start-up reads the signed-in user right after.
            answerWith(result, [](CloudContext* c) -> QCoro::Task<QCborValue> {
                // The context comes in as a parameter because a coroutine copies its parameters
                // into its own frame, while the captures of a temporary lambda would be gone once
                // the task is suspended.
                co_await c->auth().restore();
                co_return QCborValue(describe(*c));
            }(context));
        } else if (call.method == QLatin1String("apps")) {
            // Holds one entry at most, and is an empty list, not an error, before initialisation.
            QCborArray apps;
            if (context->initialized()) {
                apps.append(describe(*context));
            }
            result->success(apps);
        } else {
            result->notImplemented();
        }
    });
    // The channel must outlive this function to go on answering calls, so the holder takes it
    // over.
    holder->methods.push_back(std::move(channel));
}

} // namespace kivora::plugins::cloud
