/*
 * Tests document writes, creation, reading and malformed requests by sending HTTP requests to the
 * server that CloudFixture starts. Each test signs up an account first, keeps its valid documents
 * under that user's path and passes the account's token with the requests. The table of write
 * cases feeds one parameterised test, which seeds a document, sends a commit and reads the
 * documents back, so a case can prove both what changed and what did not. The remaining tests
 * cover server time, generated ids, value encoding, bad input and the PATCH and DELETE methods.
 */
#include "cloud_fixture.h"

#include <QJsonDocument>

#include <optional>

using namespace kivora::cloud::testing;

namespace {

// One row of the commit table. The JSON is kept as text because the document names hold the user
// id, which is known only after sign-up. A null pointer means that there is no document, which
// differs from "{}", a document without fields.
struct WriteCase {
    const char* name;
    const char* seed; // fields of the document before the commit, or nullptr for none
    const char* writes; // JSON array; $DOC and $OTHER stand for the two documents' names
    // The HTTP status of the commit itself; the reads afterwards have their own expected statuses.
    int status;
    const char* expected; // fields afterwards, or nullptr for no document
    // The default lets rows leave this out, and the second document is then checked to be absent.
    const char* other = nullptr; // fields of the other document afterwards
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter. Without
// it a failure would show the raw bytes of the struct. It must stay in the same namespace as
// WriteCase to be found.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

// An update without a mask replaces the document, while one with a mask touches just the paths
// listed, and a listed path with no value is removed. Increments keep the integer type until a
// double takes part: 5 plus 0.25 gives 5.25. Integers stop at the limit, so 9223372036854775800
// plus 100 gives 9223372036854775807. A commit is all or nothing: in the case of the failing
// write, the first write would set a to 2, but a stays 1. The names become test names, so use
// letters, digits and underscores and keep them unique.
const WriteCase kWriteCases[] = {
    { "set_replaces_the_document", R"({"a":{"integerValue":"1"},"b":{"integerValue":"2"}})",
        R"([{"update":{"name":"$DOC","fields":{"a":{"integerValue":"3"}}}}])", 200,
        R"({"a":{"integerValue":"3"}})" },
    { "merge_keeps_other_fields", R"({"a":{"integerValue":"1"},"b":{"stringValue":"keep"}})",
        R"([{"update":{"name":"$DOC","fields":{"a":{"integerValue":"5"}}},"updateMask":{"fieldPaths":["a"]}}])",
        200, R"({"a":{"integerValue":"5"},"b":{"stringValue":"keep"}})" },
    { "merge_of_a_masked_absent_field_removes_it",
        R"({"a":{"integerValue":"1"},"b":{"integerValue":"2"}})",
        R"([{"update":{"name":"$DOC","fields":{}},"updateMask":{"fieldPaths":["b"]}}])", 200,
        R"({"a":{"integerValue":"1"}})" },
    { "merge_into_a_nested_map",
        R"({"m":{"mapValue":{"fields":{"x":{"integerValue":"1"},"y":{"integerValue":"2"}}}}})",
        R"([{"update":{"name":"$DOC","fields":{"m":{"mapValue":{"fields":{"x":{"integerValue":"9"}}}}}},"updateMask":{"fieldPaths":["m.x"]}}])",
        200,
        R"({"m":{"mapValue":{"fields":{"x":{"integerValue":"9"},"y":{"integerValue":"2"}}}}})" },
    { "merge_creates_a_missing_document", nullptr,
        R"([{"update":{"name":"$DOC","fields":{"a":{"booleanValue":true}}},"updateMask":{"fieldPaths":["a"]}}])",
        200, R"({"a":{"booleanValue":true}})" },
    { "update_of_a_missing_document_is_not_found", nullptr,
        R"([{"update":{"name":"$DOC","fields":{"a":{"integerValue":"1"}}},"updateMask":{"fieldPaths":["a"]},"currentDocument":{"exists":true}}])",
        404, nullptr },
    { "create_over_an_existing_document_fails", R"({"a":{"integerValue":"1"}})",
        R"([{"update":{"name":"$DOC","fields":{"a":{"integerValue":"2"}}},"currentDocument":{"exists":false}}])",
        409, R"({"a":{"integerValue":"1"}})" },
    { "increment_of_an_integer", R"({"n":{"integerValue":"5"}})",
        R"([{"transform":{"document":"$DOC","fieldTransforms":[{"fieldPath":"n","increment":{"integerValue":"-7"}}]}}])",
        200, R"({"n":{"integerValue":"-2"}})" },
    { "increment_of_a_double", R"({"n":{"doubleValue":1.5}})",
        R"([{"transform":{"document":"$DOC","fieldTransforms":[{"fieldPath":"n","increment":{"integerValue":"2"}}]}}])",
        200, R"({"n":{"doubleValue":3.5}})" },
    { "increment_of_an_integer_by_a_double_gives_a_double", R"({"n":{"integerValue":"5"}})",
        R"([{"transform":{"document":"$DOC","fieldTransforms":[{"fieldPath":"n","increment":{"doubleValue":0.25}}]}}])",
        200, R"({"n":{"doubleValue":5.25}})" },
    { "increment_creates_a_missing_field", R"({"a":{"stringValue":"x"}})",
        R"([{"transform":{"document":"$DOC","fieldTransforms":[{"fieldPath":"n","increment":{"integerValue":"3"}}]}}])",
        200, R"({"a":{"stringValue":"x"},"n":{"integerValue":"3"}})" },
    { "increment_replaces_a_non_number", R"({"n":{"stringValue":"x"}})",
        R"([{"transform":{"document":"$DOC","fieldTransforms":[{"fieldPath":"n","increment":{"integerValue":"3"}}]}}])",
        200, R"({"n":{"integerValue":"3"}})" },
    { "increment_saturates_at_the_integer_limit", R"({"n":{"integerValue":"9223372036854775800"}})",
        R"([{"transform":{"document":"$DOC","fieldTransforms":[{"fieldPath":"n","increment":{"integerValue":"100"}}]}}])",
        200, R"({"n":{"integerValue":"9223372036854775807"}})" },
    { "update_transforms_apply_after_the_merge",
        R"({"n":{"integerValue":"1"},"k":{"integerValue":"0"}})",
        R"([{"update":{"name":"$DOC","fields":{"k":{"integerValue":"4"}}},"updateMask":{"fieldPaths":["k"]},"currentDocument":{"exists":true},"updateTransforms":[{"fieldPath":"n","increment":{"integerValue":"10"}}]}])",
        200, R"({"k":{"integerValue":"4"},"n":{"integerValue":"11"}})" },
    { "delete_removes_the_document", R"({"a":{"integerValue":"1"}})", R"([{"delete":"$DOC"}])", 200,
        nullptr },
    { "a_failing_write_undoes_the_whole_commit", R"({"a":{"integerValue":"1"}})",
        R"([{"update":{"name":"$DOC","fields":{"a":{"integerValue":"2"}}}},{"update":{"name":"$OTHER","fields":{}},"updateMask":{"fieldPaths":[]},"currentDocument":{"exists":true}}])",
        404, R"({"a":{"integerValue":"1"}})", nullptr },
    { "writes_of_one_commit_see_each_other", nullptr,
        R"([{"update":{"name":"$DOC","fields":{"n":{"integerValue":"1"}}}},{"transform":{"document":"$DOC","fieldTransforms":[{"fieldPath":"n","increment":{"integerValue":"1"}}]}},{"update":{"name":"$OTHER","fields":{"x":{"nullValue":null}}}}])",
        200, R"({"n":{"integerValue":"2"}})", R"({"x":{"nullValue":null}})" },
    { "a_malformed_value_is_refused", nullptr,
        R"([{"update":{"name":"$DOC","fields":{"a":{"integerValue":"12x"}}}}])", 400, nullptr },
    { "a_name_outside_the_project_is_refused", nullptr,
        R"([{"update":{"name":"projects/other/databases/(default)/documents/users/u/items/x","fields":{}}}])",
        400, nullptr },
    { "a_dot_segment_is_refused", nullptr, R"([{"update":{"name":"$DOC/../..","fields":{}}}])", 400,
        nullptr },
};

// The fixture is already a test class, so the parameter support is mixed in beside it. Each case
// gets its own object and so its own server, and no documents carry over between cases.
class WriteSemantics : public CloudFixture, public ::testing::WithParamInterface<WriteCase> { };

// Keeps "no document" apart from "no fields": null gives nullopt, while "{}" gives an empty
// object.
std::optional<QJsonObject> parseFields(const char* json)
{
    if (!json) {
        return std::nullopt;
    }
    return QJsonDocument::fromJson(json).object();
}

// Runs one row in the order seed, commit, read back. The reads also follow a refused commit, since
// that is where leftovers of a half-applied write would show.
TEST_P(WriteSemantics, leavesTheExpectedDocuments)
{
    const WriteCase& c = GetParam();
    const Session s = signUp(QStringLiteral("owner@example.com"));
    const QString doc = QStringLiteral("users/%1/items/x").arg(s.uid);
    const QString other = QStringLiteral("users/%1/items/y").arg(s.uid);
    // The seed itself goes through a commit without a mask. ASSERT ends the case if it fails,
    // because the results after it would mean nothing.
    if (c.seed) {
        ASSERT_EQ(setDocument(doc, *parseFields(c.seed), s.idToken).status, 200);
    }
    // The names are filled in before the text is parsed, so a placeholder also works inside a
    // longer string: "$DOC/../.." becomes the full name followed by the dot segments.
    QString writes = QString::fromUtf8(c.writes);
    writes.replace(QStringLiteral("$DOC"), docName(doc))
        .replace(QStringLiteral("$OTHER"), docName(other));
    const Reply r = commit(QJsonDocument::fromJson(writes.toUtf8()).array(), s.idToken);
    // EXPECT, not ASSERT, so that the documents are still compared when the status is wrong.
    EXPECT_EQ(r.status, c.status) << r.body.toStdString();

    // Both documents are checked in every case. Rows that do not mention the second one thereby
    // prove that it was not created.
    for (const auto& [path, expected] :
        { std::pair { doc, parseFields(c.expected) }, std::pair { other, parseFields(c.other) } }) {
        const Reply got = getDocument(path, s.idToken);
        if (expected) {
            ASSERT_EQ(got.status, 200) << path.toStdString();
            // JSON objects compare by key and value, so the order of fields in the table does not
            // matter. A field too many fails just as a missing one does.
            EXPECT_EQ(got.object().value(QStringLiteral("fields")).toObject(), *expected)
                << got.body.toStdString();
        } else {
            EXPECT_EQ(got.status, 404) << path.toStdString() << got.body.toStdString();
            EXPECT_EQ(got.errorStatus(), QStringLiteral("NOT_FOUND"));
        }
    }
}

// Uses the row's name as the suffix of the test name instead of an index, so a single case can be
// picked with a filter and keeps its name when rows are moved.
INSTANTIATE_TEST_SUITE_P(Commit, WriteSemantics, ::testing::ValuesIn(kWriteCases),
    [](const ::testing::TestParamInfo<WriteCase>& p) { return std::string(p.param.name); });

class Documents : public CloudFixture { };

// One commit stamps two documents in the two ways a write can carry a transform: attached to an
// update, and as a write of its own. All the times must agree to the nanosecond.
TEST_F(Documents, oneCommitHasOneServerTime)
{
    const Session s = signUp(QStringLiteral("t@example.com"));
    // The clock counts nanoseconds since 1970 and is frozen: 1781000000 seconds give
    // 2026-06-09T10:13:20, and the remaining 123456789 are the fraction.
    server_->switches().setClock([] { return qint64(1781000000123456789); });
    const QJsonArray writes {
        QJsonObject { { QStringLiteral("update"),
                          QJsonObject { { QStringLiteral("name"),
                              docName(QStringLiteral("users/%1/a/1").arg(s.uid)) } } },
            { QStringLiteral("updateTransforms"),
                QJsonArray { QJsonObject { { QStringLiteral("fieldPath"), QStringLiteral("at") },
                    { QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME") } } } } },
        QJsonObject { { QStringLiteral("transform"),
            QJsonObject {
                { QStringLiteral("document"), docName(QStringLiteral("users/%1/a/2").arg(s.uid)) },
                { QStringLiteral("fieldTransforms"),
                    QJsonArray {
                        QJsonObject { { QStringLiteral("fieldPath"), QStringLiteral("at") },
                            { QStringLiteral("setToServerValue"),
                                QStringLiteral("REQUEST_TIME") } } } } } } },
    };
    const Reply r = commit(writes, s.idToken);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // All nine digits of the fraction are expected, so a server that cut the time to milli- or
    // microseconds would fail.
    const QString expected = QStringLiteral("2026-06-09T10:13:20.123456789Z");
    EXPECT_EQ(r.object().value(QStringLiteral("commitTime")).toString(), expected);
    for (const char* id : { "1", "2" }) {
        // Both values are passed in one arg call, so a percent sign within the first could not be
        // taken for the second placeholder.
        const QJsonObject doc
            = getDocument(QStringLiteral("users/%1/a/%2").arg(s.uid, QLatin1String(id)), s.idToken)
                  .object();
        EXPECT_EQ(
            doc.value(QStringLiteral("fields")).toObject().value(QStringLiteral("at")).toObject(),
            ts(expected));
        // The document's own update time has to equal both the stamped field and the commit time.
        EXPECT_EQ(doc.value(QStringLiteral("updateTime")).toString(), expected);
    }
}

TEST_F(Documents, createWithAGivenOrGeneratedId)
{
    const Session s = signUp(QStringLiteral("c@example.com"));
    const QString collection = docsPath(QStringLiteral("/users/%1/notes").arg(s.uid));
    const QByteArray body = R"({"fields":{"text":{"stringValue":"hi"}}})";
    const Reply given
        = send("POST", collection + QStringLiteral("?documentId=n1"), body, s.idToken);
    ASSERT_EQ(given.status, 200) << given.body.toStdString();
    EXPECT_EQ(given.object().value(QStringLiteral("name")).toString(),
        docName(QStringLiteral("users/%1/notes/n1").arg(s.uid)));
    // The same id a second time is a conflict: creating never overwrites.
    EXPECT_EQ(
        send("POST", collection + QStringLiteral("?documentId=n1"), body, s.idToken).status, 409);

    // Without documentId the server picks the id, and the reply's name is the one place to learn
    // it.
    const Reply generated = send("POST", collection, body, s.idToken);
    ASSERT_EQ(generated.status, 200);
    const QString name = generated.object().value(QStringLiteral("name")).toString();
    // Section -1 is the last path segment, the id, which has to be 20 characters long.
    EXPECT_EQ(name.section(QLatin1Char('/'), -1).size(), 20);
    // Drops the first five segments (projects, project id, databases, database and documents),
    // leaving the relative path that getDocument expects.
    EXPECT_EQ(getDocument(name.section(QLatin1Char('/'), 5), s.idToken)
                  .object()
                  .value(QStringLiteral("fields"))
                  .toObject(),
        QJsonObject({ { QStringLiteral("text"), str(QStringLiteral("hi")) } }));
}

TEST_F(Documents, valuesComeBackAsTheProtocolEncodesThem)
{
    const Session s = signUp(QStringLiteral("v@example.com"));
    // Some values are sent in a form that the server has to rewrite. The integer 7 is a JSON
    // number here and comes back as the string "7". The time 03:04:05 at +03:00 comes back as
    // 00:04:05 in UTC with its last nanosecond kept. NaN travels as a string because JSON has no
    // number for it.
    const QByteArray fields = R"({
        "s":{"stringValue":"Habari"}, "i":{"integerValue":"-42"}, "d":{"doubleValue":0.5},
        "b":{"booleanValue":false}, "n":{"nullValue":null},
        "t":{"timestampValue":"2026-01-02T03:04:05.000000001+03:00"},
        "m":{"mapValue":{"fields":{"k":{"integerValue":7}}}},
        "a":{"arrayValue":{"values":[{"stringValue":"x"},{"doubleValue":"NaN"}]}}})";
    ASSERT_EQ(setDocument(QStringLiteral("users/%1/v/1").arg(s.uid),
                  QJsonDocument::fromJson(fields).object(), s.idToken)
                  .status,
        200);
    const QJsonObject got = getDocument(QStringLiteral("users/%1/v/1").arg(s.uid), s.idToken)
                                .object()
                                .value(QStringLiteral("fields"))
                                .toObject();
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "s":{"stringValue":"Habari"}, "i":{"integerValue":"-42"}, "d":{"doubleValue":0.5},
        "b":{"booleanValue":false}, "n":{"nullValue":null},
        "t":{"timestampValue":"2026-01-02T00:04:05.000000001Z"},
        "m":{"mapValue":{"fields":{"k":{"integerValue":"7"}}}},
        "a":{"arrayValue":{"values":[{"stringValue":"x"},{"doubleValue":"NaN"}]}}})")
                                     .object();
    // Comparing the whole object also catches fields that were added or lost, including those
    // inside the map and the array.
    EXPECT_EQ(got, expected);
}

TEST_F(Documents, malformedRequestsAreBadRequests)
{
    const Session s = signUp(QStringLiteral("m@example.com"));
    // The first three are bad bodies: no JSON at all, an unknown kind of write and a query without
    // a collection. The others are bad paths: an empty segment, and encoded slashes, which must
    // not be taken as part of a name or as a separator.
    const struct {
        QByteArray method;
        QString path;
        QByteArray body;
    } cases[] = {
        { "POST", docsPath(QStringLiteral(":commit")), "not json" },
        { "POST", docsPath(QStringLiteral(":commit")), R"({"writes":[{"frobnicate":{}}]})" },
        { "POST", docsPath(QStringLiteral(":runQuery")), R"({"structuredQuery":{"from":[]}})" },
        { "GET", docsPath(QStringLiteral("/users//x")), {} },
        { "GET", docsPath(QStringLiteral("/users/%2F..")), {} },
        { "GET", docsPath(QStringLiteral("/users/a%2Fb/items/c")), {} },
    };
    for (const auto& c : cases) {
        // Uses send directly, since post takes a JSON object and could not carry a body such as
        // "not json".
        const Reply r = send(c.method, c.path, c.body, s.idToken);
        EXPECT_EQ(r.status, 400) << c.path.toStdString() << " " << r.body.toStdString();
        // The error body repeats the status as a number, so a bare 400 without the JSON error
        // object fails too.
        EXPECT_EQ(r.object()
                      .value(QStringLiteral("error"))
                      .toObject()
                      .value(QStringLiteral("code"))
                      .toInt(),
            400);
    }
}

TEST_F(Documents, patchAndDeleteOnTheDocumentPath)
{
    const Session s = signUp(QStringLiteral("p@example.com"));
    const QString path = docsPath(QStringLiteral("/users/%1/p/1").arg(s.uid));
    // The precondition is checked first, while the document is still absent. It has to give 404
    // and must not create the document.
    EXPECT_EQ(send("PATCH", path + QStringLiteral("?currentDocument.exists=true"),
                  R"({"fields":{}})", s.idToken)
                  .status,
        404);
    // Without a mask or precondition, PATCH creates the missing document. The later steps rely on
    // it, hence ASSERT.
    ASSERT_EQ(send("PATCH", path,
                  R"({"fields":{"a":{"integerValue":"1"},"b":{"integerValue":"2"}}})", s.idToken)
                  .status,
        200);
    // The mask names just a, so b keeps its 2; without the mask b would be gone. The merged result
    // is read from the reply itself.
    const Reply merged = send("PATCH", path + QStringLiteral("?updateMask.fieldPaths=a"),
        R"({"fields":{"a":{"integerValue":"3"}}})", s.idToken);
    EXPECT_EQ(merged.object().value(QStringLiteral("fields")).toObject(),
        QJsonObject({ { QStringLiteral("a"), num(3) }, { QStringLiteral("b"), num(2) } }));
    EXPECT_EQ(send("DELETE", path, {}, s.idToken).status, 200);
    // A successful delete is confirmed by reading the same path again.
    EXPECT_EQ(send("GET", path, {}, s.idToken).status, 404);
}

} // namespace
