/*
 * Pins down how loosely typed document values held in QVariant become text, numbers and booleans.
 * The lenient helpers answer with a neutral result (empty text or 0.0) when a value does not fit,
 * while the strict readers take a map and a key and throw DocumentFormatError when the stored kind
 * is wrong. In the cases here an absent key or a null entry yields the fallback, not an error.
 */
#include "core/platform/cloud_timestamp.h"
#include "core/utils/cloud_value.h"
#include "core/utils/document_format_error.h"
#include "core/utils/ordered_json.h"

#include <gtest/gtest.h>

#include <limits>

using kivora::CloudTimestamp;
using kivora::CloudValue;
using kivora::DocumentFormatError;

TEST(CloudValueTest, TextFormOfEachKind)
{
    struct Case {
        QVariant value;
        QString expected;
    };
    // A whole double keeps its ".0", so 1500.0 and the integer 1500 stay distinguishable as text.
    const Case cases[] = {
        { QVariant(), "" },
        { QVariant::fromValue(nullptr), "" },
        { QString("x"), "x" },
        { 1500, "1500" },
        { qlonglong(1500), "1500" },
        { 1500.0, "1500.0" },
        { 1500.5, "1500.5" },
        { true, "true" },
        { QVariantList { 1, "a" }, "[1, a]" },
        { CloudTimestamp(10, 5).toVariant(), "Timestamp(seconds=10, nanoseconds=5)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudValue::text(c.value), c.expected) << c.expected.toStdString();
}

TEST(CloudValueTest, NumbersAreFiniteAndTruthValuesAreNotNumbers)
{
    EXPECT_TRUE(CloudValue::isNumber(3));
    EXPECT_TRUE(CloudValue::isNumber(3.5));
    EXPECT_FALSE(CloudValue::isNumber(true));
    EXPECT_FALSE(CloudValue::isNumber(QString("3")));
    // A NaN let through would turn any later sum into NaN.
    EXPECT_EQ(CloudValue::number(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(CloudValue::number(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(CloudValue::number(QString("3")), 0.0);
}

TEST(CloudValueTest, StrictReadersRejectOtherKinds)
{
    // None of these near misses is converted: an integer is not text, "12" is not a number and 1
    // is not true.
    const QVariantMap doc { { "name", 5 }, { "amount", "12" }, { "flag", 1 }, { "ok", "t" },
        { "n", QVariant::fromValue(nullptr) } };
    EXPECT_THROW(CloudValue::strictText(doc, "name"), DocumentFormatError);
    EXPECT_THROW(CloudValue::strictNumber(doc, "amount"), DocumentFormatError);
    EXPECT_THROW(CloudValue::strictBool(doc, "flag", false), DocumentFormatError);
    EXPECT_EQ(CloudValue::strictText(doc, "ok"), "t");
    EXPECT_EQ(CloudValue::strictText(doc, "n", "d"), "d");
    EXPECT_EQ(CloudValue::strictNumber(doc, "missing"), std::nullopt);
    EXPECT_TRUE(CloudValue::strictBool(doc, "missing", true));
    EXPECT_EQ(CloudValue::first(doc, { "missing", "n", "ok" }).toString(), "t");
}
