/*
 * Sends commits sized exactly at a limit and one past it, and checks that the first is accepted
 * and the second is refused with the limit named. Free functions build nested fields and dotted
 * paths of a wanted size, the fixture wraps them into write objects, and a table of lambdas turns
 * a number into the writes for it. The fixture signs up one user first, because the writes go out
 * under that user's token and mostly to that user's document. Between the two commits of a row the
 * document is reset, so what is read back shows what the refused commit left.
 */
#include "cloud_fixture.h"

#include <QElapsedTimer>

#include <functional>

using namespace kivora::cloud::testing;

namespace {

// A value of maps nested `depth` deep: {"m": {"m": ... {"x": 1}}}.
QJsonObject nestedMap(int depth)
{
    // Wrapping goes from the inside out and the outer fields object is not counted: depth 0 gives
    // just x, depth 2 gives x inside two maps.
    QJsonObject fields { { QStringLiteral("x"), num(1) } };
    for (int i = 0; i < depth; ++i) {
        fields = QJsonObject { { QStringLiteral("m"),
            QJsonObject { { QStringLiteral("mapValue"),
                QJsonObject { { QStringLiteral("fields"), fields } } } } } };
    }
    return fields;
}

// Fields holding a number at the path of `count` segments "m.m...m".
QJsonObject leafAt(int count)
{
    // The leaf is already one segment, so the loop starts at 1: a count of 3 puts two maps around
    // the number.
    QJsonObject fields { { QStringLiteral("m"), num(1) } };
    for (int i = 1; i < count; ++i) {
        fields = QJsonObject { { QStringLiteral("m"),
            QJsonObject { { QStringLiteral("mapValue"),
                QJsonObject { { QStringLiteral("fields"), fields } } } } } };
    }
    return fields;
}

// A dotted path of n one-letter segments is 2n - 1 bytes long, so 20 segments take 39 bytes.
QString segments(int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        parts << QStringLiteral("m");
    }
    return parts.join(QLatin1Char('.'));
}

class Limits : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        user_ = signUp(QStringLiteral("limits@example.com"));
    }

public:
    // Public: the case table's builders call them through a fixture reference.
    QString own() const { return QStringLiteral("users/") + user_.uid; }
    QJsonObject update(const QString& relative, const QJsonObject& fields) const
    {
        return QJsonObject { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), docName(relative) },
                { QStringLiteral("fields"), fields } } } };
    }
    // The mask should name a path that exists in the fields; in Firestore's commit format a masked
    // path without a value means deletion.
    QJsonObject merge(const QString& relative, const QJsonObject& fields, const QString& path) const
    {
        QJsonObject write = update(relative, fields);
        write.insert(QStringLiteral("updateMask"),
            QJsonObject { { QStringLiteral("fieldPaths"), QJsonArray { path } } });
        return write;
    }
    void expectLimit(const Reply& reply, const char* limit) const
    {
        EXPECT_EQ(reply.status, 400) << reply.body.left(300).toStdString();
        EXPECT_EQ(reply.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
        // A substring is compared, so the wording around the number and its unit may change
        // freely.
        EXPECT_TRUE(reply.errorMessage().contains(QLatin1String(limit)))
            << reply.errorMessage().toStdString();
    }
    Session user_;
};

// Each limit at its edge: the limit itself is accepted, one more is refused with a message
// naming it, and nothing of the refused write is stored.
TEST_F(Limits, EachLimitHoldsAtItsEdge)
{
    const struct {
        const char* name;
        std::function<QJsonArray(Limits&, int)> writes;
        int limit;
        const char* message;
    } cases[] = {
        { "depth of maps in a value",
            [](Limits& t, int n) { return QJsonArray { t.update(t.own(), nestedMap(n)) }; }, 20,
            "20 levels" },
        { "segments of a field path",
            [](Limits& t, int n) {
                // At 21 segments the value holds 20 nested maps, still within the depth limit, so
                // it is the path that gets refused.
                return QJsonArray { t.merge(t.own(), leafAt(n), segments(n)) };
            },
            20, "20 segments" },
        { "bytes of a field path",
            [](Limits& t, int n) {
                const QString name(n, QLatin1Char('f'));
                return QJsonArray { t.merge(t.own(), { { name, num(1) } }, name) };
            },
            1500, "1500 bytes" },
        { "bytes of a field name",
            [](Limits& t, int n) {
                return QJsonArray { t.update(t.own(), { { QString(n, QLatin1Char('f')), num(1) } }) };
            },
            1500, "1500 bytes" },
        { "bytes of a document id",
            [](Limits& t, int n) {
                // The writer names themselves as owner of a new business, which lets the 1500-byte
                // id through the access rules.
                return QJsonArray { t.update(QStringLiteral("businesses/") + QString(n, QLatin1Char('b')),
                    { { QStringLiteral("ownerUid"), str(t.user_.uid) } }) };
            },
            1500, "1500 bytes" },
        { "writes in a commit",
            [](Limits& t, int n) {
                QJsonArray writes;
                for (int i = 0; i < n; ++i) {
                    writes.append(t.update(t.own(), { { QStringLiteral("i"), num(i) } }));
                }
                return writes;
            },
            500, "500 writes" },
        { "bytes of a document",
            [](Limits& t, int n) {
                // {"s":{"stringValue":"..."}} is 24 bytes besides the text.
                return QJsonArray { t.update(
                    t.own(), { { QStringLiteral("s"), str(QString(n - 24, QLatin1Char('x'))) } }) };
            },
            1048576, "1048576 bytes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply atLimit = commit(c.writes(*this, c.limit), user_.idToken);
        EXPECT_EQ(atLimit.status, 200) << atLimit.body.left(300).toStdString();
        // Replaces the accepted content with a known field; the comparison below depends on it,
        // hence the assertion.
        ASSERT_EQ(setDocument(own(), { { QStringLiteral("keep"), num(7) } }, user_.idToken).status, 200);
        expectLimit(commit(c.writes(*this, c.limit + 1), user_.idToken), c.message);
        EXPECT_EQ(getDocument(own(), user_.idToken).object().value(QStringLiteral("fields")).toObject(),
            (QJsonObject { { QStringLiteral("keep"), num(7) } }));
    }
}

TEST_F(Limits, AHugeFieldPathIsRefusedQuicklyAndTheServerGoesOn)
{
    QElapsedTimer timer;
    timer.start();
    // 10000 segments make 19999 bytes, past the segment limit as well as the byte limit. The
    // expected message names bytes, so the length has to be checked before the number of segments
    // is reported.
    const QString path = segments(10000);
    expectLimit(commit({ merge(own(), { { QStringLiteral("m"), num(1) } }, path) }, user_.idToken),
        "1500 bytes");
    QJsonObject transform { { QStringLiteral("transform"),
        QJsonObject { { QStringLiteral("document"), docName(own()) },
            { QStringLiteral("fieldTransforms"),
                QJsonArray { QJsonObject { { QStringLiteral("fieldPath"), path },
                    { QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME") } } } } } } };
    expectLimit(commit({ transform }, user_.idToken), "1500 bytes");
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(setDocument(own(), { { QStringLiteral("a"), num(1) } }, user_.idToken).status, 200);
}

} // namespace
