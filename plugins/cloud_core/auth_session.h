#pragma once

#include "kivora/channel_codec.h"
#include "session_store.h"

#include <QCborMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace kivora::plugins::cloud {

class CloudContext;

// A failed service call, in the clients' form.
class CloudError : public std::runtime_error {
public:
    explicit CloudError(ChannelError error)
        : std::runtime_error(error.code.toStdString())
        , error_(std::move(error))
    {
    }
    const ChannelError& error() const { return error_; }

private:
    ChannelError error_;
};

struct CloudUser {
    QString uid;
    QString email;
    QString phoneNumber;
    QString displayName;

    QCborMap toCbor() const;
};

// The signed-in user and their tokens, over the identity protocol and the secure-token
// refresh. Tokens live in memory only and are never logged.
class AuthSession : public QObject {
    Q_OBJECT
public:
    explicit AuthSession(CloudContext& context, QObject* parent = nullptr);

    const std::optional<CloudUser>& currentUser() const { return user_; }

    // Each throws CloudError with an authentication code ("user-not-found", "wrong-password",
    // "email-already-in-use", "network-request-failed", ...).
    QCoro::Task<CloudUser> signIn(QString email, QString password);
    QCoro::Task<CloudUser> signUp(QString email, QString password);
    QCoro::Task<void> updatePassword(QString password);
    // Proves the signed-in user's password again by a password sign-in and takes up its
    // tokens; "user-mismatch" when the credentials name another account, "no-current-user"
    // when nobody is signed in.
    QCoro::Task<void> reauthenticate(QString email, QString password);
    // Deletes the signed-in account on the service, then ends the session; "no-current-user"
    // when nobody is signed in.
    QCoro::Task<void> deleteCurrentUser();
    void signOut();
    // The cached ID token while it has more than five minutes left, else a refreshed one.
    // Throws CloudError "no-current-user" when nobody is signed in, and "unavailable" when the
    // token service cannot be reached. Calls that need a refresh while one is on its way wait
    // for that one.
    QCoro::Task<QString> idToken(bool forceRefresh);

    // Keeps the session in the secret store under `key` from now on.
    void useSessionStore(const QString& key);
    // Takes up the session saved by an earlier run, if any. The user is current at once; a
    // fresh ID token is fetched when first needed.
    QCoro::Task<void> restore();

    // For tests: the clock of token expiry, in epoch seconds.
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

signals:
    void userChanged();
    void refreshFinished();

private:
    // A refresh of the ID token, or a password change, on its way.
    struct RefreshRound {
        bool passwordChange = false;
        bool done = false;
        std::optional<CloudError> error;
    };
    QCoro::Task<void> refresh();
    QCoro::Task<void> waitFor(std::shared_ptr<RefreshRound> round);
    void finish(const std::shared_ptr<RefreshRound>& round);
    QCoro::Task<CloudUser> startSession(QString method, QCborMap body);
    void adopt(const QJsonObject& reply, const QString& idTokenKey, const QString& refreshKey,
        const QString& expiresKey);
    QCoro::Task<void> lookup();
    QUrl identityUrl(const QString& method) const;
    void saveSession() const;
    qint64 now() const;

    CloudContext& context_;
    std::optional<CloudUser> user_;
    QString idToken_;
    QString refreshToken_;
    qint64 expiresAt_ = 0;
    quint64 generation_ = 0; // bumped by sign-in and sign-out, so a late reply is not adopted
    std::shared_ptr<RefreshRound> refreshing_; // the refresh on its way, shared by every caller
    std::function<qint64()> clock_;
    std::unique_ptr<SessionStore> store_;
};

// Turns an identity service error ("EMAIL_NOT_FOUND", "INVALID_PASSWORD : ...") into the
// client's code.
QString authCodeForIdentityError(const QString& serviceMessage);

} // namespace kivora::plugins::cloud
