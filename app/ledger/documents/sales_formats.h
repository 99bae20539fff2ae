#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kivora {

// The display formats the sales screens, receipts and reminder texts share.
struct SalesFormats {
    // Whole amount with "," between groups of three: 1234567.6 gives "1,234,568"; 0 gives "0".
    static QString sNum(double amount);
    // Compact amount (Money::compact): "TSh 1.2M", "TSh 3.5K", "TSh 850"; no separators.
    static QString fmtAmt(double amount);
    // "5 Mar" (English month names in both languages); "-" for none.
    static QString fmtDate(const std::optional<QDateTime>& at);
    // The English three-letter name of a month 1 to 12.
    static QString monthAbbrev(int month);
    // "5 Mar 2025" for a year-month-day text; the text unchanged when it does not parse.
    static QString debtDate(const QString& text);
};

} // namespace kivora
