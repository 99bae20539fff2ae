/*
 * Runs a CloudServer on a temporary data directory for each test and gives the tests blocking
 * helpers to talk to it over HTTP. The document and account helpers build a path and a JSON body
 * and end in send, which waits for the reply and copies it into a plain Reply. Sessions from
 * signUp or phoneAccount supply the token that the other helpers pass on. The last functions wrap
 * single values in the typed JSON form that the server uses.
 */
#include "cloud_fixture.h"

#include "access_rules.h"
#include "cloud_admin.h"

#include <QBuffer>
#include <QEventLoop>
#include <QTimer>

namespace kivora::cloud::testing {

// A failed ASSERT here makes GoogleTest skip the test body, so tests can rely on a running server.
void CloudFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    CloudServerOptions options;
    options.dataDir = dir_.path();
    // Called after the data directory is set and before the server is made, so a derived fixture
    // can still change any option.
    configure(options);
    server_ = std::make_unique<CloudServer>(options);
    QString error;
    ASSERT_TRUE(server_->start(&error)) << error.toStdString();
    ASSERT_NE(server_->port(), 0);
}

void CloudFixture::TearDown()
{
    // TearDown also runs when SetUp failed early, and then there may be no server to stop.
    if (server_) {
        server_->stop();
    }
}

// Turns Qt's asynchronous request into a blocking call by running a local event loop.
Reply CloudFixture::send(const QByteArray& method, const QString& path, const QByteArray& body,
    const QByteArray& token, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request(QUrl(server_->baseUrl().toString() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // An empty token sends no Authorization header at all, which is how a test acts as a
    // signed-out caller.
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    // Applied last, so a header given here replaces one set above, such as the content type.
    for (const auto& [key, val] : headers) {
        request.setRawHeader(key, val);
    }
    auto* buffer = new QBuffer;
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    QNetworkReply* reply = nam_.sendCustomRequest(request, method, buffer);
    // The request reads from the buffer while it runs, so the buffer must live as long as the
    // reply. The reply exists only after sending, hence the late parent; deleting the reply then
    // frees both.
    buffer->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 20 seconds, so a server that never answers fails a test instead of
    // hanging the run.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    // Without an HTTP response the attribute is empty and the status becomes 0, which matches no
    // expected code.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.error = reply->error();
    reply->deleteLater();
    return out;
}

Reply CloudFixture::post(const QString& path, const QJsonObject& body, const QByteArray& token)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

Session CloudFixture::signUp(const QString& email, const QString& password)
{
    const Reply r = post(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k"),
        QJsonObject { { QStringLiteral("email"), email }, { QStringLiteral("password"), password },
            { QStringLiteral("returnSecureToken"), true } });
    // EXPECT because ASSERT cannot be used in a function that returns a value. After a failure the
    // session comes back with empty fields.
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject o = r.object();
    return Session { o.value(QStringLiteral("localId")).toString(),
        o.value(QStringLiteral("idToken")).toString().toLatin1(),
        o.value(QStringLiteral("refreshToken")).toString() };
}

// Creates the account directly through the admin interface, then signs in over HTTP to get a
// token. The password has to be the same in both steps, and the refresh token is left empty.
Session CloudFixture::phoneAccount(const QString& phone)
{
    const QString email = AccessRules::phoneHolderEmail(phone);
    server_->withAdmin([&](CloudAdmin& admin) {
        // ASSERT is allowed here because the lambda returns nothing; it leaves just the lambda,
        // and the sign-in below still runs.
        ASSERT_TRUE(admin.createAccount(email, QStringLiteral("secret123")));
    });
    const Reply r = post(
        QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k"),
        { { QStringLiteral("email"), email },
            { QStringLiteral("password"), QStringLiteral("secret123") },
            { QStringLiteral("returnSecureToken"), true } });
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return { r.object().value(QStringLiteral("localId")).toString(),
        r.object().value(QStringLiteral("idToken")).toString().toLatin1(), {} };
}

QString CloudFixture::docName(const QString& relative) const
{
    return QStringLiteral("projects/%1/databases/(default)/documents/%2")
        .arg(QLatin1String(kProject), relative);
}

// The suffix brings its own separator: "/users/u" for a document, ":commit" for an action. docName
// above adds the slash itself.
QString CloudFixture::docsPath(const QString& suffix) const
{
    return QStringLiteral("/v1/projects/%1/databases/(default)/documents%2")
        .arg(QLatin1String(kProject), suffix);
}

Reply CloudFixture::commit(const QJsonArray& writes, const QByteArray& token)
{
    return post(docsPath(QStringLiteral(":commit")),
        QJsonObject { { QStringLiteral("writes"), writes } }, token);
}

// Sends no update mask, so the given fields replace the whole document.
Reply CloudFixture::setDocument(
    const QString& relative, const QJsonObject& fields, const QByteArray& token)
{
    return commit(QJsonArray { QJsonObject { { QStringLiteral("update"),
                      QJsonObject { { QStringLiteral("name"), docName(relative) },
                          { QStringLiteral("fields"), fields } } } } },
        token);
}

Reply CloudFixture::getDocument(const QString& relative, const QByteArray& token)
{
    return send("GET", docsPath(QLatin1Char('/') + relative), {}, token);
}

Reply CloudFixture::runQuery(
    const QString& parentRelative, const QJsonObject& structuredQuery, const QByteArray& token)
{
    // An empty parent gives "documents:runQuery", and "users/u" gives
    // "documents/users/u:runQuery".
    const QString parent = parentRelative.isEmpty() ? QString() : QLatin1Char('/') + parentRelative;
    return post(docsPath(parent + QStringLiteral(":runQuery")),
        QJsonObject { { QStringLiteral("structuredQuery"), structuredQuery } }, token);
}

QJsonObject str(const QString& s)
{
    return QJsonObject { { QStringLiteral("stringValue"), s } };
}
// The integer is written as a string, since a JSON number read as a double is exact only up to
// 2^53.
QJsonObject num(qint64 i)
{
    return QJsonObject { { QStringLiteral("integerValue"), QString::number(i) } };
}
QJsonObject dbl(double d)
{
    return QJsonObject { { QStringLiteral("doubleValue"), d } };
}
QJsonObject ts(const QString& t)
{
    return QJsonObject { { QStringLiteral("timestampValue"), t } };
}

} // namespace kivora::cloud::testing
