/*
 * Exposes the signed-in session of a CloudContext to a messenger, as a method channel for calls
 * and an event channel for the current user. Calls that need the network run as small coroutines
 * whose CBOR result, or thrown error, answerWith turns into the answer; currentUser and signOut
 * are answered on the spot. Both channels work on the one AuthSession of the context, so a sign-in
 * made through a call reaches the stream by way of userChanged. A ChannelHolder under the context
 * keeps the channels alive.
 */
#include "cloud_auth_channels.h"

#include "auth_session.h"
#include "channel_holder.h"
#include "channel_reply.h"
#include "cloud_context.h"
#include "cloud_core_channels.h"

#include <QCborMap>

namespace kivora::plugins::cloud {

namespace {

// The strings are taken by value because the coroutine is suspended after the handler's
// temporaries are gone.
QCoro::Task<QCborValue> signInWith(
    CloudContext* context, bool create, QString email, QString password)
{
    AuthSession& auth = context->auth();
    CloudUser user;
    if (create) {
        user = co_await auth.signUp(email, password);
    } else {
        user = co_await auth.signIn(email, password);
    }
    co_return user.toCbor();
}

QCoro::Task<QCborValue> idTokenOf(CloudContext* context, bool force)
{
    const QString token = co_await context->auth().idToken(force);
    co_return QCborValue(token);
}

QCoro::Task<QCborValue> updatePasswordOf(CloudContext* context, QString password)
{
    co_await context->auth().updatePassword(password);
    co_return QCborValue();
}

QCoro::Task<QCborValue> reauthenticateOf(CloudContext* context, QString email, QString password)
{
    co_await context->auth().reauthenticate(email, password);
    co_return QCborValue();
}

QCoro::Task<QCborValue> deleteCurrentUserOf(CloudContext* context)
{
    co_await context->auth().deleteCurrentUser();
    co_return QCborValue();
}

// Gives an explicit null when nobody is signed in, for both the currentUser call and the state
// stream.
QCborValue currentUserValue(CloudContext& context)
{
    const auto& user = context.auth().currentUser();
    return user ? QCborValue(user->toCbor()) : QCborValue(QCborValue::Null);
}

} // namespace

void registerCloudAuthChannels(KivoraMessenger* messenger, QObject* owner)
{
    if (messenger == nullptr) {
        return;
    }
    CloudContext* context = &CloudContext::forMessenger(messenger, owner);
    // The holder is a child of the context, so the channels stay registered after this function
    // returns and go away with the context.
    auto* holder = new ChannelHolder(context);
    auto channel = std::make_unique<MethodChannel>(messenger, QLatin1String(kAuthChannel));
    channel->setMethodCallHandler([context](const MethodCall& call, MethodResultPtr result) {
        // Arguments that are not a map become an empty one, and missing keys then read as an empty
        // string or false, so getIdToken without forceRefresh uses the cached token when it can.
        const QCborMap args = call.arguments.toMap();
        // This check comes before the dispatch, so each method, even currentUser and signOut,
        // answers "no-app" until the context is initialised.
        if (!context->initialized()) {
            result->error(QStringLiteral("no-app"), QStringLiteral("The app is not initialised."));
            return;
        }
        if (call.method == QLatin1String("currentUser")) {
            result->success(currentUserValue(*context));
        } else if (call.method == QLatin1String("signInWithEmailAndPassword")
            || call.method == QLatin1String("createUserWithEmailAndPassword")) {
            // Both methods share this branch, and the name prefix chooses:
            // "createUserWithEmailAndPassword" starts with "create" and signs up, the other signs
            // in.
            answerWith(result,
                signInWith(context, call.method.startsWith(QLatin1String("create")),
                    args.value(QStringLiteral("email")).toString(),
                    args.value(QStringLiteral("password")).toString()));
        } else if (call.method == QLatin1String("getIdToken")) {
            answerWith(
                result, idTokenOf(context, args.value(QStringLiteral("forceRefresh")).toBool()));
        } else if (call.method == QLatin1String("updatePassword")) {
            answerWith(result,
                updatePasswordOf(context, args.value(QStringLiteral("password")).toString()));
        } else if (call.method == QLatin1String("reauthenticate")) {
            answerWith(result,
                reauthenticateOf(context, args.value(QStringLiteral("email")).toString(),
                    args.value(QStringLiteral("password")).toString()));
        } else if (call.method == QLatin1String("deleteCurrentUser")) {
            answerWith(result, deleteCurrentUserOf(context));
        } else if (call.method == QLatin1String("signOut")) {
            context->auth().signOut();
            result->success();
        } else {
            result->notImplemented();
        }
    });
    holder->methods.push_back(std::move(channel));

    // Sign-in state: the current user at once, then after every change.
    auto state = std::make_unique<EventChannel>(messenger, QLatin1String(kAuthStateChannel));
    // The raw pointer is taken before the unique_ptr moves into the holder; the channel object
    // itself stays in place, so the pointer remains good for the connection below.
    EventChannel* stateChannel = state.get();
    // With the holder as the receiver, the connection ends when the holder does.
    QObject::connect(&context->auth(), &AuthSession::userChanged, holder, [stateChannel, context] {
        // There is no sink while nobody listens; the change is then dropped, and a later listener
        // gets the current user on listening.
        if (const EventSinkPtr& sink = stateChannel->sink()) {
            sink->success(currentUserValue(*context));
        }
    });
    state->setStreamHandler(
        [context](const QCborValue&, EventSinkPtr sink) -> std::optional<ChannelError> {
            // Sent after the listen call is answered, so that it follows the answer.
            QMetaObject::invokeMethod(
                context,
                [context, sink] {
                    // The listener may have cancelled between the queuing and this call. The user
                    // is read here, not when listening began, so the event shows the state at
                    // sending time.
                    if (sink->active()) {
                        sink->success(currentUserValue(*context));
                    }
                },
                Qt::QueuedConnection);
            return std::nullopt;
        },
        [] {});
    holder->events.push_back(std::move(state));
}

} // namespace kivora::plugins::cloud
