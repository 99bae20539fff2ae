#pragma once

#include "core/database/tables/sync_queue_table.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <vector>

namespace kivora {

// One row of the diagnostics page's single list: the health card, a section's head, one of its
// entries (or its placeholder, error or empty line), and the action buttons at the end.
struct DiagnosticsRow {
    enum class Kind { health, head, skeleton, error, empty, entry, actions };
    Kind kind = Kind::entry;
    QString text; // head title, error or empty text
    QString icon;
    QColor accent;
    QString count; // a head's count, empty while its list has no value
    SyncQueueTableData entry;
    bool first = false; // first body row of its section
    bool last = false; // last body row of its section
    bool actions = false; // an entry row with room for its Retry and Discard buttons
};

struct DiagnosticsHealth {
    QString statusLabel;
    QColor statusColor;
    QList<std::pair<QString, QString>> rows; // label, value
};

class DiagnosticsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit DiagnosticsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Replaces the rows between the health card and the actions, keeping those two (and the
    // widget the view holds on the actions row).
    void setBody(std::vector<DiagnosticsRow> body);
    void setHealth(DiagnosticsHealth health);
    const DiagnosticsRow& rowAt(int row) const { return rows_[size_t(row)]; }
    const DiagnosticsHealth& health() const { return health_; }
    int actionsRow() const { return int(rows_.size()) - 1; }
    // The entries of the section whose head reads `title`, in order.
    std::vector<SyncQueueTableData> entriesUnder(const QString& title) const;

private:
    std::vector<DiagnosticsRow> rows_;
    DiagnosticsHealth health_;
};

class DiagnosticsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kivora
