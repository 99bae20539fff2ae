#pragma once

#include "features/reports/presentation/screens/report_lists_logic.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

namespace kivora {

// The rows of one report list. A new list updates the rows in place: changed rows are told,
// and only the tail is inserted or removed.
class ReportListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1, valueRole, valueNoteRole, middleRole, rankRole, fractionRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setRows(const QList<ReportListRow>& rows);
    const ReportListRow& row(int i) const { return rows_.at(i); }

private:
    QList<ReportListRow> rows_;
};

// Paints one kind of report row.
class ReportListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { ranked, swatch, plain, vendor, items, aging };
    ReportListDelegate(Kind kind, QColor accent, QList<QColor> palette, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    int rowHeight() const;
    void setAccent(const QColor& accent) { accent_ = accent; }
    // Swatch rows without bars: a chart's legend.
    void setLegend(bool legend) { legend_ = legend; }

private:
    bool legend_ = false;
    Kind kind_;
    QColor accent_;
    QList<QColor> palette_;
};

// A list as tall as its rows, inside a scrolling page: no scroll bars of its own, no selection.
class ReportListView : public QListView {
    Q_OBJECT
public:
    ReportListView(ReportListDelegate::Kind kind, QColor accent, QList<QColor> palette = {}, QWidget* parent = nullptr);
    ReportListModel* rows() const { return model_; }
    ReportListDelegate* delegate() const { return delegate_; }
    void setRows(const QList<ReportListRow>& rows);

private:
    void fitHeight();
    ReportListModel* model_;
    ReportListDelegate* delegate_;
};

// The fixed chart palettes: six for sales methods and expense categories, seven for stock.
QList<QColor> reportPalette(int size);

} // namespace kivora
