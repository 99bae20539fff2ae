#include "cloud_fixture.h"

#include <QUrlQuery>

using namespace kivora::cloud::testing;

namespace {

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
        return send("POST", kToken, form.toString(QUrl::FullyEncoded).toUtf8(), {},
            { { "Content-Type", "application/x-www-form-urlencoded" } });
    }
    int readOwnDocument(const Session& s, const QByteArray& token)
    {
        return getDocument(QStringLiteral("users/") + s.uid, token).status;
    }
};

TEST_F(Identity, signUpAndSignInErrorsAreTheProtocolMessages)
{
    const Session s = signUp(QStringLiteral("Juma@Example.com"), QStringLiteral("right-pass"));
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
            QStringLiteral("wrong-pass"), "INVALID_PASSWORD" },
        { "unknown e-mail", kSignIn, QStringLiteral("nobody@example.com"),
            QStringLiteral("secret123"), "EMAIL_NOT_FOUND" },
        { "missing password", kSignIn, QStringLiteral("juma@example.com"), QString(),
            "MISSING_PASSWORD" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = post(c.path,
            { { QStringLiteral("email"), c.email }, { QStringLiteral("password"), c.password } });
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.errorMessage(), QLatin1String(c.message));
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
    EXPECT_EQ(
        readOwnDocument(s, ok.object().value(QStringLiteral("idToken")).toString().toLatin1()),
        404);
}

TEST_F(Identity, anIdTokenExpiresAfterAnHourAndTheRefreshTokenRenewsIt)
{
    const qint64 start = 1781000000LL * 1000000000LL;
    server_->switches().setClock([=] { return start; });
    const Session s = signUp(QStringLiteral("clock@example.com"));
    server_->switches().setClock([=] { return start + 3599LL * 1000000000LL; });
    EXPECT_EQ(readOwnDocument(s, s.idToken), 404); // still valid: the document is just missing

    server_->switches().setClock([=] { return start + 3600LL * 1000000000LL; });
    const Reply expired = getDocument(QStringLiteral("users/") + s.uid, s.idToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.errorStatus(), QStringLiteral("UNAUTHENTICATED"));

    const Reply renewed = refresh(s.refreshToken);
    ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
    EXPECT_EQ(renewed.object().value(QStringLiteral("user_id")).toString(), s.uid);
    EXPECT_EQ(
        renewed.object().value(QStringLiteral("expires_in")).toString(), QStringLiteral("3600"));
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
    EXPECT_FALSE(user.contains(QStringLiteral("passwordHash")));

    // A new password ends the old session and returns a new one.
    const Reply changed = post(kUpdate,
        { { QStringLiteral("idToken"), QString::fromLatin1(s.idToken) },
            { QStringLiteral("password"), QStringLiteral("second-pass") },
            { QStringLiteral("returnSecureToken"), true } });
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(readOwnDocument(s, s.idToken), 401);
    EXPECT_EQ(refresh(s.refreshToken).status, 400);
    const QByteArray fresh
        = changed.object().value(QStringLiteral("idToken")).toString().toLatin1();
    EXPECT_EQ(readOwnDocument(s, fresh), 404);
    EXPECT_EQ(
        signIn(QStringLiteral("acct@example.com"), QStringLiteral("first-pass")).errorMessage(),
        QStringLiteral("INVALID_PASSWORD"));
    EXPECT_EQ(
        signIn(QStringLiteral("acct@example.com"), QStringLiteral("second-pass")).status, 200);

    ASSERT_EQ(
        post(kDelete, { { QStringLiteral("idToken"), QString::fromLatin1(fresh) } }).status, 200);
    EXPECT_EQ(
        signIn(QStringLiteral("acct@example.com"), QStringLiteral("second-pass")).errorMessage(),
        QStringLiteral("EMAIL_NOT_FOUND"));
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
    EXPECT_EQ(readOwnDocument(s, s.idToken), 404);
}

} // namespace
