/*
 * Takes accounts through their life over HTTP: signing up and in, renewing tokens, changing the
 * password, deleting, and being slowed down after failed attempts. A token from a reply is tried
 * out by reading the user's own document, and the status tells whether the server accepts it.
 * Tests that depend on time set the server's clock instead of waiting. What a client cannot do
 * itself, such as creating a phone account, goes through the server's admin object.
 */
#include "cloud_admin.h"
#include "cloud_fixture.h"
#include "phone/phone_number_utils.h"

#include <QUrlQuery>

using namespace kivora::cloud::testing;

namespace {

// The service's host name is the first part of the path, so the one server under test can answer
// for both hosts.
const QString kSignUp = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k");
const QString kSignIn
    = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k");
const QString kLookup = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:lookup?key=k");
const QString kUpdate = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:update?key=k");
const QString kDelete = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:delete?key=k");
const QString kToken = QStringLiteral("/securetoken.googleapis.com/v1/token?key=k");

class Identity : public CloudFixture {
protected:
    Reply signIn(const QString& email, const QString& password)
    {
        return post(kSignIn,
            { { QStringLiteral("email"), email }, { QStringLiteral("password"), password },
                { QStringLiteral("returnSecureToken"), true } });
    }
    Reply refresh(const QString& refreshToken)
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        form.addQueryItem(QStringLiteral("refresh_token"), refreshToken);
        // This endpoint takes a form and not JSON, so the request goes through send with its own
        // content type instead of post. No bearer token is passed, because the refresh token in
        // the form is the credential.
        return send("POST", kToken, form.toString(QUrl::FullyEncoded).toUtf8(), {},
            { { "Content-Type", "application/x-www-form-urlencoded" } });
    }
    // The tests here never write this document. So 404 means that the token was accepted and
    // nothing was found, while 401 means that the token was refused.
    int readOwnDocument(const Session& s, const QByteArray& token)
    {
        return getDocument(QStringLiteral("users/") + s.uid, token).status;
    }
};

TEST_F(Identity, signUpAndSignInErrorsAreTheProtocolMessages)
{
    // Signed up in mixed case and used in lower case below, so the cases also show that the case
    // of an address does not matter.
    const Session s = signUp(QStringLiteral("Juma@Example.com"), QStringLiteral("right-pass"));
    // "12345" is one character short of the minimum. A wrong password and an unknown address give
    // the same message, so a reply does not reveal which accounts exist. The missing password is
    // sent as an empty string, not left out.
    const struct {
        const char* what;
        QString path;
        QString email;
        QString password;
        const char* message;
    } cases[] = {
        { "existing e-mail, any case", kSignUp, QStringLiteral("juma@example.com"),
            QStringLiteral("another1"), "EMAIL_EXISTS" },
        { "weak password", kSignUp, QStringLiteral("new@example.com"), QStringLiteral("12345"),
            "WEAK_PASSWORD : Password should be at least 6 characters" },
        { "invalid e-mail", kSignUp, QStringLiteral("not-an-email"), QStringLiteral("secret123"),
            "INVALID_EMAIL" },
        { "wrong password", kSignIn, QStringLiteral("juma@example.com"),
            QStringLiteral("wrong-pass"), "INVALID_LOGIN_CREDENTIALS" },
        { "unknown e-mail", kSignIn, QStringLiteral("nobody@example.com"),
            QStringLiteral("secret123"), "INVALID_LOGIN_CREDENTIALS" },
        { "missing password", kSignIn, QStringLiteral("juma@example.com"), QString(),
            "MISSING_PASSWORD" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = post(c.path,
            { { QStringLiteral("email"), c.email }, { QStringLiteral("password"), c.password } });
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.errorMessage(), QLatin1String(c.message));
        // The code inside the JSON body has to repeat the HTTP status.
        EXPECT_EQ(r.object()
                      .value(QStringLiteral("error"))
                      .toObject()
                      .value(QStringLiteral("code"))
                      .toInt(),
            400);
    }
    const Reply ok = signIn(QStringLiteral("juma@example.com"), QStringLiteral("right-pass"));
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.object().value(QStringLiteral("localId")).toString(), s.uid);
    EXPECT_EQ(ok.object().value(QStringLiteral("registered")).toBool(), true);
    EXPECT_EQ(ok.object().value(QStringLiteral("expiresIn")).toString(), QStringLiteral("3600"));
    // The token from signing in must work for the same user.
    EXPECT_EQ(
        readOwnDocument(s, ok.object().value(QStringLiteral("idToken")).toString().toLatin1()),
        404);
}

TEST_F(Identity, anIdTokenExpiresAfterAnHourAndTheRefreshTokenRenewsIt)
{
    // The clock counts nanoseconds, hence the factor of 1,000,000,000. It is set before signing
    // up, so that the token's hour begins exactly at start.
    const qint64 start = 1781000000LL * 1000000000LL;
    server_->switches().setClock([=] { return start; });
    const Session s = signUp(QStringLiteral("clock@example.com"));
    server_->switches().setClock([=] { return start + 3599LL * 1000000000LL; });
    EXPECT_EQ(readOwnDocument(s, s.idToken), 404); // still valid: the document is just missing

    // One second later than the check above: a token is good through second 3,599 and refused at
    // 3,600.
    server_->switches().setClock([=] { return start + 3600LL * 1000000000LL; });
    const Reply expired = getDocument(QStringLiteral("users/") + s.uid, s.idToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.errorStatus(), QStringLiteral("UNAUTHENTICATED"));

    const Reply renewed = refresh(s.refreshToken);
    ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
    EXPECT_EQ(renewed.object().value(QStringLiteral("user_id")).toString(), s.uid);
    EXPECT_EQ(
        renewed.object().value(QStringLiteral("expires_in")).toString(), QStringLiteral("3600"));
    // The clock still stands at the moment the first token expired, so the new token counts its
    // hour from the renewal.
    EXPECT_EQ(readOwnDocument(
                  s, renewed.object().value(QStringLiteral("id_token")).toString().toLatin1()),
        404);

    EXPECT_EQ(
        refresh(QStringLiteral("made-up")).errorMessage(), QStringLiteral("INVALID_REFRESH_TOKEN"));
}

TEST_F(Identity, lookupUpdateAndDelete)
{
    const Session s = signUp(QStringLiteral("acct@example.com"), QStringLiteral("first-pass"));
    const Reply info
        = post(kLookup, { { QStringLiteral("idToken"), QString::fromLatin1(s.idToken) } });
    ASSERT_EQ(info.status, 200);
    const QJsonObject user
        = info.object().value(QStringLiteral("users")).toArray().first().toObject();
    EXPECT_EQ(user.value(QStringLiteral("localId")).toString(), s.uid);
    EXPECT_EQ(user.value(QStringLiteral("email")).toString(), QStringLiteral("acct@example.com"));
    // The account data must not give away the stored form of the password.
    EXPECT_FALSE(user.contains(QStringLiteral("passwordHash")));

    // A new password ends the old session and returns a new one.
    const Reply changed = post(kUpdate,
        { { QStringLiteral("idToken"), QString::fromLatin1(s.idToken) },
            { QStringLiteral("password"), QStringLiteral("second-pass") },
            { QStringLiteral("returnSecureToken"), true } });
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    // The old token is well within its hour, so it is the password change that ends it. The
    // refresh token has to end too, or the old session could renew itself.
    EXPECT_EQ(readOwnDocument(s, s.idToken), 401);
    EXPECT_EQ(refresh(s.refreshToken).status, 400);
    const QByteArray fresh
        = changed.object().value(QStringLiteral("idToken")).toString().toLatin1();
    EXPECT_EQ(readOwnDocument(s, fresh), 404);
    EXPECT_EQ(
        signIn(QStringLiteral("acct@example.com"), QStringLiteral("first-pass")).errorMessage(),
        QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
    EXPECT_EQ(
        signIn(QStringLiteral("acct@example.com"), QStringLiteral("second-pass")).status, 200);

    // The token from the password change is used, since the first one no longer works.
    ASSERT_EQ(
        post(kDelete, { { QStringLiteral("idToken"), QString::fromLatin1(fresh) } }).status, 200);
    // A deleted account answers like one that never existed, even with the right password.
    EXPECT_EQ(
        signIn(QStringLiteral("acct@example.com"), QStringLiteral("second-pass")).errorMessage(),
        QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
    // The token has not expired, so it is refused because its account is gone.
    EXPECT_EQ(readOwnDocument(s, fresh), 401);
    EXPECT_EQ(
        post(kLookup, { { QStringLiteral("idToken"), QStringLiteral("junk") } }).errorMessage(),
        QStringLiteral("INVALID_ID_TOKEN"));
}

TEST_F(Identity, theSigningSecretSurvivesARestart)
{
    const Session s = signUp(QStringLiteral("restart@example.com"));
    server_->stop();
    ASSERT_TRUE(server_->start());
    // With a new secret the old token would no longer verify, and this would be 401.
    EXPECT_EQ(readOwnDocument(s, s.idToken), 404);
}

} // namespace

namespace {

TEST_F(Identity, failedSignInsWaitLongerFromTheFifthOnAndSuccessClears)
{
    // The clock stands still from here on, so a wait ends only when the test moves the clock.
    server_->switches().setClock([] { return qint64(1'700'000'000) * 1'000'000'000; });
    signUp(QStringLiteral("slow@example.com"), QStringLiteral("right-pass"));
    auto attempt = [&](const char* password) {
        return signIn(QStringLiteral("slow@example.com"), QString::fromLatin1(password))
            .errorMessage();
    };
    // Four failures carry no wait. The next one, the first in the loop below, is the fifth.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(attempt("wrong-pass"), QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
    // Each row: the failure that starts the wait, then the wait in seconds.
    for (const qint64 wait : { 30, 60, 300, 900, 1800, 1800 }) {
        SCOPED_TRACE(wait);
        // The wait before this has just ended, so the attempt is judged and counted. The fifth
        // failure brings 30 seconds, the sixth 60, and from the ninth on the wait stays at 1,800.
        EXPECT_EQ(attempt("wrong-pass"), QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
        // Refused during the wait, the right password too, and not counted.
        EXPECT_EQ(attempt("right-pass"), QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
        server_->switches().advanceClockMs(wait * 1000 - 1);
        // One millisecond before the end the wait still holds. If this attempt counted as a
        // failure, the next wait would be a step too long.
        EXPECT_EQ(attempt("wrong-pass"), QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
        server_->switches().advanceClockMs(1);
    }
    // Needs the last 1,800 seconds to be over; success then clears ten counted failures.
    EXPECT_EQ(signIn(QStringLiteral("slow@example.com"), QStringLiteral("right-pass")).status, 200);
    EXPECT_EQ(attempt("wrong-pass"), QStringLiteral("INVALID_LOGIN_CREDENTIALS")); // count restarts
    // Without the restart, the failure just before would have been the eleventh and this would be
    // refused. It also clears the count again, so the five failures below begin from zero.
    EXPECT_EQ(signIn(QStringLiteral("slow@example.com"), QStringLiteral("right-pass")).status, 200);

    // A password reset ends a running wait.
    for (int i = 0; i < 5; ++i)
        attempt("wrong-pass");
    ASSERT_EQ(attempt("right-pass"), QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
    // Requires the account to exist, as the result of uidForEmail is dereferenced unchecked. A
    // failed ASSERT leaves only this lambda, and the test goes on.
    server_->withAdmin([](kivora::cloud::CloudAdmin& admin) {
        ASSERT_TRUE(admin.setPassword(
            *admin.uidForEmail(QStringLiteral("slow@example.com")), QStringLiteral("reset-pass")));
    });
    // The clock has not moved since the wait began, so the reset ended it and not the time.
    EXPECT_EQ(signIn(QStringLiteral("slow@example.com"), QStringLiteral("reset-pass")).status, 200);

    // Unknown accounts count the same way, so they cannot be told apart by the throttle.
    for (int i = 0; i < 5; ++i)
        signIn(QStringLiteral("ghost@example.com"), QStringLiteral("whatever"));
    // The sixth attempt falls into the wait that the fifth started, although no such account
    // exists.
    EXPECT_EQ(signIn(QStringLiteral("ghost@example.com"), QStringLiteral("whatever")).errorMessage(),
        QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"));
}

TEST_F(Identity, phoneAccountsCannotBeSignedUpByClients)
{
    // The refusal is the one the program handles, and the same whether the account exists.
    const QString domain = QStringLiteral("@") + kivora::PhoneNumberUtils::authEmailDomain();
    const QString fresh = QStringLiteral("255700000001") + domain;
    // No account has this number, yet the reply says that it exists: the domain alone decides.
    EXPECT_EQ(post(kSignUp,
        { { QStringLiteral("email"), fresh }, { QStringLiteral("password"), QStringLiteral("secret123") } })
                  .errorMessage(),
        QStringLiteral("EMAIL_EXISTS"));
    // Shows that the refused sign-up did not create the account after all.
    EXPECT_EQ(signIn(fresh, QStringLiteral("secret123")).status, 400);
    QString taken = QStringLiteral("255700000002") + domain;
    // The admin object is not bound by the rule for clients, so it can create the account that the
    // next sign-up runs into.
    server_->withAdmin([&](kivora::cloud::CloudAdmin& admin) {
        ASSERT_TRUE(admin.createAccount(taken, QStringLiteral("secret123")));
    });
    // In upper case, so that a change of case does not get round the check on the domain.
    EXPECT_EQ(post(kSignUp,
        { { QStringLiteral("email"), taken.toUpper() }, { QStringLiteral("password"), QStringLiteral("other123") } })
                  .errorMessage(),
        QStringLiteral("EMAIL_EXISTS"));
    // The first password still works, so the refused sign-up did not replace it.
    EXPECT_EQ(signIn(taken, QStringLiteral("secret123")).status, 200);
}

} // namespace
