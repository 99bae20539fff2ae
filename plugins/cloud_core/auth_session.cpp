/*
 * Keeps one signed-in user with an ID token and a refresh token, and talks to the identity and
 * token services for them. Sign-in and sign-up go through startSession, which adopts the tokens,
 * looks up the profile, saves the session and announces the user; idToken hands out the cached
 * token or refreshes it. Since each request suspends, two pieces of shared state guard the
 * session: generation_ lets a late reply notice that the session changed, and refreshing_ lets
 * only one refresh or password change hold the tokens at a time. A saved session needs
 * useSessionStore before restore.
 */
#include "auth_session.h"

#include "cloud_context.h"
#include "rest_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <QCoro/QCoroSignal>

namespace kivora::plugins::cloud {

// Empty optional fields go out as null, so a client can tell a missing address from text; uid is
// sent as it is.
QCborMap CloudUser::toCbor() const
{
    QCborMap m;
    m.insert(QStringLiteral("uid"), uid);
    m.insert(QStringLiteral("email"), email.isEmpty() ? QCborValue(QCborValue::Null) : email);
    m.insert(QStringLiteral("phoneNumber"),
        phoneNumber.isEmpty() ? QCborValue(QCborValue::Null) : phoneNumber);
    m.insert(QStringLiteral("displayName"),
        displayName.isEmpty() ? QCborValue(QCborValue::Null) : displayName);
    return m;
}

QString authCodeForIdentityError(const QString& serviceMessage)
{
    // Only the first word is the code: "WEAK_PASSWORD : Password should be longer" is looked up as
    // "WEAK_PASSWORD" and gives "weak-password". Unlisted codes become "internal-error".
    const QString key = serviceMessage.section(QLatin1Char(' '), 0, 0).trimmed();
    static const QHash<QString, QString> codes {
        { QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found") },
        { QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found") },
        { QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password") },
        { QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential") },
        { QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use") },
        { QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email") },
        { QStringLiteral("MISSING_EMAIL"), QStringLiteral("invalid-email") },
        { QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password") },
        { QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password") },
        { QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled") },
        { QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests") },
        { QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("user-token-expired") },
        { QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired") },
        { QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("user-token-expired") },
        { QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"),
            QStringLiteral("requires-recent-login") },
        { QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed") },
    };
    return codes.value(key, QStringLiteral("internal-error"));
}

namespace {

// The identity service's failure as the client raises it; the message is the service's code
// text, which carries no request content.
CloudError identityFailure(const RestReply& reply)
{
    // Without a reply there is no status or body to read, so this case has to come first.
    if (!reply.reached()) {
        return CloudError(ChannelError { QStringLiteral("network-request-failed"),
            QStringLiteral("A network error has occurred."), QCborValue() });
    }
    const QString message = reply.object()
                                .value(QStringLiteral("error"))
                                .toObject()
                                .value(QStringLiteral("message"))
                                .toString();
    // A service that is down says so in HTTP, whatever its message reads.
    if (codeForHttpStatus(reply.status) == QLatin1String("unavailable")) {
        return CloudError(ChannelError { QStringLiteral("unavailable"),
            QStringLiteral("The service is currently unavailable."), QCborValue() });
    }
    // A body without an error message yields empty text here, so the status stands in, as in "HTTP
    // 400" with the code "internal-error".
    return CloudError(ChannelError { authCodeForIdentityError(message),
        message.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : message, QCborValue() });
}

CloudError noCurrentUser()
{
    return CloudError(ChannelError {
        QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."), QCborValue() });
}

QByteArray jsonBody(const QCborMap& body)
{
    return QJsonDocument(body.toJsonObject()).toJson(QJsonDocument::Compact);
}

} // namespace

AuthSession::AuthSession(CloudContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
{
}

// Expiry is both set and checked through this clock, so a replaced clock moves the two together.
qint64 AuthSession::now() const
{
    return clock_ ? clock_() : QDateTime::currentSecsSinceEpoch();
}

QUrl AuthSession::identityUrl(const QString& method) const
{
    QUrl url = context_.backEnd().identity;
    // The method is appended to the path of the base address, since a local back end carries a
    // prefix there: "/identitytoolkit.googleapis.com" becomes
    // "/identitytoolkit.googleapis.com/v1/accounts:lookup".
    url.setPath(url.path() + QStringLiteral("/v1/accounts:") + method);
    if (!context_.options().apiKey.isEmpty()) {
        url.setQuery(QUrlQuery { { QStringLiteral("key"), context_.options().apiKey } });
    }
    return url;
}

QCoro::Task<CloudUser> AuthSession::signIn(QString email, QString password)
{
    QCborMap body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("returnSecureToken"), true);
    co_return co_await startSession(QStringLiteral("signInWithPassword"), body);
}

QCoro::Task<CloudUser> AuthSession::signUp(QString email, QString password)
{
    QCborMap body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("returnSecureToken"), true);
    co_return co_await startSession(QStringLiteral("signUp"), body);
}

// Shared by signIn and signUp, which differ only in the service method. A failed request leaves
// the current user and tokens as they were.
QCoro::Task<CloudUser> AuthSession::startSession(QString method, QCborMap body)
{
    // Taking a new number makes older attempts stale: if a first sign-in holds 1 and a second
    // takes 2, the first one's reply finds 1 against 2 and ends as "cancelled" instead of
    // replacing the newer session.
    const quint64 generation = ++generation_;
    const RestReply reply = co_await sendRequest(
        context_.network(), jsonRequest(identityUrl(method)), "POST", jsonBody(body));
    if (!reply.ok()) {
        throw identityFailure(reply);
    }
    if (generation != generation_) {
        // Signed out (or in again) while this was on its way.
        throw CloudError(ChannelError { QStringLiteral("cancelled"),
            QStringLiteral("The sign-in was superseded."), QCborValue() });
    }
    const QJsonObject json = reply.object();
    CloudUser user;
    user.uid = json.value(QStringLiteral("localId")).toString();
    user.email = json.value(QStringLiteral("email")).toString();
    user.displayName = json.value(QStringLiteral("displayName")).toString();
    // The user and tokens must be in place before lookup, which sends idToken_ and compares the
    // reply with the uid set here.
    user_ = user;
    adopt(json, QStringLiteral("idToken"), QStringLiteral("refreshToken"),
        QStringLiteral("expiresIn"));
    try {
        co_await lookup();
    } catch (const CloudError&) {
        // The profile details are a bonus; the session itself is valid.
    }
    // Saving and announcing wait for the lookup, so that the stored session and the listeners get
    // the phone number and other details it found.
    saveSession();
    emit userChanged();
    co_return CloudUser(*user_);
}

void AuthSession::useSessionStore(const QString& key)
{
    // This only opens the store. Nothing is read until restore, and a session already running is
    // first written at its next save.
    store_ = std::make_unique<SessionStore>(key);
}

void AuthSession::saveSession() const
{
    // Without a refresh token a saved entry could not be resumed, and restore would turn it down.
    if (!store_ || !user_ || refreshToken_.isEmpty()) {
        return;
    }
    // The ID token is left out because it is short-lived; after a restore a new one is fetched
    // with the refresh token.
    const QJsonObject session { { QStringLiteral("uid"), user_->uid },
        { QStringLiteral("email"), user_->email },
        { QStringLiteral("phoneNumber"), user_->phoneNumber },
        { QStringLiteral("displayName"), user_->displayName },
        { QStringLiteral("refreshToken"), refreshToken_ } };
    store_->save(QJsonDocument(session).toJson(QJsonDocument::Compact));
}

// Brings back a saved user without contacting the identity service, so a revoked session only
// shows when the first ID token is fetched. It gives up quietly when there is nothing usable to
// restore.
QCoro::Task<void> AuthSession::restore()
{
    if (!store_ || user_) {
        co_return;
    }
    // Loading suspends, and a user may sign in or out meanwhile; the comparison after it keeps the
    // old entry from overriding that choice.
    const quint64 generation = generation_;
    const std::optional<QByteArray> saved = co_await store_->load();
    if (!saved || generation != generation_ || user_) {
        co_return; // nothing saved, or signed in or out meanwhile
    }
    const QJsonObject session = QJsonDocument::fromJson(*saved).object();
    const QString uid = session.value(QStringLiteral("uid")).toString();
    const QString refresh = session.value(QStringLiteral("refreshToken")).toString();
    // Text that is not valid JSON parses to an empty object and ends here as well.
    if (uid.isEmpty() || refresh.isEmpty()) {
        co_return;
    }
    CloudUser user;
    user.uid = uid;
    user.email = session.value(QStringLiteral("email")).toString();
    user.phoneNumber = session.value(QStringLiteral("phoneNumber")).toString();
    user.displayName = session.value(QStringLiteral("displayName")).toString();
    user_ = user;
    refreshToken_ = refresh;
    // An empty token makes the next idToken call go to refresh, even when it is not forced.
    idToken_.clear();
    expiresAt_ = 0;
    emit userChanged();
}

// Takes over the tokens of a reply. The key names are parameters because the identity service
// writes "idToken" where the token service writes "id_token".
void AuthSession::adopt(const QJsonObject& reply, const QString& idTokenKey,
    const QString& refreshKey, const QString& expiresKey)
{
    idToken_ = reply.value(idTokenKey).toString();
    // A reply without a refresh token keeps the one in hand; clearing it would make the next
    // refresh impossible.
    if (reply.contains(refreshKey)) {
        refreshToken_ = reply.value(refreshKey).toString();
    }
    // Going through a variant accepts the lifetime as a number or as text: "3600" and 3600 both
    // give 3600. A missing or unreadable value gives 0 and falls back to an hour.
    const qint64 lifetime = reply.value(expiresKey).toVariant().toLongLong();
    expiresAt_ = now() + (lifetime > 0 ? lifetime : 3600);
}

// Fills in the profile of the user already set, and leaves it alone if the session changed during
// the request.
QCoro::Task<void> AuthSession::lookup()
{
    QCborMap body;
    body.insert(QStringLiteral("idToken"), idToken_);
    const quint64 generation = generation_;
    const RestReply reply = co_await sendRequest(context_.network(),
        jsonRequest(identityUrl(QStringLiteral("lookup"))), "POST", jsonBody(body));
    if (!reply.ok()) {
        throw identityFailure(reply);
    }
    if (generation != generation_ || !user_) {
        co_return;
    }
    // An absent or empty list yields an empty object, whose blank localId then fails the uid
    // comparison below.
    const QJsonObject info
        = reply.object().value(QStringLiteral("users")).toArray().at(0).toObject();
    if (info.value(QStringLiteral("localId")).toString() != user_->uid) {
        co_return;
    }
    // The address and the name keep their present value when the reply omits them, while an
    // omitted phone number is cleared.
    user_->email = info.value(QStringLiteral("email")).toString(user_->email);
    user_->phoneNumber = info.value(QStringLiteral("phoneNumber")).toString();
    user_->displayName = info.value(QStringLiteral("displayName")).toString(user_->displayName);
}

QCoro::Task<void> AuthSession::updatePassword(QString password)
{
    // The token has to be fetched before the slot is taken: idToken waits for whatever round holds
    // the slot, so asking afterwards would make this call wait for itself.
    const QString token = co_await idToken(false);
    // The change holds the token slot: a refresh asked meanwhile waits for the new tokens
    // instead of presenting the refresh token this change revokes.
    while (const std::shared_ptr<RefreshRound> pending = refreshing_) {
        co_await waitFor(pending);
    }
    // Nothing suspends between the last check of the slot and taking it, so no other call on this
    // thread can slip in between.
    const auto round = std::make_shared<RefreshRound>();
    // Tells idToken callers waiting on this round to look at the tokens again rather than take the
    // round's outcome as a refresh result.
    round->passwordChange = true;
    refreshing_ = round;
    QCborMap body;
    body.insert(QStringLiteral("idToken"), token);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("returnSecureToken"), true);
    const quint64 generation = generation_;
    const RestReply reply = co_await sendRequest(context_.network(),
        jsonRequest(identityUrl(QStringLiteral("update"))), "POST", jsonBody(body));
    // A new password ends the old session; the reply carries the new one.
    if (reply.ok() && generation == generation_
        && reply.object().contains(QStringLiteral("idToken"))) {
        adopt(reply.object(), QStringLiteral("idToken"), QStringLiteral("refreshToken"),
            QStringLiteral("expiresIn"));
        saveSession();
    }
    // The round is finished before a failure is thrown; otherwise the slot would stay taken and
    // the waiting calls would never go on.
    finish(round);
    if (!reply.ok()) {
        throw identityFailure(reply);
    }
}

QCoro::Task<void> AuthSession::reauthenticate(QString email, QString password)
{
    if (!user_) {
        throw noCurrentUser();
    }
    const QString uid = user_->uid;
    // The generation is read but not raised, since the session goes on: the same user stays
    // current, other replies remain valid and userChanged is not emitted.
    const quint64 generation = generation_;
    QCborMap body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("returnSecureToken"), true);
    const RestReply reply = co_await sendRequest(context_.network(),
        jsonRequest(identityUrl(QStringLiteral("signInWithPassword"))), "POST", jsonBody(body));
    if (!reply.ok()) {
        throw identityFailure(reply);
    }
    // The account is checked before any token is adopted, so valid credentials of another user
    // cannot swap the session's tokens.
    if (reply.object().value(QStringLiteral("localId")).toString() != uid) {
        throw CloudError(ChannelError { QStringLiteral("user-mismatch"),
            QStringLiteral("The credentials belong to another account."), QCborValue() });
    }
    if (generation != generation_ || !user_ || user_->uid != uid) {
        throw CloudError(ChannelError { QStringLiteral("cancelled"),
            QStringLiteral("The session changed meanwhile."), QCborValue() });
    }
    adopt(reply.object(), QStringLiteral("idToken"), QStringLiteral("refreshToken"),
        QStringLiteral("expiresIn"));
    saveSession();
}

QCoro::Task<void> AuthSession::deleteCurrentUser()
{
    if (!user_) {
        throw noCurrentUser();
    }
    // May refresh first, and so may fail with the errors of idToken before anything is deleted.
    const QString token = co_await idToken(false);
    QCborMap body;
    body.insert(QStringLiteral("idToken"), token);
    const RestReply reply = co_await sendRequest(context_.network(),
        jsonRequest(identityUrl(QStringLiteral("delete"))), "POST", jsonBody(body));
    if (!reply.ok()) {
        throw identityFailure(reply);
    }
    // The local session ends only once the service has accepted the deletion; after a refusal the
    // user stays signed in.
    signOut();
}

void AuthSession::signOut()
{
    // Replies still on their way to startSession, lookup, refresh, restore and the others that
    // compare generations now find a different number and are not adopted.
    ++generation_;
    const bool hadUser = user_.has_value();
    if (store_) {
        store_->clear(); // also an entry that was found but not yet taken up
    }
    user_.reset();
    idToken_.clear();
    refreshToken_.clear();
    expiresAt_ = 0;
    // Signing out twice emits the signal once, and all fields are already cleared when listeners
    // run.
    if (hadUser) {
        emit userChanged();
    }
}

// Loops because waiting for a password change ends in a new look at the cache. The user is checked
// again on each pass, as a sign-out may have come during the wait.
QCoro::Task<QString> AuthSession::idToken(bool forceRefresh)
{
    for (;;) {
        if (!user_) {
            throw noCurrentUser();
        }
        // With a lifetime of 3600 seconds, a token is reused while more than 300 remain: 3299
        // seconds after adoption 301 are left and it is returned, one second later it is
        // refreshed.
        if (!forceRefresh && !idToken_.isEmpty() && expiresAt_ - now() > 300) {
            co_return QString(idToken_); // a copy: co_return moves from what it is given
        }
        // The local pointer keeps the round alive after finish has emptied refreshing_, so its
        // flag and error can still be read. A forced call joins a running refresh too, as that
        // brings a new token anyway.
        if (const std::shared_ptr<RefreshRound> pending = refreshing_) {
            // One refresh at a time: this call takes the outcome of the one on its way.
            co_await waitFor(pending);
            if (pending->passwordChange) {
                forceRefresh = false; // its new tokens are fresh; look again
                continue;
            }
            if (pending->error) {
                throw *pending->error;
            }
            if (!user_) {
                throw noCurrentUser();
            }
            co_return QString(idToken_);
        }
        const auto round = std::make_shared<RefreshRound>();
        refreshing_ = round;
        try {
            co_await refresh();
        } catch (const CloudError& e) {
            // The error is stored in the round rather than passed straight on, so that every
            // waiting call throws the same failure as the one that started the refresh.
            round->error = e;
        }
        finish(round);
        if (round->error) {
            throw *round->error;
        }
        co_return QString(idToken_);
    }
}

QCoro::Task<void> AuthSession::waitFor(std::shared_ptr<RefreshRound> round)
{
    // The signal does not say which round ended, so each wake-up checks its own round. Checking
    // before the first wait matters too: a round already done would send no further signal.
    while (!round->done) {
        co_await qCoro(this, &AuthSession::refreshFinished);
    }
}

void AuthSession::finish(const std::shared_ptr<RefreshRound>& round)
{
    // The round is marked and the slot freed before the signal, so a woken call sees the finished
    // state and can start a round of its own. The comparison keeps a newer round in its place.
    round->done = true;
    if (refreshing_ == round) {
        refreshing_.reset();
    }
    emit refreshFinished();
}

// Trades the refresh token for new tokens. It does no queuing itself; idToken calls it only while
// holding the slot.
QCoro::Task<void> AuthSession::refresh()
{
    const quint64 generation = generation_;
    // A copy of the token sent, to tell afterwards whether refreshToken_ was replaced, either
    // during the request or by the reply.
    const QString sent = refreshToken_;
    QUrl url = context_.backEnd().token;
    url.setPath(url.path() + QStringLiteral("/v1/token"));
    if (!context_.options().apiKey.isEmpty()) {
        url.setQuery(QUrlQuery { { QStringLiteral("key"), context_.options().apiKey } });
    }
    QNetworkRequest request(url);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(20000);
    // Percent-encoding keeps characters such as "&" or "+" in the token from being read as part of
    // the form syntax.
    const QByteArray form
        = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(sent);
    const RestReply reply = co_await sendRequest(context_.network(), request, "POST", form);
    if (generation != generation_ || !user_) {
        throw noCurrentUser();
    }
    if (refreshToken_ != sent && !idToken_.isEmpty()) {
        // The tokens were replaced meanwhile (a password change): those are the current ones,
        // whatever the service says of the old refresh token.
        co_return;
    }
    if (!reply.ok()) {
        // Being offline says nothing about the token, so the session is kept and a later call can
        // try again.
        if (!reply.reached()) {
            throw CloudError(ChannelError { QStringLiteral("unavailable"),
                QStringLiteral("The service is currently unavailable."), QCborValue() });
        }
        const CloudError failure = identityFailure(reply);
        // A refresh token that the service no longer accepts ends the session.
        const QString& code = failure.error().code;
        if (code == QLatin1String("user-token-expired") || code == QLatin1String("user-not-found")
            || code == QLatin1String("user-disabled")) {
            // The generation moves on and userChanged is emitted before the throw, so listeners
            // learn of the lost session even if the caller ignores the error.
            signOut();
        }
        throw failure;
    }
    adopt(reply.object(), QStringLiteral("id_token"), QStringLiteral("refresh_token"),
        QStringLiteral("expires_in"));
    // The store holds no ID token, so it needs writing only when the service handed out a
    // different refresh token.
    if (refreshToken_ != sent) {
        saveSession();
    }
}

} // namespace kivora::plugins::cloud
