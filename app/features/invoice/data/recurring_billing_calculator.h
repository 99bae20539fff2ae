#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kivora {

// How many billing periods of a recurring service a customer owes now. "weekly" is seven
// days; every other cycle is one calendar month.
struct RecurringBillingCalculator {
    // 1 to 24: the current period plus up to 23 missed ones since the last billed line paid
    // for `lastQuantity` periods from `lastBilled`.
    static int periodsDue(const QString& cycle, const std::optional<QDateTime>& lastBilled,
        double lastQuantity, std::optional<QDateTime> now = std::nullopt);
    // Monthly steps keep the day of the month at midnight; a day the target month lacks rolls
    // over into the next month (31 January + 1 month is 3 March in a common year), as the
    // calendar counts it rather than clamping to the month's last day.
    static QDateTime addCycles(const QDateTime& from, const QString& cycle, int count);
    // Whole calendar months from one date to the other, never below 0; time of day ignored.
    static int monthsBetween(const QDateTime& from, const QDateTime& to);
};

} // namespace kivora
