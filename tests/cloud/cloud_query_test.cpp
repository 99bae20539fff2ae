/*
 * Runs structured queries against a small set of customers and compares the ids that come back,
 * order included. Each table entry holds a query as JSON with its expected ids and becomes a test
 * of its own through a value parameter. The fixture stores the documents anew for each test as the
 * owner of business b1, so the business is written before the customers below it. Results are
 * reduced to the last part of the document name before comparing.
 */
#include "cloud_fixture.h"

#include <QJsonDocument>

using namespace kivora::cloud::testing;

namespace {

struct QueryCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique.
    const char* name;
    const char* query; // structuredQuery JSON
    QStringList ids; // expected document ids, in order
};

// GoogleTest finds this overload by argument lookup and prints the name in place of the object's
// raw bytes.
void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Expected ids follow from the documents in SetUp. Ordering by name gives c1, c4, c5, c2, because
// uppercase letters sort before the lowercase initial of c2, and c3 has no name. A range filter
// matches values of its own type, so c4, whose updatedAt is text, drops out. With the bound one
// second past midnight c5 stays, being one nanosecond later; moving the bound by that nanosecond
// removes it. With no order given the ids decide: c1, c3, c4.
const QueryCase kQueryCases[] = {
    { "equality_filter",
        R"({"from":[{"collectionId":"customers"}],"where":{"fieldFilter":{"field":{"fieldPath":"tier"},"op":"EQUAL","value":{"integerValue":"1"}}}})",
        { "c1", "c3", "c4" } },
    { "equality_matches_an_integer_with_an_equal_double",
        R"({"from":[{"collectionId":"customers"}],"where":{"fieldFilter":{"field":{"fieldPath":"tier"},"op":"EQUAL","value":{"doubleValue":2.0}}}})",
        { "c2" } },
    { "greater_than_on_time_orders_by_time_and_skips_other_types",
        R"({"from":[{"collectionId":"customers"}],"where":{"fieldFilter":{"field":{"fieldPath":"updatedAt"},"op":"GREATER_THAN","value":{"timestampValue":"2026-01-01T00:00:01Z"}}}})",
        { "c5", "c2", "c3" } },
    { "greater_than_keeps_nanoseconds",
        R"({"from":[{"collectionId":"customers"}],"where":{"fieldFilter":{"field":{"fieldPath":"updatedAt"},"op":"GREATER_THAN","value":{"timestampValue":"2026-01-01T00:00:01.000000001Z"}}}})",
        { "c2", "c3" } },
    { "order_by_leaves_out_documents_without_the_field",
        R"({"from":[{"collectionId":"customers"}],"orderBy":[{"field":{"fieldPath":"name"}}]})",
        { "c1", "c4", "c5", "c2" } },
    { "descending_order_with_a_limit",
        R"({"from":[{"collectionId":"customers"}],"orderBy":[{"field":{"fieldPath":"name"},"direction":"DESCENDING"}],"limit":2})",
        { "c2", "c5" } },
    { "filters_combined_with_and",
        R"({"from":[{"collectionId":"customers"}],"where":{"compositeFilter":{"op":"AND","filters":[
            {"fieldFilter":{"field":{"fieldPath":"tier"},"op":"EQUAL","value":{"integerValue":"1"}}},
            {"fieldFilter":{"field":{"fieldPath":"updatedAt"},"op":"GREATER_THAN","value":{"timestampValue":"2025-06-01T00:00:00Z"}}}]}},
            "orderBy":[{"field":{"fieldPath":"updatedAt"},"direction":"DESCENDING"}]})",
        { "c3", "c1" } },
    { "equality_on_a_nested_field",
        R"({"from":[{"collectionId":"customers"}],"where":{"fieldFilter":{"field":{"fieldPath":"address.city"},"op":"EQUAL","value":{"stringValue":"Arusha"}}}})",
        { "c4" } },
    { "limit_wrapped_as_an_object",
        R"({"from":[{"collectionId":"customers"}],"limit":{"value":1}})", { "c1" } },
    { "no_match_gives_no_documents",
        R"({"from":[{"collectionId":"customers"}],"where":{"fieldFilter":{"field":{"fieldPath":"tier"},"op":"EQUAL","value":{"integerValue":"9"}}}})",
        {} },
};

class Queries : public CloudFixture, public ::testing::WithParamInterface<QueryCase> {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        owner_ = signUp(QStringLiteral("owner@example.com"));
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1"),
                      { { QStringLiteral("ownerUid"), str(owner_.uid) } }, owner_.idToken)
                      .status,
            200);
        // The odd values serve particular queries: c2 keeps its tier as a double, c3 lacks a name,
        // c4 has text in updatedAt and the nested city, c5 has no tier.
        const char* docs[][2] = {
            { "c1",
                R"({"name":{"stringValue":"Amina"},"tier":{"integerValue":"1"},"updatedAt":{"timestampValue":"2025-12-31T23:59:59Z"}})" },
            { "c2",
                R"({"name":{"stringValue":"baraka"},"tier":{"doubleValue":2},"updatedAt":{"timestampValue":"2026-01-01T00:00:02Z"}})" },
            { "c3",
                R"({"tier":{"integerValue":"1"},"updatedAt":{"timestampValue":"2026-01-01T00:00:03Z"}})" },
            { "c4",
                R"({"name":{"stringValue":"Chausiku"},"tier":{"integerValue":"1"},"updatedAt":{"stringValue":"2027"},"address":{"mapValue":{"fields":{"city":{"stringValue":"Arusha"}}}}})" },
            { "c5",
                R"({"name":{"stringValue":"Zuberi"},"updatedAt":{"timestampValue":"2026-01-01T00:00:01.000000001Z"}})" },
        };
        for (const auto& [id, fields] : docs) {
            ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/customers/") + QLatin1String(id),
                          QJsonDocument::fromJson(fields).object(), owner_.idToken)
                          .status,
                200);
        }
        // Same collection id elsewhere: must never leak into b1's queries.
        ASSERT_EQ(setDocument(QStringLiteral("users/%1/customers/c9").arg(owner_.uid),
                      { { QStringLiteral("tier"), num(1) } }, owner_.idToken)
                      .status,
            200);
    }
    Session owner_;
};

TEST_P(Queries, returnTheMatchingDocumentsInOrder)
{
    const QueryCase& c = GetParam();
    const Reply r = runQuery(
        QStringLiteral("businesses/b1"), QJsonDocument::fromJson(c.query).object(), owner_.idToken);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    QStringList ids;
    for (const QJsonValue entry : r.array()) {
        const QJsonObject doc = entry.toObject().value(QStringLiteral("document")).toObject();
        // An entry can carry a read time without a document, so a query that matches nothing
        // leaves the id list empty instead of adding a blank id.
        EXPECT_FALSE(entry.toObject().value(QStringLiteral("readTime")).toString().isEmpty());
        if (!doc.isEmpty()) {
            ids.append(doc.value(QStringLiteral("name")).toString().section(QLatin1Char('/'), -1));
        }
    }
    EXPECT_EQ(ids, c.ids) << r.body.toStdString();
}

// Test names end in the case's name, such as "equality_filter", in place of an index, which makes
// one case easy to select.
INSTANTIATE_TEST_SUITE_P(RunQuery, Queries, ::testing::ValuesIn(kQueryCases),
    [](const ::testing::TestParamInfo<QueryCase>& p) { return std::string(p.param.name); });

} // namespace
