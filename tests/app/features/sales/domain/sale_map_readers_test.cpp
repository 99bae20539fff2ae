/*
 * Pins down how loosely typed sale maps are read: amounts, dates, totals, statuses and phone
 * numbers. The values may be numbers, text, nulls or cloud timestamps, and each reader has a fixed
 * answer for what it cannot read, which is 0, no value, Pending or empty text. Callers can rely on
 * these answers, so a change to one of them shows up in every place that reads a sale map.
 */
#include "core/platform/cloud_timestamp.h"
#include "ledger/documents/sale_map_readers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kivora;

TEST(SaleMapReadersTest, ParseNumericAmount)
{
    struct Case {
        QVariant value;
        double expected;
    };
    // Currency text and thousands commas are ignored, so TSh 1,200 reads as 1200. Text such as
    // 1.2.3 or 4-0 is made of number characters but forms no number and gives 0. A bool is not
    // taken for a number, so true is 0 and not 1.
    const Case cases[] = {
        { QString("TSh 1,200"), 1200.0 },
        { QString("12.5"), 12.5 },
        { QString("-40"), -40.0 },
        { QString(""), 0.0 },
        { QString("abc"), 0.0 },
        { QString("1.2.3"), 0.0 },
        { QString("4-0"), 0.0 },
        { QString("NaN"), 0.0 },
        { 7, 7.0 },
        { 7.25, 7.25 },
        { true, 0.0 },
        { QVariant(), 0.0 },
        { QVariant::fromValue(nullptr), 0.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
    };
    // NaN compares unequal to everything, so a NaN that slipped through would fail here too.
    for (const auto& c : cases)
        EXPECT_EQ(parseNumericAmount(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(SaleMapReadersTest, ReadTimestamp)
{
    // A bare number is not taken for a time, although the same milliseconds are read below once
    // they come as a cloud timestamp.
    EXPECT_EQ(readTimestamp(qlonglong(1741132800000)), std::nullopt);
    EXPECT_EQ(readTimestamp(QString()), std::nullopt);
    // A date without a time means midnight at its start, in local time.
    EXPECT_EQ(readTimestamp(QString("2025-03-05")), QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
    EXPECT_EQ(
        readTimestamp(QString("2025-03-05 08:15:00")), QDateTime(QDate(2025, 3, 5), QTime(8, 15)));
    const auto ts = CloudTimestamp::fromMillis(1741132800000);
    // Compared in milliseconds, so the result does not depend on the time zone of the machine.
    EXPECT_EQ(readTimestamp(ts.toVariant())->toMSecsSinceEpoch(), 1741132800000);
    const QDateTime dt(QDate(2025, 1, 2), QTime(3, 4));
    EXPECT_EQ(readTimestamp(dt), dt);
}

TEST(SaleMapReadersTest, ReadSaleDateFallsBackThroughItsKeys)
{
    const QDateTime created(QDate(2025, 4, 1), QTime(9, 0));
    struct Case {
        QVariantMap sale;
        std::optional<QDateTime> expected;
    };
    // A value that is empty or unreadable counts as missing and the next key is tried: bad gives
    // way to invoiceDate. A readable date wins over createdAt, and the number 5 is no date at all.
    const Case cases[] = {
        { { { "date", "" }, { "createdAt", "2025-04-01T09:00:00.000" } }, created },
        { { { "date", "2025-02-01" }, { "createdAt", "2025-04-01" } },
            QDateTime(QDate(2025, 2, 1), QTime(0, 0)) },
        { { { "date", "bad" },
              { "invoiceDate", CloudTimestamp::fromDateTime(created).toVariant() } },
            created },
        { { { "createdAt", created } }, created }, // a receipt map holds a date-time value
        { { { "date", 5 } }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readSaleDate(c.sale), c.expected);
    EXPECT_EQ(readSaleDate(OrderedMap { { "invoiceDate", "2025-02-01" } }),
        QDateTime(QDate(2025, 2, 1), QTime(0, 0)));
}

TEST(SaleMapReadersTest, ReadInvoiceTotalIsNetOfReturns)
{
    struct Case {
        QVariantMap sale;
        double expected;
    };
    // Returns are taken off and the result stays between 0 and the total: 1000 − 300 = 700, 1000 −
    // 1500 stops at 0, and a negative return of −50 does not raise the total to 1050. A
    // totalAmount of 0 lets amount speak, hence 500.
    const Case cases[] = {
        { { { "totalAmount", 0 }, { "amount", 500 } }, 500.0 },
        { { { "totalAmount", 1000 }, { "returnedAmount", 300 } }, 700.0 },
        { { { "totalAmount", 1000 }, { "returnedAmount", 1500 } }, 0.0 },
        { { { "totalAmount", 1000 }, { "returnedAmount", -50 } }, 1000.0 },
        { { { "totalAmount", "1,000" } }, 1000.0 },
        { { { "total", 1000 } }, 0.0 }, // "total" is not read
        { { { "amount", 850 } }, 850.0 }, // a receipt map carries its total only here
        { {}, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readInvoiceTotal(c.sale), c.expected);
    EXPECT_EQ(
        readInvoiceTotal(OrderedMap { { "totalAmount", 10.0 }, { "returnedAmount", 4.0 } }), 6.0);
}

TEST(SaleMapReadersTest, ReadInvoiceStatus)
{
    struct Case {
        QVariantMap sale;
        QString expected;
    };
    // paymentStatus is used only when status is missing or null. A blank status does not fall
    // through: it gives Pending even though paymentStatus says paid. Spaces around the text go,
    // the letter case stays.
    const Case cases[] = {
        { { { "paymentStatus", "paid" } }, "paid" },
        { { { "status", "  " }, { "paymentStatus", "paid" } }, "Pending" },
        { { { "status", "Paid" } }, "Paid" },
        { { { "status", QVariant::fromValue(nullptr) }, { "paymentStatus", " partial " } },
            "partial" },
        { {}, "Pending" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readInvoiceStatus(c.sale), c.expected);
}

TEST(SaleMapReadersTest, NormalizeWhatsAppPhone)
{
    // The result is digits only, in international form: a leading 0 becomes 255, while a plus sign
    // or a leading 00 is dropped. A number too short to be one, such as 12345, gives empty text,
    // so callers must check for that.
    EXPECT_EQ(normalizeWhatsAppPhone("0712 345 678"), "255712345678");
    EXPECT_EQ(normalizeWhatsAppPhone("+255 712 345 678"), "255712345678");
    EXPECT_EQ(normalizeWhatsAppPhone("00255712345678"), "255712345678");
    EXPECT_EQ(normalizeWhatsAppPhone("12345"), "");
    EXPECT_EQ(normalizeWhatsAppPhone(""), "");
}
