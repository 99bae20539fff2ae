// The REST value encoding of the document plugin: timestamps, field paths and write splitting.

#include "rest_value.h"

#include <QCborArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace kivora::plugins::cloud {
namespace {

// The expected pair is whole seconds since the epoch plus a nanosecond part that counts forward,
// also before 1970.
TEST(RestValue, TimestampTextsParseToSecondsAndNanoseconds)
{
    struct Case {
        const char* text;
        std::optional<std::pair<qint64, qint32>> expected;
    };
    // With offset +03:00, 01:13:20 on the 15th is 22:13:20 UTC on the 14th, so the seconds match
    // the rows above, and .000001 gives 1,000 ns. One millisecond before the epoch is second -1
    // plus 999,000,000 ns. Refused are a space in place of the T, a day that does not exist, ten
    // fraction digits and empty text.
    const std::vector<Case> cases {
        { "2023-11-14T22:13:20Z", std::make_pair(1'700'000'000LL, 0) },
        { "2023-11-14T22:13:20.5Z", std::make_pair(1'700'000'000LL, 500'000'000) },
        { "2023-11-14T22:13:20.123456789Z", std::make_pair(1'700'000'000LL, 123'456'789) },
        { "2023-11-15T01:13:20.000001+03:00", std::make_pair(1'700'000'000LL, 1'000) },
        { "1969-12-31T23:59:59.999Z", std::make_pair(-1LL, 999'000'000) },
        { "2023-11-14 22:13:20Z", std::nullopt },
        { "2023-02-30T00:00:00Z", std::nullopt },
        { "2023-11-14T22:13:20.1234567890Z", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rest_value::parseTimestamp(QString::fromLatin1(c.text)), c.expected);
    }
    // The 5 nanoseconds are padded to nine digits; without the zeros they would read as half a
    // second.
    EXPECT_EQ(rest_value::timestampText(1'700'000'000, 5),
        QStringLiteral("2023-11-14T22:13:20.000000005Z"));
}

TEST(RestValue, ValuesRoundTripWithTheirKinds)
{
    QCborMap nested;
    nested.insert(QStringLiteral("k"), QCborArray { 1, 2.5, QStringLiteral("x") });
    // 9,007,199,254,740,993 is 2^53 + 1, which a double cannot hold, so it survives only if
    // integers stay out of JSON numbers. The 1.0 has to come back as a double, because an integer
    // 1 would not compare equal to it.
    const QList<QCborValue> values { QCborValue(qint64(9'007'199'254'740'993)), QCborValue(1.0),
        QCborValue(true), QCborValue(QStringLiteral("Habari")), QCborValue(QCborValue::Null),
        QCborValue(QByteArray("\\x00\\xff")), rest_value::timestamp(-5, 999'999'999),
        QCborValue(nested) };
    for (const QCborValue& v : values) {
        SCOPED_TRACE(
            QJsonDocument(rest_value::encode(v)).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(rest_value::decode(rest_value::encode(v)), v);
    }
    // Integers travel as JSON text, which keeps all 64 bits.
    EXPECT_EQ(
        rest_value::encode(QCborValue(qint64(12))).value(QStringLiteral("integerValue")).toString(),
        QStringLiteral("12"));
    // NaN is not equal to itself, so it cannot be in the round-trip list above. JSON has no number
    // for it either, hence the text form.
    EXPECT_EQ(rest_value::encode(QCborValue(std::nan("")))
                  .value(QStringLiteral("doubleValue"))
                  .toString(),
        QStringLiteral("NaN"));
    EXPECT_TRUE(std::isinf(rest_value::decode(
        QJsonObject { { QStringLiteral("doubleValue"), QStringLiteral("-Infinity") } })
                               .toDouble()));
}

// A name made of letters, digits and underscores stays bare unless it begins with a digit; the
// other names here are put between backquotes.
TEST(RestValue, FieldPathsQuoteNamesThatAreNotSimple)
{
    EXPECT_EQ(rest_value::fieldPathText({ QStringLiteral("totals"), QStringLiteral("paid_1") }),
        QStringLiteral("totals.paid_1"));
    EXPECT_EQ(rest_value::fieldPathText({ QStringLiteral("first name") }),
        QStringLiteral("`first name`"));
    // Unquoted, this single name would read as field b inside a.
    EXPECT_EQ(rest_value::fieldPathText({ QStringLiteral("a.b") }), QStringLiteral("`a.b`"));
    EXPECT_EQ(rest_value::fieldPathText({ QStringLiteral("9lives") }), QStringLiteral("`9lives`"));
    // Inside the quotes a backquote and a backslash each get a backslash in front, so the name
    // cannot close its own quotes early.
    EXPECT_EQ(rest_value::fieldPathText({ QStringLiteral("we`ird\\") }),
        QStringLiteral("`we\\`ird\\\\`"));
}

// Builds a field value as the splitter expects it: a tagged array whose first element names the
// operation, followed by its operand if there is one.
QCborValue fieldValue(QCborArray content)
{
    return QCborValue(QCborTag(rest_value::kFieldValueTag), content);
}

TEST(RestValue, WritesSplitIntoFieldsMaskAndTransforms)
{
    // One map mixes plain values with all three operations, at the top level and one level down,
    // so each must land in its own part of the result.
    QCborMap inner;
    inner.insert(QStringLiteral("paid"), fieldValue({ QStringLiteral("increment"), 5 }));
    inner.insert(QStringLiteral("note"), QStringLiteral("x"));
    QCborMap data;
    data.insert(QStringLiteral("totals"), inner);
    data.insert(QStringLiteral("updatedAt"), fieldValue({ QStringLiteral("serverTimestamp") }));
    data.insert(QStringLiteral("gone"), fieldValue({ QStringLiteral("delete") }));
    rest_value::WriteParts parts;
    QString error;
    // With false the keys are plain names and nested maps are walked down to their leaves. So
    // totals itself is not listed, only totals.note, while totals.paid goes to the transforms.
    ASSERT_TRUE(rest_value::splitWrite(data, false, parts, &error)) << error.toStdString();
    EXPECT_EQ(parts.leafPaths, QStringList { QStringLiteral("totals.note") });
    EXPECT_EQ(parts.deletedPaths, QStringList { QStringLiteral("gone") });
    // The size is asserted because the elements are indexed below. Transforms come in map order,
    // so totals.paid stands before updatedAt.
    ASSERT_EQ(parts.transforms.size(), 2);
    EXPECT_EQ(parts.transforms[0].toObject().value(QStringLiteral("fieldPath")).toString(),
        QStringLiteral("totals.paid"));
    EXPECT_EQ(parts.transforms[1].toObject().value(QStringLiteral("setToServerValue")).toString(),
        QStringLiteral("REQUEST_TIME"));
    // The server fills this field in, so no value for it may be sent among the plain fields.
    EXPECT_FALSE(parts.fields.contains(QStringLiteral("updatedAt")));

    // Update keys are dotted paths; a map there replaces the field whole.
    QCborMap update;
    // With true the key is already a path: totals.paid names the field paid inside totals, not a
    // field with a dot in its name.
    update.insert(QStringLiteral("totals.paid"), 7);
    update.insert(QStringLiteral("profile"),
        QCborMap { { QStringLiteral("city"), QStringLiteral("Moshi") } });
    rest_value::WriteParts u;
    ASSERT_TRUE(rest_value::splitWrite(update, true, u, &error));
    // Sorting keeps the comparison independent of the order in which the paths were gathered.
    u.leafPaths.sort();
    EXPECT_EQ(
        u.leafPaths, (QStringList { QStringLiteral("profile"), QStringLiteral("totals.paid") }));

    // Each row breaks one rule: an increment needs a number, the operation must be a known one,
    // and a field name may not be empty.
    const std::vector<std::pair<const char*, QCborMap>> refused {
        { "increment of text",
            QCborMap { { QStringLiteral("n"),
                fieldValue({ QStringLiteral("increment"), QStringLiteral("1") }) } } },
        { "unknown field value",
            QCborMap { { QStringLiteral("n"), fieldValue({ QStringLiteral("arrayUnion") }) } } },
        { "empty field name", QCborMap { { QString(), 1 } } },
    };
    for (const auto& [name, value] : refused) {
        SCOPED_TRACE(name);
        rest_value::WriteParts p;
        EXPECT_FALSE(rest_value::splitWrite(value, false, p, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
} // namespace kivora::plugins::cloud
