/*
 * Checks that timestamps, typed values and field paths are read from their text or JSON form as
 * expected, and that values compare in the right order. The tests share no state. The timestamp
 * and ordering tests walk a table and tag each row with its input, so a failure names the row.
 */
#include "firestore_value.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kivora::cloud;

namespace {

TEST(CloudTimestamp, parsesAndWritesTheProtocolsForm)
{
    // Offsets are folded into UTC, so 03:00 at +03:00 becomes 00:00Z. Fractions come out in groups
    // of three digits, so .5 becomes .500; nine digits are accepted, ten refused.
    const struct {
        const char* in;
        const char* out; // nullptr: refused
    } cases[] = {
        { "2026-03-01T08:00:00Z", "2026-03-01T08:00:00Z" },
        { "2026-03-01T08:00:00.5Z", "2026-03-01T08:00:00.500Z" },
        { "2026-03-01T08:00:00.123456Z", "2026-03-01T08:00:00.123456Z" },
        { "2026-03-01T08:00:00.000000007Z", "2026-03-01T08:00:00.000000007Z" },
        { "2026-03-01T03:00:00+03:00", "2026-03-01T00:00:00Z" },
        { "2026-03-01T00:30:00-01:00", "2026-03-01T01:30:00Z" },
        { "1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z" },
        { "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z" },
        { "2026-02-30T00:00:00Z", nullptr },
        { "2026-03-01T24:00:00Z", nullptr },
        { "2026-03-01T08:00:00", nullptr },
        { "2026-03-01T08:00:00.1234567891Z", nullptr },
        { "2026-03-01 08:00:00Z", nullptr },
        { "2026-03-01T08:00:00Zjunk", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto t = Timestamp::parse(QString::fromLatin1(c.in));
        if (c.out) {
            ASSERT_TRUE(t);
            EXPECT_EQ(t->toString(), QLatin1String(c.out));
        } else {
            EXPECT_FALSE(t);
        }
    }
    // One millisecond before the epoch falls in the previous second, with a positive fraction of
    // .999.
    EXPECT_EQ(Timestamp::fromMillis(-1).toString(), QStringLiteral("1969-12-31T23:59:59.999Z"));
    // Digits below a millisecond are cut off, not rounded: .123999 gives 123, not 124.
    EXPECT_EQ(
        Timestamp::parse(QStringLiteral("2026-03-01T08:00:00.123999Z"))->toMillis(), 1772352000123);
}

// Integers and doubles share one number order, so 1 sorts before 1.5. Capitals precede small
// letters, and a map's key outweighs its value: a with 2 sorts before b with 1.
TEST(CloudValue, ordersAcrossTypesAsTheDatabaseDoes)
{
    // Each value sorts strictly before the next.
    const char* ascending[] = {
        R"({"nullValue":null})",
        R"({"booleanValue":false})",
        R"({"booleanValue":true})",
        R"({"doubleValue":"NaN"})",
        R"({"doubleValue":"-Infinity"})",
        R"({"integerValue":"-9223372036854775808"})",
        R"({"doubleValue":-1.5})",
        R"({"integerValue":"1"})",
        R"({"doubleValue":1.5})",
        R"({"integerValue":"9007199254740993"})",
        R"({"doubleValue":1e300})",
        R"({"timestampValue":"1970-01-01T00:00:00Z"})",
        R"({"timestampValue":"1970-01-01T00:00:00.000000001Z"})",
        R"({"stringValue":""})",
        R"({"stringValue":"Zebra"})",
        R"({"stringValue":"apple"})",
        R"({"stringValue":"é"})",
        R"({"arrayValue":{"values":[{"integerValue":"1"}]}})",
        R"({"arrayValue":{"values":[{"integerValue":"1"},{"integerValue":"0"}]}})",
        R"({"mapValue":{"fields":{"a":{"integerValue":"2"}}}})",
        R"({"mapValue":{"fields":{"b":{"integerValue":"1"}}}})",
    };
    // Only neighbours are compared, but in both directions, so a lopsided compare fails too.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(ascending[i]);
        const auto a = value::normalise(QJsonDocument::fromJson(ascending[i]).object());
        const auto b = value::normalise(QJsonDocument::fromJson(ascending[i + 1]).object());
        ASSERT_TRUE(a && b);
        EXPECT_LT(value::compare(*a, *b), 0);
        EXPECT_GT(value::compare(*b, *a), 0);
    }
    // Equality crosses the integer and double kinds, yet NaN does not equal itself.
    EXPECT_TRUE(value::equals(value::integer(2), value::real(2.0)));
    EXPECT_FALSE(value::equals(value::real(std::nan("")), value::real(std::nan(""))));
}

TEST(CloudFieldPath, splitsOnDotsAndHonoursBackticks)
{
    EXPECT_EQ(parseFieldPath(QStringLiteral("a.b.c")), QStringList({ "a", "b", "c" }));
    EXPECT_EQ(parseFieldPath(QStringLiteral("`a.b`.c")), QStringList({ "a.b", "c" }));
    // The parser sees a backslash before the inner backtick, which keeps it in the name instead of
    // closing the quote.
    EXPECT_EQ(parseFieldPath(QStringLiteral("`we\\`ird`")), QStringList({ "we`ird" }));
    // Refused are empty text, empty segments, an unclosed quote and text right after a closing
    // quote.
    for (const char* bad : { "", "a..b", ".a", "a.", "`open", "`a`b" }) {
        EXPECT_FALSE(parseFieldPath(QLatin1String(bad))) << bad;
    }
}

} // namespace
