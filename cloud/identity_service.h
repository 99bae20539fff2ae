#pragma once

#include "cloud_switches.h"
#include "http_types.h"
#include "token_signer.h"

#include <QJsonObject>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <optional>

namespace kivora::cloud {

struct VerifiedUser {
    QString uid;
    QString email;
    QJsonObject claims;
};

// E-mail and password accounts over the identity REST v1 protocol, secure-token refresh and the
// app check token exchange.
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

    SQLite::Database& db_;
    TokenSigner signer_;
    const CloudSwitches& switches_;
    QString projectId_;
};

} // namespace kivora::cloud
