#pragma once

#include "core/database/tables/notification_log_table.h"

#include <QtGlobal>
#include <QString>

#include <vector>

namespace kivora {

// What the notices inbox makes of the stored notices: which rows it lists, its counts, its
// texts of time, and how each kind looks and where a tap on it goes.
class NotificationsLogic {
public:
    struct Stats {
        int unread = 0;
        int debts = 0; // overdue debts and overdue invoices
        int stock = 0;
        friend bool operator==(const Stats&, const Stats&) = default;
    };
    struct TypeLook {
        QString icon;
        quint32 color; // ARGB
        QString path; // empty: a tap only marks the notice read
    };

    // The unread rows, in the order given (newest first).
    static std::vector<NotificationLogTableData> unread(
        const std::vector<NotificationLogTableData>& rows);
    // Rows whose title or body contains the trimmed query, ignoring case; all for an empty one.
    static std::vector<NotificationLogTableData> filter(
        const std::vector<NotificationLogTableData>& rows, const QString& query);
    // Counted over the unread rows.
    static Stats stats(const std::vector<NotificationLogTableData>& rows);
    static TypeLook lookFor(const QString& type);
    // "Just now", "5m ago", "1h ago", "6d ago", then "Mar 5, 2025"; whole units by truncation.
    static QString relativeTime(qint64 createdAtMs, qint64 nowMs, bool swahili);
    // "Mar 5, 2025" from the fixed English month names, whatever the language.
    static QString dateText(qint64 ms);
};

} // namespace kivora
