#pragma once

#include "core/database/tables/notification_log_table.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace kivora {

// The unread notices of the inbox, newest first; a new list updates the rows in place.
class NotificationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, typeRole, bodyRole, createdAtRole, unreadRole };

    explicit NotificationListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<NotificationLogTableData> rows);
    const std::vector<NotificationLogTableData>& rows() const { return rows_; }

private:
    std::vector<NotificationLogTableData> rows_;
};

// Paints one notice: the kind's badge, the title (with the unread dot), the body, the time, and
// a hairline under every row but the last.
class NotificationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    explicit NotificationRowDelegate(Clock nowMs, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int rowHeight = 88;

private:
    Clock nowMs_;
};

} // namespace kivora
