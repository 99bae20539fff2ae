/*
 * Prepares stored notices for the inbox through pure functions over rows, kinds and times. They
 * keep no state, and the current time and the language are passed in where relativeTime needs
 * them. The input rows are left unchanged and results are copies in the same order.
 */
#include "features/notifications/presentation/screens/notifications_logic.h"

#include "features/notifications/data/notification_rights.h"

#include <QDateTime>

namespace kivora {

std::vector<NotificationLogTableData> NotificationsLogic::unread(
    const std::vector<NotificationLogTableData>& rows)
{
    std::vector<NotificationLogTableData> out;
    for (const auto& row : rows)
        if (!row.isRead)
            out.push_back(row);
    return out;
}

// Both sides are lowered before comparing, so " SUGAR " finds "Low stock: Sugar". A query of
// blanks counts as empty and returns every row.
std::vector<NotificationLogTableData> NotificationsLogic::filter(
    const std::vector<NotificationLogTableData>& rows, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return rows;
    std::vector<NotificationLogTableData> out;
    for (const auto& row : rows)
        if (row.title.toLower().contains(q) || row.body.toLower().contains(q))
            out.push_back(row);
    return out;
}

// The two groups need not add up to the unread count, as other kinds count only there: two overdue
// debts, one low stock and one sync failure give unread 4, debts 2, stock 1.
NotificationsLogic::Stats NotificationsLogic::stats(
    const std::vector<NotificationLogTableData>& rows)
{
    Stats s;
    for (const auto& row : rows) {
        if (row.isRead)
            continue;
        ++s.unread;
        if (row.type == QLatin1String("overdue_debt") || row.type == QLatin1String("overdue_invoice"))
            ++s.debts;
        else if (row.type == QLatin1String("low_stock"))
            ++s.stock;
    }
    return s;
}

NotificationsLogic::TypeLook NotificationsLogic::lookFor(const QString& type)
{
    const QString path = NotificationRights::pathFor(type);
    if (type == QLatin1String("low_stock"))
        return { QStringLiteral("inventory_2"), 0xFF1A6E8A, path };
    if (type == QLatin1String("overdue_debt"))
        return { QStringLiteral("account_balance_wallet"), 0xFFD97706, path };
    if (type == QLatin1String("overdue_invoice"))
        return { QStringLiteral("receipt_long"), 0xFFDC2626, path };
    if (type == QLatin1String("sync_failure"))
        return { QStringLiteral("sync_problem"), 0xFF0D1B3E, path };
    // An unknown kind gets a neutral look and no path, in line with pathFor, which is empty for it
    // too.
    return { QStringLiteral("notifications"), 0xFF64748B, {} };
}

QString NotificationsLogic::dateText(qint64 ms)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
        "Sep", "Oct", "Nov", "Dec" };
    // The date is taken in the device's local time zone, so the same instant can read as different
    // days on different devices.
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms).date();
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.day())
        .arg(d.year());
}

// Each unit is cut down from the one before: 3,599 seconds give 59 minutes, 3,600 give 1 hour, and
// 47 hours give 1 day. From 7 full days on, the date is shown.
QString NotificationsLogic::relativeTime(qint64 createdAtMs, qint64 nowMs, bool swahili)
{
    const qint64 seconds = (nowMs - createdAtMs) / 1000;
    // A creation time ahead of the current time gives a negative difference and also lands here,
    // so no negative age is shown.
    if (seconds < 60)
        return swahili ? QStringLiteral("Sasa hivi") : QStringLiteral("Just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return swahili ? QStringLiteral("Dakika %1 zilizopita").arg(minutes)
                       : QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return swahili ? QStringLiteral("Saa %1 zilizopita").arg(hours)
                       : QStringLiteral("%1h ago").arg(hours);
    const qint64 days = hours / 24;
    if (days < 7)
        return swahili ? QStringLiteral("Siku %1 zilizopita").arg(days)
                       : QStringLiteral("%1d ago").arg(days);
    // The date has English month names even when swahili is set.
    return dateText(createdAtMs);
}

} // namespace kivora
