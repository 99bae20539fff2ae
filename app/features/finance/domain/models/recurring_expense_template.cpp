/*
 * Works out when a recurring expense next falls due.
 */
#include "features/finance/domain/models/recurring_expense_template.h"

namespace kivora {

QString RecurringExpenseTemplate::computeNextDue(const QString& recurrenceType, const QDate& date)
{
    if (!date.isValid())
        return {};
    QDate next;
    if (recurrenceType == QLatin1String("weekly")) {
        next = date.addDays(7);
    } else {
        // Counting from the first avoids addMonths cutting the day to the month's end: 31 January
        // 2026 goes to 1 February, and 30 days more give 3 March.
        const QDate firstOfNext = QDate(date.year(), date.month(), 1).addMonths(1);
        next = firstOfNext.addDays(date.day() - 1);
    }
    return QStringLiteral("%1-%2-%3")
        .arg(next.year(), 4, 10, QLatin1Char('0'))
        .arg(next.month(), 2, 10, QLatin1Char('0'))
        .arg(next.day(), 2, 10, QLatin1Char('0'));
}

} // namespace kivora
