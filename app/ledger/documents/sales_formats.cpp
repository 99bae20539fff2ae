/*
 * Turns amounts and dates into the short texts shown to users. The date formats share one English
 * month table, and input that cannot be read gives a placeholder, an empty text or the input
 * itself rather than an error.
 */
#include "ledger/documents/sales_formats.h"

#include "core/utils/money.h"

#include <array>

namespace kivora {

QString SalesFormats::sNum(double amount)
{
    // Negative zero also compares equal to 0.0, so it prints without a sign.
    if (amount == 0.0)
        return QStringLiteral("0");
    return Money::grouped(amount, 0);
}

QString SalesFormats::fmtAmt(double amount)
{
    return QStringLiteral("TSh ") + Money::compact(amount);
}

QString SalesFormats::monthAbbrev(int month)
{
    static const std::array<const char*, 12> names { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (month < 1 || month > 12)
        return {};
    return QString::fromLatin1(names[size_t(month - 1)]);
}

QString SalesFormats::fmtDate(const std::optional<QDateTime>& at)
{
    if (!at || !at->isValid())
        return QStringLiteral("-");
    return QString::number(at->date().day()) + QLatin1Char(' ') + monthAbbrev(at->date().month());
}

QString SalesFormats::debtDate(const QString& text)
{
    // The first ten characters are enough for a date with a time after it: "2025-03-05T23:30:00Z"
    // gives "5 Mar 2025", with no time zone shift of the day.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate).date();
    if (!date.isValid())
        return text;
    return QString::number(date.day()) + QLatin1Char(' ') + monthAbbrev(date.month())
        + QLatin1Char(' ') + QString::number(date.year());
}

} // namespace kivora
