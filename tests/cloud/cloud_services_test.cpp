/*
 * Exercises the cloud server over HTTP: callable functions, the App Check exchange, image uploads
 * and place look-ups, plus direct seeding through the admin interface. Callables adds five small
 * handlers to the fixture's server in SetUp, and its tests reach them through call(), which posts
 * a raw body to a project and region path. Uploads adds nothing to the fixture and sends its
 * requests directly. The larger checks are tables whose rows hold one request and its expected
 * answer, with a null text where the wording is not pinned.
 */
#include "cloud_admin.h"
#include "cloud_fixture.h"

#include <QJsonDocument>

using namespace kivora::cloud;
using namespace kivora::cloud::testing;

namespace {

// The path names the project, then the region. Both must match for a function to be found: the
// same function under europe-west1 is expected to give 404.
const QString kCallPath = QStringLiteral("/demo/us-central1/");

class Callables : public CloudFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the handlers below are registered on server_.
        CloudFixture::SetUp();
        auto& f = server_->functions();
        // Echoes what the server made of the request. A caller without a uid becomes an explicit
        // JSON null, so a test can tell "anonymous" from a missing key.
        f.add(QStringLiteral("whoAmI"), [](CallContext& c) -> QJsonValue {
            return QJsonObject { { QStringLiteral("uid"),
                                     c.uid ? QJsonValue(*c.uid) : QJsonValue(QJsonValue::Null) },
                { QStringLiteral("data"), c.data } };
        });
        // The code is given in lower case with a hyphen; the client is expected to see it as
        // FAILED_PRECONDITION with HTTP 400, and the object as error.details.
        f.add(QStringLiteral("refuse"), [](CallContext&) -> QJsonValue {
            throw CallableError(QStringLiteral("failed-precondition"), QStringLiteral("Not yet."),
                QJsonObject { { QStringLiteral("step"), 2 } });
        });
        // This is a plain C++ exception and not a CallableError, so its text must stay on the
        // server. The table below expects the word INTERNAL in its place.
        f.add(QStringLiteral("crash"),
            [](CallContext&) -> QJsonValue { throw std::runtime_error("secret detail"); });
        f.add(
            QStringLiteral("nothing"), [](CallContext&) -> QJsonValue { return QJsonValue::Null; });
        f.add(QStringLiteral("stamp"), [](CallContext& c) -> QJsonValue {
            // Server functions write past the rules, as themselves.
            const QJsonArray writes { QJsonObject { { QStringLiteral("update"),
                QJsonObject { { QStringLiteral("name"),
                                  c.admin.documentName(QStringLiteral("platform_config/stamp")) },
                    { QStringLiteral("fields"),
                        QJsonObject {
                            { QStringLiteral("by"), str(c.uid.value_or(QString())) } } } } } } };
            QString error;
            // A failed commit becomes a callable error, so the test stops at the status check
            // instead of at a document that was not written.
            if (!c.admin.commit(writes, &error)) {
                throw CallableError(QStringLiteral("internal"), error);
            }
            return true;
        });
    }
    // The body goes out exactly as given, without adding the data envelope, so that tests can also
    // send malformed ones. An empty token means an anonymous call.
    Reply call(const QString& name, const QByteArray& body, const QByteArray& token = {})
    {
        return send("POST", kCallPath + name, body, token);
    }
};

TEST_F(Callables, resultEnvelopeAndIdentityFromTheToken)
{
    const Session s = signUp(QStringLiteral("caller@example.com"));
    // The data claims another uid; only the token counts.
    const Reply r = call(QStringLiteral("whoAmI"),
        R"({"data":{"uid":"someone-else","phone":"+255700000001"}})", s.idToken);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject result = r.object().value(QStringLiteral("result")).toObject();
    EXPECT_EQ(result.value(QStringLiteral("uid")).toString(), s.uid);
    EXPECT_EQ(
        result.value(QStringLiteral("data")).toObject().value(QStringLiteral("phone")).toString(),
        QStringLiteral("+255700000001"));

    const Reply anonymous = call(QStringLiteral("whoAmI"), R"({"data":null})");
    EXPECT_EQ(anonymous.status, 200);
    // isNull() is false for a missing key, which reads as undefined, so this also proves that uid
    // is present in the answer.
    EXPECT_TRUE(anonymous.object()
                    .value(QStringLiteral("result"))
                    .toObject()
                    .value(QStringLiteral("uid"))
                    .isNull());

    const Reply empty = call(QStringLiteral("nothing"), R"({"data":null})");
    EXPECT_EQ(empty.status, 200);
    // A handler that returns null must still produce the result key; checking the value alone
    // would not show whether the key was there.
    EXPECT_TRUE(empty.object().contains(QStringLiteral("result")));

    ASSERT_EQ(call(QStringLiteral("stamp"), R"({"data":null})", s.idToken).status, 200);
    // The whole value object is compared, type tag included, so a uid stored as anything but a
    // string value fails too.
    EXPECT_EQ(getDocument(QStringLiteral("platform_config/stamp"), {})
                  .object()
                  .value(QStringLiteral("fields"))
                  .toObject()
                  .value(QStringLiteral("by"))
                  .toObject(),
        str(s.uid));
}

TEST_F(Callables, errorsCarryStatusAndHttpCode)
{
    // Each row is one request and its expected answer. A null message leaves the wording
    // unchecked, while the HTTP code and the status are compared in each row.
    const struct {
        const char* what;
        QString name;
        QByteArray body;
        QByteArray token;
        int http;
        const char* status;
        const char* message;
    } cases[] = {
        { "handler error", QStringLiteral("refuse"), R"({"data":{}})", {}, 400,
            "FAILED_PRECONDITION", "Not yet." },
        { "handler fault is hidden", QStringLiteral("crash"), R"({"data":{}})", {}, 500, "INTERNAL",
            "INTERNAL" },
        { "unknown function", QStringLiteral("nope"), R"({"data":{}})", {}, 404, "NOT_FOUND",
            nullptr },
        { "body without data", QStringLiteral("whoAmI"), R"({"payload":1})", {}, 400,
            "INVALID_ARGUMENT", "Bad Request" },
        { "body not JSON", QStringLiteral("whoAmI"), "data=1", {}, 400, "INVALID_ARGUMENT",
            "Bad Request" },
        { "bad token is not anonymous", QStringLiteral("whoAmI"), R"({"data":{}})",
            "bad.token.here", 401, "UNAUTHENTICATED", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = call(c.name, c.body, c.token);
        EXPECT_EQ(r.status, c.http) << r.body.toStdString();
        EXPECT_EQ(r.errorStatus(), QLatin1String(c.status));
        if (c.message) {
            EXPECT_EQ(r.errorMessage(), QLatin1String(c.message));
        }
    }
    // The table does not look at details, so this second call checks that the number 2 thrown by
    // the handler arrives unchanged.
    const Reply detailed = call(QStringLiteral("refuse"), R"({"data":{}})");
    EXPECT_EQ(detailed.object()
                  .value(QStringLiteral("error"))
                  .toObject()
                  .value(QStringLiteral("details"))
                  .toObject()
                  .value(QStringLiteral("step"))
                  .toInt(),
        2);
    EXPECT_EQ(
        send("POST", QStringLiteral("/demo/europe-west1/whoAmI"), R"({"data":{}})").status, 404);
}

TEST_F(Callables, appCheckTokensAreExchangedAndChecked)
{
    const Reply exchange = post(QStringLiteral("/firebaseappcheck.googleapis.com/v1/projects/demo/"
                                               "apps/1:123:windows:abc:exchangeDebugToken?key=k"),
        { { QStringLiteral("debugToken"), QStringLiteral("debug-123") } });
    ASSERT_EQ(exchange.status, 200) << exchange.body.toStdString();
    EXPECT_EQ(exchange.object().value(QStringLiteral("ttl")).toString(), QStringLiteral("3600s"));
    // The exchanged token travels as a header value, hence the conversion to bytes.
    const QByteArray token = exchange.object().value(QStringLiteral("token")).toString().toLatin1();
    EXPECT_EQ(send("POST", kCallPath + QStringLiteral("nothing"), R"({"data":null})", {},
                  { { "X-Firebase-AppCheck", token } })
                  .status,
        200);
    // Other tests call this function with no App Check header and get 200, so the header is
    // optional here, but a wrong one is refused and not ignored.
    EXPECT_EQ(send("POST", kCallPath + QStringLiteral("nothing"), R"({"data":null})", {},
                  { { "X-Firebase-AppCheck", "forged" } })
                  .status,
        401);
}

TEST_F(Callables, theEmbeddingSideSeedsReadOnlyDocuments)
{
    // A second server with a data directory of its own, so the seeded document cannot come from
    // the fixture's server.
    CloudServerOptions options;
    options.dataDir = dir_.path() + QStringLiteral("/seeded");
    options.projectId = QStringLiteral("demo");
    CloudServer seeded(options);
    ASSERT_TRUE(seeded.start());
    // The result is carried out of the lambda by reference and read right after withAdmin()
    // returns, so the test relies on the lambda having run by then.
    bool stored = false;
    seeded.withAdmin([&](CloudAdmin& admin) {
        stored = admin.commit(QJsonArray { QJsonObject { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"),
                              admin.documentName(QStringLiteral("platform_config/app")) },
                { QStringLiteral("fields"),
                    QJsonObject {
                        { QStringLiteral("minVersion"), str(QStringLiteral("1.3.0")) } } } } } } });
    });
    EXPECT_TRUE(stored);
    QString read;
    seeded.withAdmin([&](CloudAdmin& admin) {
        // The admin read yields the fields directly, without the "fields" wrapper of the HTTP
        // answer. A missing document falls back to an empty object and so to an empty string,
        // which fails the comparison below.
        read = admin.getDocument(QStringLiteral("platform_config/app"))
                   .value_or(QJsonObject())
                   .value(QStringLiteral("minVersion"))
                   .toObject()
                   .value(QStringLiteral("stringValue"))
                   .toString();
    });
    EXPECT_EQ(read, QStringLiteral("1.3.0"));
}

class Uploads : public CloudFixture { };

TEST_F(Uploads, storesImagesAndServesThemBack)
{
    const Session s = signUp(QStringLiteral("up@example.com"));
    // The length 8 is passed explicitly for the signature bytes; with the padding the file has 108
    // bytes, and all must come back.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x');
    const Reply r = send("POST", QStringLiteral("/v1/files?kind=logo"), png, s.idToken,
        { { "Content-Type", "image/png" } });
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    const QUrl url(r.object().value(QStringLiteral("url")).toString());
    ASSERT_TRUE(url.isValid());
    // Only the path of the returned address is used, and no token is sent: a stored image can be
    // fetched without signing in.
    const Reply back = send("GET", url.path());
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.body, png);

    // The size limit is inclusive: 5 * 1024 * 1024 = 5242880 bytes pass and 5242881 give 413. The
    // bodies are plain 'a' bytes, so the rows differ just in kind, declared type, size and token.
    const struct {
        const char* what;
        QString query;
        QByteArray type;
        qsizetype bytes;
        QByteArray token;
        int status;
        const char* error;
    } cases[] = {
        { "exactly five mebibytes", QStringLiteral("kind=receipt"), "image/jpeg", 5242880,
            s.idToken, 201, nullptr },
        { "one byte more", QStringLiteral("kind=receipt"), "image/jpeg", 5242881, s.idToken, 413,
            "too-large" },
        { "empty file", QStringLiteral("kind=return"), "image/webp", 0, s.idToken, 400, "empty" },
        { "unknown kind", QStringLiteral("kind=avatar"), "image/png", 10, s.idToken, 400,
            "bad-kind" },
        { "not an image type", QStringLiteral("kind=logo"), "text/html", 10, s.idToken, 415,
            "unsupported-type" },
        { "no token", QStringLiteral("kind=logo"), "image/png", 10, {}, 401, "unauthenticated" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply u = send("POST", QStringLiteral("/v1/files?") + c.query,
            QByteArray(c.bytes, 'a'), c.token, { { "Content-Type", c.type } });
        EXPECT_EQ(u.status, c.status);
        if (c.error) {
            EXPECT_EQ(u.object().value(QStringLiteral("error")).toString(), QLatin1String(c.error));
        }
    }
}

TEST_F(Uploads, placeLookupNeedsAKeyAndAnswersArrays)
{
    const QList<QPair<QByteArray, QByteArray>> key { { "X-CSCAPI-KEY", "0123" } };
    const Reply states = send("GET", QStringLiteral("/v1/countries/KE/states"), {}, {}, key);
    ASSERT_EQ(states.status, 200);
    // The steps below take the state code from the first entry, so an empty list ends the test
    // here.
    ASSERT_FALSE(states.array().isEmpty());
    const QJsonObject first = states.array().first().toObject();
    EXPECT_FALSE(first.value(QStringLiteral("name")).toString().isEmpty());
    EXPECT_FALSE(first.value(QStringLiteral("iso2")).toString().isEmpty());

    const QString code = first.value(QStringLiteral("iso2")).toString();
    const Reply cities
        = send("GET", QStringLiteral("/v1/countries/KE/states/%1/cities").arg(code), {}, {}, key);
    ASSERT_EQ(cities.status, 200);
    EXPECT_FALSE(cities.array().isEmpty());
    EXPECT_TRUE(cities.array().first().toObject().contains(QStringLiteral("name")));

    EXPECT_TRUE(
        send("GET", QStringLiteral("/v1/countries/XX/states"), {}, {}, key).array().isEmpty());
    // The same path answered 200 above with the key, so the 401 comes from the missing header
    // alone.
    EXPECT_EQ(send("GET", QStringLiteral("/v1/countries/KE/states")).status, 401);
}

} // namespace
