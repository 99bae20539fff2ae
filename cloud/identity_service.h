#pragma once

#include "cloud_switches.h"
#include "http_types.h"
#include "sign_in_limits.h"
#include "token_signer.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <memory>
#include <optional>

namespace kivora::cloud {

struct VerifiedUser {
    QString uid;
    QString email;
    QJsonObject claims;
};

// E-mail and password accounts over the identity REST v1 protocol, secure-token refresh and the
// app check token exchange. Sign-in answers an unknown account and a wrong password alike
// (INVALID_LOGIN_CREDENTIALS), in the same time. Failures in a row are counted per account and
// client address: from the limit's count on (5) that address waits 30, 60, 300, 900 and then
// 1800 s before its next try for the account (TOO_MANY_ATTEMPTS_TRY_LATER, with Retry-After),
// so a stranger elsewhere cannot lock the owner's device out; the addresses that have not
// signed in to the account within 30 days wait alike from a much higher count over them all,
// and an address that has keeps only its own count. Each address also has a budget of wrong
// passwords over all accounts, and one of sign-ups. A success or a password reset clears the
// counts. Clients cannot sign up in the phone sign-in domain: those accounts come from the
// server's verification step only, and the refusal is the same whether the account exists.
//
// Passwords are hashed and checked on worker threads; those replies come later (deferred),
// so requests that need no hash never wait behind one.
class IdentityService {
public:
    static constexpr qint64 kIdTokenSeconds = 3600;

    IdentityService(SQLite::Database& db, const QByteArray& secret, const CloudSwitches& switches,
        QString projectId, SignInLimits limits = {});
    ~IdentityService();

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
    // The same with a password already hashed (hashPassword, off the server thread).
    std::optional<QString> createAccountWithHash(
        const QString& email, const QString& passwordHash, QString* error);
    bool setPasswordHash(const QString& uid, const QString& passwordHash);
    // A slow salted hash; none when the library fails. Safe on any thread.
    static std::optional<QString> hashPassword(const QString& password);
    // Runs `work` on a hashing worker and answers with `done(result)` on the server thread.
    HttpResponse offThread(
        std::function<QVariant()> work, std::function<HttpResponse(const QVariant&)> done);
    // Called with the uid once a password change or a deletion has ended its earlier session.
    std::function<void(const QString& uid)> onSessionEnded;
    std::optional<qint64> passwordGeneration(const QString& uid) const;

private:
    struct Account;
    HttpResponse signUp(const QJsonObject& body, const QString& client);
    HttpResponse signIn(const QJsonObject& body, const QString& client);
    HttpResponse lookup(const QJsonObject& body);
    HttpResponse update(const QJsonObject& body);
    HttpResponse finishUpdate(const QJsonObject& body, const QString& uid);
    HttpResponse remove(const QJsonObject& body);
    HttpResponse refresh(const HttpRequest& request);
    HttpResponse exchangeAppCheck(
        const QString& project, const QString& appId, const QJsonObject& body);

    std::optional<Account> accountByUid(const QString& uid) const;
    QString insertAccount(const QString& email, const QString& passwordHash);
    std::optional<Account> accountByEmail(const QString& email) const;
    QJsonObject sessionTokens(const Account& account);
    QByteArray issueIdToken(const Account& account) const;
    QByteArray issueRefreshToken(const QString& uid);
    qint64 nowMs() const { return switches_.nowNanos() / 1000000; }
    // Failed sign-ins in a row per e-mail, for one client address or (empty) for all.
    struct Failures {
        qint64 count = 0;
        qint64 lockedUntilMs = 0;
    };
    void ensureThrottleTables();
    Failures failuresOf(const QString& email, const QString& client) const;
    // `countsForAccount`: from an address the account has not signed in from lately.
    void recordFailure(const QString& email, const QString& client, bool countsForAccount);
    bool isKnownClient(const QString& email, const QString& client) const;
    void rememberClient(const QString& email, const QString& client);
    void clearFailures(const QString& email, const QString& client);
    // A client's budget in the window: the milliseconds to wait once it is spent. Kept in
    // memory: a restart gives every address a fresh window.
    std::optional<qint64> take(const QString& key, int limit);
    void giveBack(const QString& key);

    SQLite::Database& db_;
    mutable std::unique_ptr<SQLite::Statement> byUid_;
    TokenSigner signer_;
    const CloudSwitches& switches_;
    QString projectId_;
    SignInLimits limits_;
    // Sign-ins being checked, per "email\nclient" and per "email\n": they count before
    // they end, so a burst of parallel tries cannot pass a limit.
    QHash<QString, int> pending_;
    struct Window {
        qint64 startMs = 0;
        qint64 count = 0;
    };
    QHash<QString, Window> rates_;
    QThreadPool pool_;
    std::unique_ptr<QObject> anchor_; // on the server thread: where finished hashes land
};

} // namespace kivora::cloud
