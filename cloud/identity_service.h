#pragma once

#include "cloud_switches.h"
#include "http_types.h"
#include "token_signer.h"

#include <QJsonObject>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <optional>

namespace kivora::cloud {

struct VerifiedUser {
    QString uid;
    QString email;
    QJsonObject claims;
};

// E-mail and password accounts over the identity REST v1 protocol, secure-token refresh and the
// app check token exchange. Sign-in answers an unknown account and a wrong password alike
// (INVALID_LOGIN_CREDENTIALS); from the fifth failure in a row of one e-mail it waits 30, 60,
// 300, 900 and then 1800 s before another try (TOO_MANY_ATTEMPTS_TRY_LATER); a success or a
// password reset clears that. Clients cannot sign up in the phone sign-in domain: those
// accounts come from the server's verification step only.
class IdentityService {
public:
    static constexpr qint64 kIdTokenSeconds = 3600;

    IdentityService(SQLite::Database& db, const QByteArray& secret, const CloudSwitches& switches,
        QString projectId);

    // True when the request's first path segment belongs to one of these services.
    static bool handles(const HttpRequest& request);
    HttpResponse handle(const HttpRequest& request);

    // An unexpired ID token of an existing, enabled account, issued after its last password change.
    std::optional<VerifiedUser> verifyIdToken(const QByteArray& token) const;
    bool verifyAppCheckToken(const QByteArray& token) const;

    // Server-side account operations for server functions.
    std::optional<QString> uidForEmail(const QString& email) const;
    std::optional<QString> createAccount(
        const QString& email, const QString& password, QString* error);
    bool setPassword(const QString& uid, const QString& password);
    bool deleteAccount(const QString& uid);
    // Called with the uid once a password change or a deletion has ended its earlier session.
    std::function<void(const QString& uid)> onSessionEnded;

private:
    struct Account;
    HttpResponse signUp(const QJsonObject& body);
    HttpResponse signIn(const QJsonObject& body);
    HttpResponse lookup(const QJsonObject& body);
    HttpResponse update(const QJsonObject& body);
    HttpResponse remove(const QJsonObject& body);
    HttpResponse refresh(const HttpRequest& request);
    HttpResponse exchangeAppCheck(
        const QString& project, const QString& appId, const QJsonObject& body);

    std::optional<Account> accountByUid(const QString& uid) const;
    std::optional<Account> accountByEmail(const QString& email) const;
    QJsonObject sessionTokens(const Account& account);
    QByteArray issueIdToken(const Account& account) const;
    QByteArray issueRefreshToken(const QString& uid);
    qint64 nowMs() const { return switches_.nowNanos() / 1000000; }
    // Failed sign-ins per e-mail: from the fifth on, a wait before the next try.
    void ensureThrottleTable();
    qint64 lockedUntilMs(const QString& email) const;
    void recordFailure(const QString& email);
    void clearFailures(const QString& email);

    SQLite::Database& db_;
    TokenSigner signer_;
    const CloudSwitches& switches_;
    QString projectId_;
};

} // namespace kivora::cloud
