/*
 * Answers account calls of the Identity Toolkit, Secure Token and App Check REST services from a
 * SQLite database: handle() routes a POST by its path segments, and the account methods trade
 * passwords or tokens for signed ID tokens and stored refresh tokens. Request handlers hash
 * passwords on a thread pool through offThread(), whose second half comes back to the anchor's
 * thread, where the database, pending_ and rates_ are used. Time passes between the halves, so the
 * second half reads the database again before it acts. Sign-in is held back by failure rows in the
 * database and by windows and in-flight counts in memory.
 */
#include "identity_service.h"

#include "phone/phone_number_utils.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sodium.h>

namespace kivora::cloud {

namespace {

// Counted in UTF-16 units, as QString::size() gives them, so an emoji outside the basic plane
// counts as two. The number is also written out in the WEAK_PASSWORD messages, which must change
// with it.
constexpr int kMinPasswordLength = 6;
// The service's host arrives as the first path segment, as in
// /identitytoolkit.googleapis.com/v1/accounts:signUp, so these are compared with segments[0] and
// not with a Host header.
const QString kIdentityHost = QStringLiteral("identitytoolkit.googleapis.com");
const QString kTokenHost = QStringLiteral("securetoken.googleapis.com");
const QString kAppCheckHost = QStringLiteral("firebaseappcheck.googleapis.com");

// The identity protocol's error body: the reason is the message, as clients match on it.
HttpResponse identityError(const QString& message, int status = 400)
{
    // The message goes out at the top and in the errors list, and the status both here and as the
    // HTTP status, so a client reads the same answer from either place.
    const QJsonObject error { { QStringLiteral("code"), status },
        { QStringLiteral("message"), message },
        { QStringLiteral("errors"),
            QJsonArray { QJsonObject { { QStringLiteral("message"), message },
                { QStringLiteral("domain"), QStringLiteral("global") },
                { QStringLiteral("reason"), QStringLiteral("invalid") } } } } };
    return HttpResponse::json(QJsonObject { { QStringLiteral("error"), error } }, status);
}

// Draws from 62 letters and digits with libsodium's generator, so the result needs no escaping in
// a path or in JSON. The 28 characters insertAccount() asks for carry about 166 bits, so a clash
// between two ids is not a practical case.
QString randomId(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < length; ++i) {
        // The array ends in a zero byte that sizeof counts. Less one, the bound is 62 and the
        // index runs from 0 to 61.
        id += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    }
    return id;
}

} // namespace

// The result is a text that carries its own random salt and cost settings: the same password gives
// a different text each time, and checkPassword() needs nothing else stored. It blocks for the
// whole hash, so request handlers call it inside offThread(), while createAccount() and
// setPassword() run it on their caller's thread.
std::optional<QString> IdentityService::hashPassword(const QString& password)
{
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Fails mainly when the memory the hash needs cannot be had. Callers must test for that before
    // they write, or an account would be stored with no password hash.
    if (crypto_pwhash_str_alg(out, pw.constData(), quint64(pw.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
            crypto_pwhash_ALG_ARGON2ID13)
        != 0) {
        return std::nullopt;
    }
    return QString::fromLatin1(out);
}

namespace {

// Salt and costs are read from the stored text, so hashes made with other settings still verify. A
// text libsodium cannot parse, the empty one included, counts as a wrong password.
bool checkPassword(const QString& hash, const QString& password)
{
    const QByteArray pw = password.toUtf8();
    const QByteArray h = hash.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

// What an unknown account is checked against, so that its answer takes as long as a wrong
// password's. Made once, on a worker.
const QString& dummyHash()
{
    // A local static is initialised once even if several pool threads arrive together; the others
    // wait for it. The constructor queues this first, so a sign-in for an unknown account normally
    // does not pay for making the hash on top of checking it.
    static const QString hash = [] {
        QByteArray raw(24, Qt::Uninitialized);
        randombytes_buf(raw.data(), size_t(raw.size()));
        return IdentityService::hashPassword(QString::fromLatin1(raw.toBase64()))
            .value_or(QString());
    }();
    return hash;
}

// Unsalted, because the result is the lookup key in refresh_tokens and must come out the same each
// time. The tokens are 32 random bytes, so unlike passwords they need no slow hash.
QByteArray tokenHash(const QByteArray& token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

// Waits after the `limit`th failed sign-in in a row, then after each later one.
qint64 lockoutSecondsAfter(qint64 failures, int limit)
{
    // With a limit of 5, failures 1 to 4 give no wait, the 5th gives 30 s, the 6th 60 s, the 7th
    // 300 s, the 8th 900 s, and the 9th and all later ones 1800 s. The index is capped at 4, so a
    // long run of failures stays inside the array.
    static constexpr qint64 steps[] = { 30, 60, 300, 900, 1800 };
    if (failures < limit)
        return 0;
    return steps[std::min<qint64>(failures - limit, 4)];
}

// The HTTP status stays at identityError()'s default of 400. The message carries the reason and
// the header the time to wait.
HttpResponse tooManyAttempts(qint64 waitMs)
{
    HttpResponse r = identityError(QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
    // Whole seconds, rounded up so that a client that obeys does not come back too early: 1 ms
    // gives 1 and 1001 ms gives 2.
    r.headers.append(
        { "Retry-After", QByteArray::number(std::max<qint64>(1, (waitMs + 999) / 1000)) });
    return r;
}

// The key of an entry in pending_; an empty client makes it the account-wide one. A checked
// address holds no white space, so the newline cannot occur in it and two different pairs cannot
// share a key.
QString pendingKey(const QString& email, const QString& client)
{
    return email + QLatin1Char('\n') + client;
}

// Accounts of the phone-and-PIN identity are made only by the server's verification step.
bool isSignInDomain(const QString& email)
{
    // Expects an address already in lower case, as signUp() passes it. The @ belongs to the
    // suffix, so a longer domain that merely ends in the same letters does not match.
    return email.endsWith(QLatin1Char('@') + PhoneNumberUtils::authEmailDomain().toLower());
}

bool isValidEmail(const QString& email)
{
    // Only the shape is tested: one @ with something on each side and no white space. So a@b
    // passes and a@b@c does not. Callers trim the address first.
    static const QRegularExpression re(QStringLiteral(R"(^[^@\s]+@[^@\s]+$)"));
    return re.match(email).hasMatch();
}

} // namespace

// One row of accounts. accountByUid() fills it by position, so the order of the fields must match
// the columns of its SELECT. Names ending in Ms are milliseconds; validSinceS is whole seconds,
// the unit of the iat claim it is compared with.
struct IdentityService::Account {
    QString uid;
    QString email;
    QString passwordHash;
    QString displayName;
    qint64 createdMs = 0;
    qint64 lastLoginMs = 0;
    qint64 passwordUpdatedMs = 0;
    qint64 validSinceS = 0;
    bool disabled = false;
    qint64 generation = 0; // raised by a password change; tokens of older generations are void
};

// The database is used by reference and must outlive the service. The anchor belongs to the thread
// that runs this constructor, so that thread needs an event loop for the second halves of
// offThread() to run.
IdentityService::IdentityService(SQLite::Database& db, const QByteArray& secret,
    const CloudSwitches& switches, QString projectId, SignInLimits limits)
    : db_(db)
    , signer_(secret)
    , switches_(switches)
    , projectId_(std::move(projectId))
    , limits_(limits)
    , anchor_(std::make_unique<QObject>())
{
    ensureThrottleTables();
    // At least one thread, or hashing requests would wait without end. The count also bounds how
    // many Argon2 hashes hold their memory at the same time.
    pool_.setMaxThreadCount(std::max(1, limits_.hashThreads));
    pool_.start([] { dummyHash(); });
}

IdentityService::~IdentityService()
{
    // Hashes still running finish first; their answers, posted to the anchor, go with it.
    pool_.waitForDone();
    // Only after the wait: a worker still running would otherwise post its answer to a deleted
    // object.
    anchor_.reset();
}

// `work` runs on a pool thread and must keep away from the database and the members; `done` builds
// the reply on the anchor's thread and may use both. Nothing starts here: the hash is queued when
// the caller of handle() invokes `deferred`. Everything the two functions need from the request
// must be captured by value, since the handler has returned by then.
HttpResponse IdentityService::offThread(
    std::function<QVariant()> work, std::function<HttpResponse(const QVariant&)> done)
{
    HttpResponse r;
    QObject* anchor = anchor_.get();
    QThreadPool* pool = &pool_;
    r.deferred = [anchor, pool, work, done](std::function<void(const HttpResponse&)> send) {
        pool->start([anchor, work, done, send] {
            const QVariant result = work();
            // The queued call is what moves control back to the anchor's thread. Qt drops a call
            // still queued when the anchor is deleted, so `done` cannot run on a service that is
            // gone.
            QMetaObject::invokeMethod(
                anchor, [done, send, result] { send(done(result)); }, Qt::QueuedConnection);
        });
    };
    return r;
}

// Looks at the first segment alone, so every path under the three hosts goes to handle(), which
// answers 404 for those it does not know.
bool IdentityService::handles(const HttpRequest& request)
{
    if (request.segments.isEmpty()) {
        return false;
    }
    const QString& host = request.segments.front();
    return host == kIdentityHost || host == kTokenHost || host == kAppCheckHost;
}

HttpResponse IdentityService::handle(const HttpRequest& request)
{
    if (request.method != "POST") {
        return HttpResponse::notFound();
    }
    const QStringList& s = request.segments;
    // Tested before the body is parsed as JSON, since a refresh may come form-encoded and would
    // otherwise be refused as INVALID_JSON.
    if (s.size() == 3 && s[0] == kTokenHost && s[1] == QLatin1String("v1")
        && s[2] == QLatin1String("token")) {
        return refresh(request);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject()) {
        return identityError(QStringLiteral("INVALID_JSON"));
    }
    const QJsonObject body = doc.object();
    // Matches v1/projects/{project}/apps/{app}:exchangeDebugToken, six segments with the host. The
    // method is joined to the app id by a colon, so the suffix is cut off: app1:exchangeDebugToken
    // passes on app1.
    if (s.size() == 6 && s[0] == kAppCheckHost && s[1] == QLatin1String("v1")
        && s[2] == QLatin1String("projects") && s[4] == QLatin1String("apps")
        && s[5].endsWith(QLatin1String(":exchangeDebugToken"))) {
        return exchangeAppCheck(s[3], s[5].chopped(int(qstrlen(":exchangeDebugToken"))), body);
    }
    if (s.size() != 3 || s[0] != kIdentityHost || s[1] != QLatin1String("v1")) {
        return HttpResponse::notFound();
    }
    const QString& method = s[2];
    // Limits are kept per client address; one that is not known still counts as one.
    const QString client = request.peer.isEmpty() ? QStringLiteral("unknown") : request.peer;
    if (method == QLatin1String("accounts:signUp"))
        return signUp(body, client);
    if (method == QLatin1String("accounts:signInWithPassword"))
        return signIn(body, client);
    if (method == QLatin1String("accounts:lookup"))
        return lookup(body);
    if (method == QLatin1String("accounts:update"))
        return update(body);
    if (method == QLatin1String("accounts:delete"))
        return remove(body);
    return HttpResponse::notFound();
}

// All calls share the one statement in byUid_, so this may run only on the thread that uses the
// database, and one call must end before the next begins. Callers get a copy of the row and must
// call again to see later changes.
std::optional<IdentityService::Account> IdentityService::accountByUid(const QString& uid) const
{
    // Every authorised request looks its caller up: prepared once, not per request.
    if (!byUid_) {
        byUid_ = std::make_unique<SQLite::Statement>(db_,
            "SELECT uid, email, password_hash, display_name, created_ms, last_login_ms, "
            "password_updated_ms, valid_since_s, disabled, session_generation FROM accounts "
            "WHERE uid = ?");
    }
    SQLite::Statement& st = *byUid_;
    st.clearBindings();
    st.bind(1, uid.toStdString());
    // Reset before returning: a statement left on its row would hold a read open.
    struct Done {
        SQLite::Statement& st;
        ~Done() { st.tryReset(); }
    } done { st };
    if (!st.executeStep()) {
        return std::nullopt;
    }
    // Built before `done` resets the statement, so the columns can still be read here.
    return Account { QString::fromStdString(st.getColumn(0).getString()),
        QString::fromStdString(st.getColumn(1).getString()),
        QString::fromStdString(st.getColumn(2).getString()),
        QString::fromStdString(st.getColumn(3).getString()), st.getColumn(4).getInt64(),
        st.getColumn(5).getInt64(), st.getColumn(6).getInt64(), st.getColumn(7).getInt64(),
        st.getColumn(8).getInt() != 0, st.getColumn(9).getInt64() };
}

// Goes through the uid, so accountByUid() stays the only place that turns columns into an Account.
std::optional<IdentityService::Account> IdentityService::accountByEmail(const QString& email) const
{
    const auto uid = uidForEmail(email);
    return uid ? accountByUid(*uid) : std::nullopt;
}

// Trims and lowers its argument, the form in which insertAccount()'s callers store addresses. A
// row written in any other form would not be found.
std::optional<QString> IdentityService::uidForEmail(const QString& email) const
{
    SQLite::Statement st(db_, "SELECT uid FROM accounts WHERE email = ?");
    st.bind(1, email.trimmed().toLower().toStdString());
    if (!st.executeStep()) {
        return std::nullopt;
    }
    return QString::fromStdString(st.getColumn(0).getString());
}

// Writes the claims verifyIdToken() tests later: iss and aud name the project, exp sets the end,
// iat is held against valid_since_s and session against the account's generation. The account must
// be freshly read, since a token with an old generation is refused from the start.
QByteArray IdentityService::issueIdToken(const Account& account) const
{
    const qint64 now = nowMs() / 1000;
    QJsonObject claims { { QStringLiteral("iss"),
                             QStringLiteral("https://securetoken.google.com/") + projectId_ },
        { QStringLiteral("aud"), projectId_ }, { QStringLiteral("auth_time"), now },
        { QStringLiteral("user_id"), account.uid }, { QStringLiteral("sub"), account.uid },
        { QStringLiteral("iat"), now }, { QStringLiteral("exp"), now + kIdTokenSeconds },
        { QStringLiteral("email"), account.email }, { QStringLiteral("email_verified"), false },
        { QStringLiteral("session"), double(account.generation) },
        { QStringLiteral("firebase"),
            QJsonObject {
                { QStringLiteral("identities"),
                    QJsonObject { { QStringLiteral("email"), QJsonArray { account.email } } } },
                { QStringLiteral("sign_in_provider"), QStringLiteral("password") } } } };
    if (!account.displayName.isEmpty()) {
        claims.insert(QStringLiteral("name"), account.displayName);
    }
    return signer_.sign(claims);
}

// Each call adds a row, so an account can have several sessions side by side. The clear token
// exists only in the return value and cannot be read back later.
QByteArray IdentityService::issueRefreshToken(const QString& uid)
{
    QByteArray raw(32, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    // In the URL alphabet without padding the 32 bytes become 43 characters, which need no
    // escaping in the form body refresh() accepts.
    const QByteArray token
        = raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Only a hash is kept, so a copy of the file gives no usable session.
    SQLite::Statement st(
        db_, "INSERT INTO refresh_tokens(token_hash, uid, created_ms) VALUES(?, ?, ?)");
    const QByteArray hash = tokenHash(token);
    // Bound as a blob with its length, since a digest may contain zero bytes. refresh() must bind
    // it the same way, because SQLite never finds a text equal to a blob.
    st.bind(1, hash.constData(), int(hash.size()));
    st.bind(2, uid.toStdString());
    st.bind(3, static_cast<int64_t>(nowMs()));
    st.exec();
    return token;
}

// This writes to the database through issueRefreshToken(), so signUp() and signIn() call it inside
// their transaction: if they fail, no stray session stays behind.
QJsonObject IdentityService::sessionTokens(const Account& account)
{
    return QJsonObject { { QStringLiteral("localId"), account.uid },
        { QStringLiteral("email"), account.email },
        { QStringLiteral("displayName"), account.displayName },
        { QStringLiteral("idToken"), QString::fromLatin1(issueIdToken(account)) },
        { QStringLiteral("refreshToken"), QString::fromLatin1(issueRefreshToken(account.uid)) },
        { QStringLiteral("expiresIn"), QString::number(kIdTokenSeconds) } };
}

// A good signature is not enough, as App Check tokens come from the same signer; aud and iss tell
// the two kinds apart. After the expiry test the account row decides, so disabling, deleting or
// changing the password of an account takes effect on tokens already given out.
std::optional<VerifiedUser> IdentityService::verifyIdToken(const QByteArray& token) const
{
    const auto claims = signer_.verify(token);
    if (!claims || claims->value(QStringLiteral("aud")).toString() != projectId_
        || claims->value(QStringLiteral("iss")).toString()
            != QStringLiteral("https://securetoken.google.com/") + projectId_) {
        return std::nullopt;
    }
    const qint64 now = nowMs() / 1000;
    // A missing exp reads as 0 and so counts as expired.
    const qint64 exp = qint64(claims->value(QStringLiteral("exp")).toDouble());
    const qint64 iat = qint64(claims->value(QStringLiteral("iat")).toDouble());
    if (now >= exp) {
        return std::nullopt;
    }
    const auto account = accountByUid(claims->value(QStringLiteral("sub")).toString());
    // iat has whole seconds, so a token made in the same second as a password change passes the
    // first time test: 1000 is not less than 1000. The generation closes that gap, since the
    // change raised it, say from 3 to 4. A token without the session claim reads as -1, so it
    // cannot pass for generation 0.
    if (!account || account->disabled || iat < account->validSinceS
        || qint64(claims->value(QStringLiteral("session")).toDouble(-1)) != account->generation) {
        return std::nullopt;
    }
    return VerifiedUser { account->uid, account->email, *claims };
}

// Tells these tokens from ID tokens by the issuer. Only its start is compared, as
// exchangeAppCheck() appends the project from the request path. No account is read: the token
// speaks for an app, not a user.
bool IdentityService::verifyAppCheckToken(const QByteArray& token) const
{
    const auto claims = signer_.verify(token);
    return claims
        && claims->value(QStringLiteral("iss"))
               .toString()
               .startsWith(QStringLiteral("https://") + kAppCheckHost)
        && nowMs() / 1000 < qint64(claims->value(QStringLiteral("exp")).toDouble());
}

namespace {

// Why an account cannot be made with these, or empty.
QString accountProblem(const QString& email, const QString& password)
{
    // The first failing test wins, so a request with neither value gets MISSING_EMAIL. Whether the
    // address is taken is left to the callers, who ask the database.
    if (email.isEmpty())
        return QStringLiteral("MISSING_EMAIL");
    if (!isValidEmail(email))
        return QStringLiteral("INVALID_EMAIL");
    if (password.isEmpty())
        return QStringLiteral("MISSING_PASSWORD");
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters");
    return {};
}

} // namespace

// Hashes and inserts in one call on the caller's thread, where signUp() leaves the hash to the
// pool. On failure it returns nullopt and puts the protocol's reason in `error`, which may be
// null.
std::optional<QString> IdentityService::createAccount(
    const QString& emailIn, const QString& password, QString* error)
{
    const QString email = emailIn.trimmed().toLower();
    QString problem = accountProblem(email, password);
    if (problem.isEmpty() && uidForEmail(email))
        problem = QStringLiteral("EMAIL_EXISTS");
    // Skipped once a problem is known, so a bad or taken address costs no Argon2 run. Only a hash
    // that was tried and failed becomes INTERNAL_ERROR.
    const auto hash = problem.isEmpty() ? hashPassword(password) : std::nullopt;
    if (problem.isEmpty() && !hash)
        problem = QStringLiteral("INTERNAL_ERROR");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return insertAccount(email, *hash);
}

std::optional<QString> IdentityService::createAccountWithHash(
    const QString& emailIn, const QString& hash, QString* error)
{
    const QString email = emailIn.trimmed().toLower();
    // The clear password is not known here, so a fixed text of six letters passes the password
    // tests and only the address is really examined. A higher minimum length would make every call
    // fail as WEAK_PASSWORD unless this text grows too.
    QString problem = accountProblem(email, QStringLiteral("hashed"));
    if (problem.isEmpty() && uidForEmail(email))
        problem = QStringLiteral("EMAIL_EXISTS");
    if (problem.isEmpty() && hash.isEmpty())
        problem = QStringLiteral("INTERNAL_ERROR");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return insertAccount(email, hash);
}

// Makes no checks of its own: callers pass a trimmed, lowered and free address and a hash that is
// not empty. It opens no transaction either, so signUp() can join it with the first session.
QString IdentityService::insertAccount(const QString& email, const QString& hash)
{
    const QString uid = randomId(28);
    // One instant serves all four times. The division rounds down, so an account made at 5999 ms
    // is valid from second 5, and a token signed right after it has an iat of 5 or more and is
    // accepted.
    const qint64 now = nowMs();
    SQLite::Statement st(db_,
        "INSERT INTO accounts(uid, email, password_hash, created_ms, last_login_ms, "
        "password_updated_ms, valid_since_s) VALUES(?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, uid.toStdString());
    st.bind(2, email.toStdString());
    st.bind(3, hash.toStdString());
    st.bind(4, static_cast<int64_t>(now));
    st.bind(5, static_cast<int64_t>(now));
    st.bind(6, static_cast<int64_t>(now));
    st.bind(7, static_cast<int64_t>(now / 1000));
    st.exec();
    return uid;
}

// Returns false for a short password, a failed hash or an unknown uid. The hash is made before
// setPasswordHash() opens its transaction, so the database is not held for that long.
bool IdentityService::setPassword(const QString& uid, const QString& password)
{
    if (password.size() < kMinPasswordLength)
        return false;
    const auto hash = hashPassword(password);
    return hash && setPasswordHash(uid, *hash);
}

bool IdentityService::setPasswordHash(const QString& uid, const QString& hash)
{
    if (hash.isEmpty())
        return false;
    const qint64 now = nowMs();
    // Password, sessions and lockouts change together. If a step throws, the rollback leaves the
    // old password with its sessions still working.
    SQLite::Transaction tx(db_);
    // A new password ends every earlier session: older ID tokens and refresh tokens stop working.
    SQLite::Statement st(db_,
        "UPDATE accounts SET password_hash = ?, password_updated_ms = ?, "
        "valid_since_s = ?, session_generation = session_generation + 1 WHERE uid = ?");
    st.bind(1, hash.toStdString());
    st.bind(2, static_cast<int64_t>(now));
    st.bind(3, static_cast<int64_t>(now / 1000));
    st.bind(4, uid.toStdString());
    // No row changed means there is no such uid. Returning without a commit rolls the transaction
    // back.
    if (st.exec() == 0) {
        return false;
    }
    SQLite::Statement revoke(db_, "DELETE FROM refresh_tokens WHERE uid = ?");
    revoke.bind(1, uid.toStdString());
    revoke.exec();
    // A reset ends a lockout: the new password may be used at once.
    for (const char* sql :
        { "DELETE FROM sign_in_failures WHERE email = (SELECT email FROM accounts WHERE uid = ?)",
            "DELETE FROM sign_in_client_failures WHERE email = "
            "(SELECT email FROM accounts WHERE uid = ?)" }) {
        SQLite::Statement clear(db_, sql);
        clear.bind(1, uid.toStdString());
        clear.exec();
    }
    tx.commit();
    // Called after the commit, so a listener that reads the database finds the new state and is
    // not told of a change that was rolled back.
    if (onSessionEnded)
        onSessionEnded(uid);
    return true;
}

// Lockouts and known clients are kept in the database and outlast a restart, while rate windows
// and in-flight counts start empty. Rows go by address and not by uid, so tries on an address
// without an account are counted as well.
void IdentityService::ensureThrottleTables()
{
    db_.exec(R"(
CREATE TABLE IF NOT EXISTS sign_in_failures(email TEXT PRIMARY KEY, failures INTEGER NOT NULL,
    locked_until_ms INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sign_in_client_failures(email TEXT NOT NULL, client TEXT NOT NULL,
    failures INTEGER NOT NULL, locked_until_ms INTEGER NOT NULL,
    PRIMARY KEY(email, client)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sign_in_known_clients(email TEXT NOT NULL, client TEXT NOT NULL,
    signed_in_ms INTEGER NOT NULL, PRIMARY KEY(email, client)) WITHOUT ROWID;
)");
}

// The account-wide row when `client` is empty, else the one of that address.
IdentityService::Failures IdentityService::failuresOf(
    const QString& email, const QString& client) const
{
    SQLite::Statement st(db_,
        client.isEmpty() ? "SELECT failures, locked_until_ms FROM sign_in_failures WHERE email = ?"
                         : "SELECT failures, locked_until_ms FROM sign_in_client_failures "
                           "WHERE email = ? AND client = ?");
    st.bind(1, email.toStdString());
    if (!client.isEmpty())
        st.bind(2, client.toStdString());
    // No row is the state of an address with no failures on record, so the first failure needs no
    // special case in recordFailure().
    if (!st.executeStep())
        return {};
    return Failures { st.getColumn(0).getInt64(), st.getColumn(1).getInt64() };
}

// Counts a failure for the client and, if asked, for the whole account. signIn() asks only for
// clients not known to the account, so an owner's typing errors on a known address do not lock out
// others. Reading and writing are separate statements, joined by the caller's transaction.
void IdentityService::recordFailure(
    const QString& email, const QString& client, bool countsForAccount)
{
    // The empty string means the account-wide row. `client` must not be empty itself, or the
    // account could be counted twice for one failure; handle() passes a word when the address is
    // not known.
    for (const QString& who : { client, QString() }) {
        if (who.isEmpty() && !countsForAccount)
            continue;
        const qint64 failures = failuresOf(email, who).count + 1;
        const qint64 wait = lockoutSecondsAfter(failures,
            who.isEmpty() ? limits_.failuresPerAccount : limits_.failuresPerClientAccount);
        // Zero means no lock. The count is kept when a wait runs out, so with a limit of 5 the
        // next wrong try after the 30 s wait is the 6th and brings 60 s.
        const qint64 until = wait > 0 ? nowMs() + wait * 1000 : 0;
        SQLite::Statement write(db_,
            who.isEmpty() ? "INSERT OR REPLACE INTO sign_in_failures(email, failures, "
                            "locked_until_ms) VALUES(?, ?, ?)"
                          : "INSERT OR REPLACE INTO sign_in_client_failures(email, failures, "
                            "locked_until_ms, client) VALUES(?, ?, ?, ?)");
        // `client` comes last in its statement, so the first three numbers fit both.
        write.bind(1, email.toStdString());
        write.bind(2, static_cast<int64_t>(failures));
        write.bind(3, static_cast<int64_t>(until));
        if (!who.isEmpty())
            write.bind(4, who.toStdString());
        write.exec();
    }
}

bool IdentityService::isKnownClient(const QString& email, const QString& client) const
{
    SQLite::Statement st(
        db_, "SELECT signed_in_ms FROM sign_in_known_clients WHERE email = ? AND client = ?");
    st.bind(1, email.toStdString());
    st.bind(2, client.toStdString());
    // Computed in 64 bits, as 30 days are 2592000000 ms, more than an int holds. A setting of zero
    // or less leaves a window of no length, so every client is treated as a stranger.
    const qint64 window = qint64(std::max(0, limits_.knownClientDays)) * 24 * 3600 * 1000;
    return st.executeStep() && nowMs() - st.getColumn(0).getInt64() < window;
}

// The row is replaced with the present time, so each successful sign-in starts the known-client
// period anew.
void IdentityService::rememberClient(const QString& email, const QString& client)
{
    SQLite::Statement st(db_,
        "INSERT OR REPLACE INTO sign_in_known_clients(email, client, signed_in_ms) VALUES(?, ?, ?)");
    st.bind(1, email.toStdString());
    st.bind(2, client.toStdString());
    st.bind(3, static_cast<int64_t>(nowMs()));
    st.exec();
}

// Lifts the account-wide count and this client's own. Other clients keep theirs, so a stranger's
// wait does not end because the owner signed in; setPasswordHash() is what clears those too.
void IdentityService::clearFailures(const QString& email, const QString& client)
{
    SQLite::Statement account(db_, "DELETE FROM sign_in_failures WHERE email = ?");
    account.bind(1, email.toStdString());
    account.exec();
    SQLite::Statement mine(
        db_, "DELETE FROM sign_in_client_failures WHERE email = ? AND client = ?");
    mine.bind(1, email.toStdString());
    mine.bind(2, client.toStdString());
    mine.exec();
}

// Books one use of `key`, or returns the milliseconds to wait when the budget is spent. A refused
// use is not counted and so does not lengthen the wait. With a limit of 3 and a window of 60 s,
// uses at 0, 10 and 20 s pass, one at 45 s is told 15000, and one at 60 s opens a new window.
std::optional<qint64> IdentityService::take(const QString& key, int limit)
{
    const qint64 now = nowMs();
    // Only spent windows go, since dropping one in force would hand its client a fresh budget; the
    // table can therefore stay above 4096. The sweep must come before the reference below is
    // taken, as erasing could leave that reference dangling.
    if (rates_.size() > 4096) {
        // Spent windows of clients long gone.
        for (auto it = rates_.begin(); it != rates_.end();)
            it = now - it->startMs >= limits_.windowMs ? rates_.erase(it) : std::next(it);
    }
    Window& w = rates_[key];
    if (now - w.startMs >= limits_.windowMs)
        w = Window { now, 0 };
    if (w.count >= limit)
        return std::max<qint64>(1, w.startMs + limits_.windowMs - now);
    ++w.count;
    return std::nullopt;
}

// Undoes a take() whose try proved right. The window may have been swept or begun anew during the
// hash, so a missing key or a count of zero is left alone.
void IdentityService::giveBack(const QString& key)
{
    const auto it = rates_.find(key);
    if (it != rates_.end() && it->count > 0)
        --it->count;
}

std::optional<qint64> IdentityService::passwordGeneration(const QString& uid) const
{
    const auto account = accountByUid(uid);
    if (!account)
        return std::nullopt;
    return account->generation;
}

// Once the row is gone, verifyIdToken() finds no account, so ID tokens already given out stop
// working without a list of them. The listener hears of it only if there was a row to delete.
bool IdentityService::deleteAccount(const QString& uid)
{
    SQLite::Statement st(db_, "DELETE FROM accounts WHERE uid = ?");
    st.bind(1, uid.toStdString());
    if (st.exec() == 0)
        return false;
    if (onSessionEnded)
        onSessionEnded(uid);
    return true;
}

HttpResponse IdentityService::signUp(const QJsonObject& body, const QString& client)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body.value(QStringLiteral("password")).toString();
    // One answer whether or not the phone's account exists: the refusal names no account.
    if (isSignInDomain(email))
        return identityError(QStringLiteral("EMAIL_EXISTS"));
    if (const QString problem = accountProblem(email, password); !problem.isEmpty())
        return identityError(problem);
    // Taken before the address is looked up: "exists" answers are limited like new accounts,
    // so registered addresses cannot be told apart without end.
    const QString budget = QStringLiteral("sign-up:") + client;
    if (const auto wait = take(budget, limits_.signUpsPerClient))
        return tooManyAttempts(*wait);
    if (uidForEmail(email))
        return identityError(QStringLiteral("EMAIL_EXISTS"));
    // A QVariant of text carries the result, so a failed hash travels as an empty string, which a
    // real hash never is.
    return offThread([password] { return QVariant(hashPassword(password).value_or(QString())); },
        [this, email](const QVariant& hash) {
            if (hash.toString().isEmpty())
                return identityError(QStringLiteral("INTERNAL_ERROR"));
            // Another sign-up may have taken the address while this one hashed.
            if (uidForEmail(email))
                return identityError(QStringLiteral("EMAIL_EXISTS"));
            // The account and its first refresh token are stored together. Otherwise a failure
            // between them would leave the address taken and the caller without a session.
            SQLite::Transaction tx(db_);
            const QString uid = insertAccount(email, hash.toString());
            // The same connection sees its own insert before the commit, so the lookup finds the
            // row and may be dereferenced.
            QJsonObject reply = sessionTokens(*accountByUid(uid));
            tx.commit();
            reply.insert(
                QStringLiteral("kind"), QStringLiteral("identitytoolkit#SignupNewUserResponse"));
            return HttpResponse::json(reply);
        });
}

// Runs in two halves. The first refuses the try or books it: one place in pending_ for each scope
// and one use of the client's wrong-password budget. The second gives up the places whatever the
// result, but returns the budget use only if the password was right.
HttpResponse IdentityService::signIn(const QJsonObject& body, const QString& client)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (email.isEmpty())
        return identityError(QStringLiteral("MISSING_EMAIL"));
    if (!isValidEmail(email))
        return identityError(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty())
        return identityError(QStringLiteral("MISSING_PASSWORD"));
    const qint64 now = nowMs();
    // This address's tries for the account, then those of the addresses it never signed in
    // from: a wait running, or tries in flight that already reach the count where waits begin.
    // An address it signed in from lately is not held back by strangers.
    const bool known = isKnownClient(email, client);
    // An empty name stands for the account-wide count. The second half gets this same list, so it
    // lowers exactly the counts raised here, even if another try has made the client known in the
    // meantime.
    std::vector<std::pair<QString, int>> scopes { { client, limits_.failuresPerClientAccount } };
    if (!known)
        scopes.emplace_back(QString(), limits_.failuresPerAccount);
    for (const auto& [who, limit] : scopes) {
        const Failures f = failuresOf(email, who);
        if (f.lockedUntilMs > now)
            return tooManyAttempts(f.lockedUntilMs - now);
        const int inFlight = pending_.value(pendingKey(email, who));
        // With a limit of 5 and 3 failures on record, two tries may run at once and a third is
        // told to wait a second. Once the failures reach the limit and the wait is over, max()
        // still lets one try through at a time.
        if (inFlight > 0 && inFlight >= std::max<qint64>(1, limit - f.count))
            return tooManyAttempts(1000);
    }
    // Counted as wrong until it proves right, so parallel tries cannot overrun the budget.
    const QString budget = QStringLiteral("wrong-password:") + client;
    if (const auto wait = take(budget, limits_.wrongPasswordsPerClient))
        return tooManyAttempts(*wait);
    const auto account = accountByEmail(email);
    const QString hash = account ? account->passwordHash : QString();
    const QString uid = account ? account->uid : QString();
    // Raised only after the last early return. A count raised before a refusal would not be
    // lowered again, and would go on holding the address back until a restart.
    for (const auto& [who, limit] : scopes)
        ++pending_[pendingKey(email, who)];
    return offThread(
        [hash, password] {
            // An unknown account costs a check as well, against a hash nobody knows.
            const bool right = checkPassword(hash.isEmpty() ? dummyHash() : hash, password);
            // A match with the dummy hash must not count as a sign-in, so the result also needs a
            // stored hash.
            return QVariant(right && !hash.isEmpty());
        },
        [this, email, client, hash, uid, budget, scopes](const QVariant& right) {
            for (const auto& [who, limit] : scopes) {
                const QString key = pendingKey(email, who);
                // Entries go when they reach zero, so pending_ holds only addresses with a try in
                // flight.
                if (--pending_[key] <= 0)
                    pending_.remove(key);
            }
            // Read again: the account may have changed its password or gone meanwhile.
            const auto account = uid.isEmpty() ? std::nullopt : accountByUid(uid);
            // One commit for the writes of an answer: the server thread waits for each.
            SQLite::Transaction tx(db_);
            // The worker's answer holds only for the hash it was given, so a password changed
            // meanwhile makes the try fail. An unknown account, a wrong password and a changed one
            // all get the same message, which does not tell which it was.
            if (!right.toBool() || !account || account->passwordHash != hash) {
                recordFailure(email, client, scopes.size() > 1);
                tx.commit();
                return identityError(QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
            }
            giveBack(budget);
            // Told only to someone who gave the right password. The failures are not cleared and
            // the client is not remembered; nothing was written yet, so ending the transaction
            // here loses nothing.
            if (account->disabled)
                return identityError(QStringLiteral("USER_DISABLED"));
            clearFailures(email, client);
            rememberClient(email, client);
            SQLite::Statement st(db_, "UPDATE accounts SET last_login_ms = ? WHERE uid = ?");
            st.bind(1, static_cast<int64_t>(nowMs()));
            st.bind(2, account->uid.toStdString());
            st.exec();
            QJsonObject reply = sessionTokens(*account);
            tx.commit();
            reply.insert(
                QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyPasswordResponse"));
            reply.insert(QStringLiteral("registered"), true);
            return HttpResponse::json(reply);
        });
}

HttpResponse IdentityService::lookup(const QJsonObject& body)
{
    const auto user = verifyIdToken(body.value(QStringLiteral("idToken")).toString().toLatin1());
    if (!user)
        return identityError(QStringLiteral("INVALID_ID_TOKEN"));
    const auto a = accountByUid(user->uid);
    if (!a)
        return identityError(QStringLiteral("USER_NOT_FOUND"));
    // The times differ in form as well as unit: passwordUpdatedAt is a number of milliseconds,
    // validSince a string of seconds, and lastLoginAt and createdAt are strings of milliseconds.
    QJsonObject info { { QStringLiteral("localId"), a->uid }, { QStringLiteral("email"), a->email },
        { QStringLiteral("emailVerified"), false },
        { QStringLiteral("displayName"), a->displayName },
        { QStringLiteral("providerUserInfo"),
            QJsonArray { QJsonObject { { QStringLiteral("providerId"), QStringLiteral("password") },
                { QStringLiteral("email"), a->email }, { QStringLiteral("federatedId"), a->email },
                { QStringLiteral("rawId"), a->email },
                { QStringLiteral("displayName"), a->displayName } } } },
        { QStringLiteral("passwordUpdatedAt"), double(a->passwordUpdatedMs) },
        { QStringLiteral("validSince"), QString::number(a->validSinceS) },
        { QStringLiteral("disabled"), a->disabled },
        { QStringLiteral("lastLoginAt"), QString::number(a->lastLoginMs) },
        { QStringLiteral("createdAt"), QString::number(a->createdMs) } };
    return HttpResponse::json(QJsonObject {
        { QStringLiteral("kind"), QStringLiteral("identitytoolkit#GetAccountInfoResponse") },
        { QStringLiteral("users"), QJsonArray { info } } });
}

HttpResponse IdentityService::update(const QJsonObject& body)
{
    const auto user = verifyIdToken(body.value(QStringLiteral("idToken")).toString().toLatin1());
    if (!user)
        return identityError(QStringLiteral("INVALID_ID_TOKEN"));
    // Presence decides, not content: a password sent as null or as a number reads as empty and is
    // refused as weak, instead of being passed over.
    if (body.contains(QStringLiteral("password"))) {
        const QString password = body.value(QStringLiteral("password")).toString();
        if (password.size() < kMinPasswordLength) {
            return identityError(
                QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
        }
        const QString uid = user->uid;
        // Taken from the token, which has just been matched with the account, and carried across
        // the hash. If two changes are sent at once with one token, the first raises the
        // generation from 3 to 4, and the second still holds 3 and is refused.
        const qint64 generation = qint64(user->claims.value(QStringLiteral("session")).toDouble(-1));
        return offThread([password] { return QVariant(hashPassword(password).value_or(QString())); },
            [this, body, uid, generation](const QVariant& hash) {
                // The session that asked must still stand: no other change came in between.
                const auto account = accountByUid(uid);
                if (!account || account->generation != generation)
                    return identityError(QStringLiteral("INVALID_ID_TOKEN"));
                if (!setPasswordHash(uid, hash.toString()))
                    return identityError(QStringLiteral("USER_NOT_FOUND"));
                return finishUpdate(body, uid);
            });
    }
    return finishUpdate(body, user->uid);
}

HttpResponse IdentityService::finishUpdate(const QJsonObject& body, const QString& uid)
{
    // A missing displayName leaves the name as it is, while an empty one, or null, clears it.
    if (body.contains(QStringLiteral("displayName"))) {
        SQLite::Statement st(db_, "UPDATE accounts SET display_name = ? WHERE uid = ?");
        st.bind(1, body.value(QStringLiteral("displayName")).toString().toStdString());
        st.bind(2, uid.toStdString());
        st.exec();
    }
    // Read after the writes, so the reply shows the new name and the tokens carry the generation a
    // password change has just raised. Tokens made from an earlier copy would be void at once.
    const auto account = accountByUid(uid);
    if (!account)
        return identityError(QStringLiteral("USER_NOT_FOUND"));
    QJsonObject reply { { QStringLiteral("kind"),
                            QStringLiteral("identitytoolkit#SetAccountInfoResponse") },
        { QStringLiteral("localId"), account->uid }, { QStringLiteral("email"), account->email },
        { QStringLiteral("displayName"), account->displayName } };
    // A password change revokes the old session, so the caller gets a new one in the reply.
    if (body.value(QStringLiteral("returnSecureToken")).toBool()
        || body.contains(QStringLiteral("password"))) {
        const QJsonObject tokens = sessionTokens(*account);
        for (auto it = tokens.begin(); it != tokens.end(); ++it) {
            reply.insert(it.key(), it.value());
        }
    }
    return HttpResponse::json(reply);
}

// The uid comes from the verified token and not from the body, so a caller can delete only its own
// account.
HttpResponse IdentityService::remove(const QJsonObject& body)
{
    const auto user = verifyIdToken(body.value(QStringLiteral("idToken")).toString().toLatin1());
    if (!user)
        return identityError(QStringLiteral("INVALID_ID_TOKEN"));
    if (!deleteAccount(user->uid))
        return identityError(QStringLiteral("USER_NOT_FOUND"));
    return HttpResponse::json(QJsonObject {
        { QStringLiteral("kind"), QStringLiteral("identitytoolkit#DeleteAccountResponse") } });
}

// Trades a refresh token for a new ID token. The refresh token is not replaced: the same one goes
// back to the client and works until its row is deleted, as setPasswordHash() does.
HttpResponse IdentityService::refresh(const HttpRequest& request)
{
    QString grantType;
    QString refreshToken;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (doc.isObject()) {
        grantType = doc.object().value(QStringLiteral("grant_type")).toString();
        refreshToken = doc.object().value(QStringLiteral("refresh_token")).toString();
    } else {
        // A body that is not a JSON object is read as a form, the usual encoding of OAuth token
        // calls. Full decoding matters, since an escape left in the token would change its hash
        // and the row would not be found.
        const QUrlQuery form(QString::fromUtf8(request.body));
        grantType = form.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded);
        refreshToken = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    }
    if (grantType != QLatin1String("refresh_token"))
        return identityError(QStringLiteral("INVALID_GRANT_TYPE"));
    if (refreshToken.isEmpty())
        return identityError(QStringLiteral("MISSING_REFRESH_TOKEN"));
    SQLite::Statement st(db_, "SELECT uid FROM refresh_tokens WHERE token_hash = ?");
    const QByteArray hash = tokenHash(refreshToken.toLatin1());
    st.bind(1, hash.constData(), int(hash.size()));
    if (!st.executeStep())
        return identityError(QStringLiteral("INVALID_REFRESH_TOKEN"));
    // The account is read on each refresh, so a disabled account gets no new ID tokens and the new
    // one carries the present generation.
    const auto account = accountByUid(QString::fromStdString(st.getColumn(0).getString()));
    if (!account)
        return identityError(QStringLiteral("USER_NOT_FOUND"));
    if (account->disabled)
        return identityError(QStringLiteral("USER_DISABLED"));
    // The one token goes out under both access_token and id_token, so clients may use either.
    const QString idToken = QString::fromLatin1(issueIdToken(*account));
    return HttpResponse::json(QJsonObject { { QStringLiteral("access_token"), idToken },
        { QStringLiteral("expires_in"), QString::number(kIdTokenSeconds) },
        { QStringLiteral("token_type"), QStringLiteral("Bearer") },
        { QStringLiteral("refresh_token"), refreshToken }, { QStringLiteral("id_token"), idToken },
        { QStringLiteral("user_id"), account->uid },
        { QStringLiteral("project_id"), projectId_ } });
}

HttpResponse IdentityService::exchangeAppCheck(
    const QString& project, const QString& appId, const QJsonObject& body)
{
    if (body.value(QStringLiteral("debugToken")).toString().isEmpty() || appId.isEmpty()) {
        // App Check errors have the general form of the Google APIs, with a status name, and not
        // the form identityError() makes.
        return HttpResponse::apiError(
            400, "INVALID_ARGUMENT", QStringLiteral("debugToken is required."));
    }
    const qint64 now = nowMs() / 1000;
    // The project from the path goes into both iss and aud. The audience is an array, which
    // verifyIdToken() reads as an empty string, so this token does not match the project id
    // expected of an ID token.
    const QJsonObject claims { { QStringLiteral("iss"),
                                   QStringLiteral("https://") + kAppCheckHost + QLatin1Char('/')
                                       + project },
        { QStringLiteral("sub"), appId },
        { QStringLiteral("aud"), QJsonArray { QStringLiteral("projects/") + project } },
        { QStringLiteral("iat"), now }, { QStringLiteral("exp"), now + kIdTokenSeconds } };
    // The lifetime is fixed text here, while exp above comes from kIdTokenSeconds, so the two must
    // be changed together.
    return HttpResponse::json(
        QJsonObject { { QStringLiteral("token"), QString::fromLatin1(signer_.sign(claims)) },
            { QStringLiteral("ttl"), QStringLiteral("3600s") } });
}

} // namespace kivora::cloud
