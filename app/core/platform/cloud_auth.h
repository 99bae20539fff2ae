#pragma once

#include "core/platform/cloud_user.h"
#include "core/platform/event_stream_client.h"
#include "core/platform/method_channel_client.h"
#include "core/utils/async_stream.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kivora {

class AuthStateStream;

// The authentication client of the default app. Calls throw CloudException with the service's
// code ("user-not-found", "wrong-password", "network-request-failed", ...). Passwords and
// tokens pass through to the plugin and are never kept or logged here.
class CloudAuth : public QObject {
    Q_OBJECT
public:
    explicit CloudAuth(engine::AppMessenger* messenger = nullptr, QObject* parent = nullptr);
    ~CloudAuth() override;

    static CloudAuth& instance();

    // Follows the plugin's sign-in state from now on; the current user is known once this
    // completes.
    QCoro::Task<void> start();

    // The user signed in at this moment, or none.
    const std::optional<CloudUser>& currentUser() const { return user_; }

    QCoro::Task<CloudUser> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<CloudUser> createUserWithEmailAndPassword(QString email, QString password);
    QCoro::Task<void> updatePassword(QString password);
    // Proves the signed-in user's password again (the service counts wrong ones); throws
    // "user-mismatch" when the credentials belong to another account.
    QCoro::Task<void> reauthenticate(QString email, QString password);
    QCoro::Task<void> signOut();
    // Deletes the signed-in account, which also signs it out.
    QCoro::Task<void> deleteCurrentUser();
    // The current user's ID token: the cached one, or a fresh one when it is about to expire
    // or `forceRefresh` asks for it.
    QCoro::Task<QString> idToken(bool forceRefresh = false);

    // Sign-in state changes, starting with the current state at once.
    std::unique_ptr<AuthStateStream> authStateChanges(QObject* parent = nullptr);

signals:
    void userChanged(const std::optional<kivora::CloudUser>& user);

private:
    void adopt(const std::optional<CloudUser>& user);
    QCoro::Task<void> follow();

    MethodChannelClient channel_;
    engine::AppMessenger* messenger_;
    std::unique_ptr<EventStreamClient> state_;
    std::optional<CloudUser> user_;
};

// One listener's view of the sign-in state: the state when it was made, then every change. A
// stream of the shape in async_stream.h whose values are the user signed in, or none; it ends
// when cancelled, destroyed, or when the authentication client goes.
class AuthStateStream : public QObject {
    Q_OBJECT
public:
    using value_type = std::optional<CloudUser>;

    AuthStateStream(CloudAuth& auth, QObject* parent);
    ~AuthStateStream() override;

    // The next state; waits for a change when all were read; std::nullopt once ended.
    QCoro::Task<std::optional<std::optional<CloudUser>>> next();
    void cancel();
    bool isActive() const { return !state_->isEnded(); }

signals:
    // The state when the stream was made (from the event loop, after the caller connected),
    // unless a change came first; then every change.
    void changed(const std::optional<kivora::CloudUser>& user);

private:
    using State = AsyncStreamState<std::optional<CloudUser>>;
    QPointer<CloudAuth> auth_;
    std::shared_ptr<State> state_;
    bool changedSinceStart_ = false;
};

} // namespace kivora
