/*
 * Keeps one current user in step with the authentication plugin and passes changes on to
 * listeners. Sign-in, sign-out and deletion calls, as well as events from the state channel, end
 * in adopt(), which stores the user and emits userChanged only on a real change. An
 * AuthStateStream turns that signal into its own queue for next() and its own changed signal.
 * Method calls go through invokeAuth(), where channel failures become CloudException.
 */
#include "core/platform/cloud_auth.h"

#include "core/platform/cloud_exception.h"

#include <QCborMap>

namespace kivora {

namespace {

// An answer that is not a map, such as null, means nobody is signed in.
std::optional<CloudUser> userFrom(const QCborValue& value)
{
    if (!value.isMap()) {
        return std::nullopt;
    }
    return CloudUser::fromChannel(value.toMap());
}

// Takes its arguments by value, so the waiting coroutine owns them and touches no CloudAuth that
// may be destroyed meanwhile.
QCoro::Task<QCborValue> invokeAuth(MethodChannelClient channel, QString method, QCborMap args)
{
    std::exception_ptr failure;
    QCborValue result;
    try {
        result = co_await channel.invoke(method, args);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CloudException::rethrowFromChannel(failure);
    }
    co_return result;
}

QCborMap credentials(const QString& email, const QString& password)
{
    QCborMap args;
    args.insert(QStringLiteral("email"), email);
    args.insert(QStringLiteral("password"), password);
    return args;
}

} // namespace

CloudUser CloudUser::fromChannel(const QCborMap& value)
{
    CloudUser u;
    u.uid = value.value(QStringLiteral("uid")).toString();
    u.email = value.value(QStringLiteral("email")).toString();
    u.phoneNumber = value.value(QStringLiteral("phoneNumber")).toString();
    u.displayName = value.value(QStringLiteral("displayName")).toString();
    return u;
}

CloudAuth::CloudAuth(engine::AppMessenger* messenger, QObject* parent)
    : QObject(parent)
    , channel_(QStringLiteral("kivora/cloud_auth"), messenger)
    , messenger_(messenger)
{
}

CloudAuth::~CloudAuth() = default;

CloudAuth& CloudAuth::instance()
{
    // Never deleted, so its destructor does not run at exit.
    static CloudAuth* auth = new CloudAuth();
    return *auth;
}

void CloudAuth::adopt(const std::optional<CloudUser>& user)
{
    // A sign-in can report the same user by its reply and by an event; the second is dropped here.
    if (user == user_) {
        return;
    }
    // Stored first, so a slot that reads currentUser() sees the new value.
    user_ = user;
    emit userChanged(user_);
}

QCoro::Task<void> CloudAuth::start()
{
    if (state_) {
        co_return;
    }
    state_ = std::make_unique<EventStreamClient>(
        QStringLiteral("kivora/cloud_auth/state"), messenger_, this);
    // Connected before listen(), and listen() before asking for the current user, so that a change
    // in between is not missed.
    connect(state_.get(), &EventStreamClient::eventReceived, this,
        [this](const QCborValue& event) { adopt(userFrom(event)); });
    try {
        co_await state_->listen();
    } catch (...) {
        // Cleared so that a later start() can try again instead of returning at once.
        state_.reset();
        CloudException::rethrowFromChannel(std::current_exception());
    }
    const QCborValue current = co_await invokeAuth(channel_, QStringLiteral("currentUser"), {});
    adopt(userFrom(current));
}

QCoro::Task<CloudUser> CloudAuth::signInWithEmailAndPassword(QString email, QString password)
{
    // The client may be destroyed during the wait: afterwards only self is used, and the caller
    // still gets the user.
    QPointer<CloudAuth> self(this);
    const QCborValue result = co_await invokeAuth(
        channel_, QStringLiteral("signInWithEmailAndPassword"), credentials(email, password));
    const CloudUser user = CloudUser::fromChannel(result.toMap());
    if (self) {
        self->adopt(user);
    }
    co_return user;
}

QCoro::Task<CloudUser> CloudAuth::createUserWithEmailAndPassword(QString email, QString password)
{
    QPointer<CloudAuth> self(this);
    const QCborValue result = co_await invokeAuth(
        channel_, QStringLiteral("createUserWithEmailAndPassword"), credentials(email, password));
    const CloudUser user = CloudUser::fromChannel(result.toMap());
    if (self) {
        self->adopt(user);
    }
    co_return user;
}

QCoro::Task<void> CloudAuth::updatePassword(QString password)
{
    QCborMap args;
    args.insert(QStringLiteral("password"), password);
    co_await invokeAuth(channel_, QStringLiteral("updatePassword"), args);
}

QCoro::Task<void> CloudAuth::reauthenticate(QString email, QString password)
{
    co_await invokeAuth(channel_, QStringLiteral("reauthenticate"), credentials(email, password));
}

QCoro::Task<void> CloudAuth::signOut()
{
    QPointer<CloudAuth> self(this);
    co_await invokeAuth(channel_, QStringLiteral("signOut"), {});
    // Reached only when the plugin succeeded; a failure throws above and keeps the user.
    if (self) {
        self->adopt(std::nullopt);
    }
}

QCoro::Task<void> CloudAuth::deleteCurrentUser()
{
    QPointer<CloudAuth> self(this);
    co_await invokeAuth(channel_, QStringLiteral("deleteCurrentUser"), {});
    if (self) {
        self->adopt(std::nullopt);
    }
}

QCoro::Task<QString> CloudAuth::idToken(bool forceRefresh)
{
    QCborMap args;
    args.insert(QStringLiteral("forceRefresh"), forceRefresh);
    const QCborValue token = co_await invokeAuth(channel_, QStringLiteral("getIdToken"), args);
    co_return token.toString();
}

std::unique_ptr<AuthStateStream> CloudAuth::authStateChanges(QObject* parent)
{
    return std::make_unique<AuthStateStream>(*this, parent);
}

// A stream made while signed out, with user A signing in before the event loop runs, gives next()
// none and then A, but emits changed for A alone.
AuthStateStream::AuthStateStream(CloudAuth& auth, QObject* parent)
    : QObject(parent)
    , auth_(&auth)
    , state_(std::make_shared<State>())
{
    state_->push(auth.currentUser());
    connect(&auth, &CloudAuth::userChanged, this, [this](const std::optional<CloudUser>& user) {
        changedSinceStart_ = true;
        state_->push(user);
        emit changed(user);
    });
    connect(&auth, &QObject::destroyed, this, [this] { state_->finish(); });
    // The first signal goes out after the caller connected. A change that came meanwhile was
    // signalled already and is newer: the older state is not signalled after it.
    QMetaObject::invokeMethod(
        this,
        [this, first = auth.currentUser()] {
            if (!changedSinceStart_) {
                emit changed(first);
            }
        },
        Qt::QueuedConnection);
}

AuthStateStream::~AuthStateStream()
{
    state_->cancel();
}

void AuthStateStream::cancel()
{
    if (auth_) {
        disconnect(auth_, nullptr, this, nullptr);
    }
    // Also holds back the first signal if it is still queued.
    changedSinceStart_ = true;
    state_->cancel();
}

// Two levels of optional: an empty outer one is the end, a filled outer one with an empty inner
// one means signed out.
QCoro::Task<std::optional<std::optional<CloudUser>>> AuthStateStream::next()
{
    return State::next(state_);
}

} // namespace kivora
