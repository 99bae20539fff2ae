/*
 * Exercises a JSON writer and reader that preserve the insertion order of keys and the difference
 * between integers and doubles. OrderedMap holds the order, write turns nested values into bytes,
 * and parseObject rebuilds a map from them, so that writing it again gives identical bytes. Bad
 * text is reported through an invalid QVariant or an empty optional.
 */
#include "core/platform/cloud_timestamp.h"
#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kivora::CloudTimestamp;
using kivora::OrderedJson;
using kivora::OrderedMap;

TEST(OrderedJsonTest, WritesKeysInInsertionOrder)
{
    OrderedMap map { { "zeta", 1 }, { "alpha", 2 }, { "mid", 3 } };
    map.insert("alpha", 20); // replaced in place, keeps its position
    EXPECT_EQ(OrderedJson::write(map), R"({"zeta":1,"alpha":20,"mid":3})");
    EXPECT_EQ(map.keys(), QStringList({ "zeta", "alpha", "mid" }));
    // Removing a key reports that it was there and leaves the order of the others alone.
    EXPECT_TRUE(map.remove("zeta"));
    EXPECT_EQ(OrderedJson::write(map), R"({"alpha":20,"mid":3})");
}

TEST(OrderedJsonTest, WritesEachKindOfValue)
{
    struct Case {
        QVariant value;
        QByteArray expected;
    };
    // 9007199254740993 is 2^53 + 1, which no double can hold, so the row fails if integers pass
    // through double on the way out. JSON has no NaN or infinity, hence null. QVariantMap sorts
    // its keys, so "b", "a" comes out as "a", "b", while OrderedMap keeps "b" first even inside a
    // list. In the last row 5,000,000 nanoseconds are the .005 seconds.
    const Case cases[] = {
        { QVariant(), "null" },
        { QVariant::fromValue(nullptr), "null" },
        { true, "true" },
        { 1500, "1500" },
        { qlonglong(9007199254740993LL), "9007199254740993" },
        { 1500.0, "1500.0" },
        { 12.5, "12.5" },
        { 0.1, "0.1" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
        { QString("a\"b\\c\n\t\x01"), R"("a\"b\\c\n\t\u0001")" },
        { QString::fromUtf8("Akiba ya Mteja ✓"), QByteArray("\"Akiba ya Mteja ✓\"") },
        { QStringList { "vip", "jumla" }, R"(["vip","jumla"])" },
        { QVariantList { 1, 2.5, "x", QVariant() }, R"([1,2.5,"x",null])" },
        { QVariantMap { { "b", 1 }, { "a", 2 } }, R"({"a":2,"b":1})" },
        { QVariant::fromValue(OrderedMap { { "b", 1 },
              { "a",
                  QVariantList { QVariant::fromValue(OrderedMap { { "y", 1 }, { "x", 2 } }) } } }),
            R"({"b":1,"a":[{"y":1,"x":2}]})" },
        { CloudTimestamp(1741132800, 5'000'000).toVariant(), R"("2025-03-05T00:00:00.005Z")" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderedJson::write(c.value), c.expected) << c.expected.constData();
}

TEST(OrderedJsonTest, ReadsBackWhatItWroteWithOrderAndNumberKinds)
{
    // The whole double 7.0 and the integer 3 sit side by side because the ".0" in the text is what
    // tells the reader which kind to restore.
    const OrderedMap original {
        { "name", "Sukari" },
        { "currentStock", 7.0 },
        { "count", 3 },
        { "isActive", false },
        { "none", QVariant() },
        { "units",
            QVariantList {
                QVariant::fromValue(OrderedMap { { "qty", 12 }, { "name", "dozen" } }) } },
    };
    const QByteArray text = OrderedJson::write(original);
    const auto parsed = OrderedJson::parseObject(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->keys(), original.keys());
    EXPECT_EQ(parsed->value("currentStock").metaType().id(), QMetaType::Double);
    // Integers come back as 64-bit values, even though the original held a plain int.
    EXPECT_EQ(parsed->value("count").metaType().id(), QMetaType::LongLong);
    EXPECT_TRUE(parsed->value("none").isNull());
    // Comparing the bytes also covers the order inside the nested unit, which the keys check above
    // does not reach.
    EXPECT_EQ(OrderedJson::write(*parsed), text);

    // Qt's own reader agrees on the content.
    const QJsonObject qt = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(qt.value("name").toString(), "Sukari");
    EXPECT_EQ(qt.value("units").toArray().at(0).toObject().value("qty").toInt(), 12);
}

TEST(OrderedJsonTest, RejectsMalformedText)
{
    // These are near misses of the strict grammar, such as a trailing comma, a leading zero, a
    // fraction without digits, an unknown escape, text after the value and a raw newline in a
    // string. "1e999" has valid syntax but overflows a double.
    for (const char* bad : { "", "{", "{\"a\":}", "[1,]", "{\"a\" 1}", "tru", "01", "1.", "\"\\x\"",
             "{\"a\":1} x", "\"a\nb\"", "nan", "1e999" })
        EXPECT_FALSE(OrderedJson::parse(bad).isValid()) << bad;
    EXPECT_FALSE(OrderedJson::parseObject("[1,2]").has_value());
    // A recursive reader without a depth limit could exhaust the stack here before noticing that
    // the brackets never close.
    QByteArray deep(10000, '[');
    EXPECT_FALSE(OrderedJson::parse(deep).isValid());

    // The last two escapes are surrogate halves that together make one character.
    const QVariant unicode = OrderedJson::parse(R"("\u00e9\ud83d\ude00")");
    EXPECT_EQ(unicode.toString(), QString::fromUtf8("é😀"));
}
