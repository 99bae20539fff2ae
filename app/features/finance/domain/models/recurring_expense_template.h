#pragma once

#include <QDate>
#include <QString>

namespace kivora {

// Recurring-expense templates are written to the cloud and read by nothing; only their due
// date rule is shared.
struct RecurringExpenseTemplate {
    // "weekly": seven days later. Anything else: the same day of the next month, a day past
    // that month's end rolling into the month after (31 January gives 3 March in 2026).
    // Returned as yyyy-MM-dd; "" for an invalid date.
    static QString computeNextDue(const QString& recurrenceType, const QDate& date);
};

} // namespace kivora
