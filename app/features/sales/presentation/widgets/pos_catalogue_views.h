#pragma once

#include "features/sales/domain/pos_catalogue.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kivora {

// The shown products of the catalogue, in sale order. A new product list or filter that shows
// the same products in the same order changes the rows in place (scroll and current row stay).
class PosCatalogueModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { productRole = Qt::UserRole + 1, cartQtyRole };
    explicit PosCatalogueModel(QObject* parent = nullptr);

    void setShown(const PosCatalogue& catalogue, const QList<qsizetype>& places);
    void setCartQuantities(QHash<QString, int> quantities);
    const QVariantMap& productAt(int row) const { return rows_.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<QVariantMap> rows_;
    QStringList ids_;
    QHash<QString, int> cart_;
};

// One narrow catalogue row: picture, name over its stock label, price, and the plus button or
// the stepper of its cart quantity.
class PosProductRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 72;
    // Where the plus and minus buttons of a row lie, in the row's own coordinates.
    static QRectF plusRect(const QRectF& row);
    static QRectF minusRect(const QRectF& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "All" and each category as chips in a row that scrolls sideways; nothing without categories.
class PosCategoryBar : public QWidget {
    Q_OBJECT
public:
    explicit PosCategoryBar(QWidget* parent = nullptr);
    void setCategories(const QStringList& categories, const std::optional<QString>& selected);
    std::function<void(std::optional<QString>)> onSelect;

private:
    QWidget* row_;
    QHBoxLayout* chips_;
    QStringList shown_;
    std::optional<QString> selected_;
};

// The floating bar of a narrow cart: clear, count, total and Checkout.
class PosCartBar : public QWidget {
    Q_OBJECT
public:
    explicit PosCartBar(QWidget* parent = nullptr);
    void setCart(int count, double total);
    std::function<void()> onOpen;
    std::function<void()> onClear;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* count_;
    QLabel* total_;
};

// The Sell / History pill of the header: labels when there is room, icons with tooltips else.
class PosModeToggle : public QWidget {
    Q_OBJECT
public:
    explicit PosModeToggle(QWidget* parent = nullptr);
    void setHistoryShown(bool shown);
    void setShowsLabels(bool labels);
    std::function<void(bool historyShown)> onChange;

private:
    void render();
    QPushButton* sell_;
    QPushButton* history_;
    bool history_shown_ = false;
    bool labels_ = true;
};

} // namespace kivora
