#pragma once

#include "features/dashboard/presentation/screens/dashboard_screen_logic.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace kivora {

// The low-stock items as cards, in the order of the inventory list.
class LowStockModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CardRole = Qt::UserRole + 1 };
    explicit LowStockModel(QObject* parent = nullptr);
    void setItems(const QList<QVariantMap>& items, bool swahili);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const LowStockCard& card(int row) const { return cards_.at(row); }

private:
    QList<LowStockCard> cards_;
};

// Paints one low-stock card: tinted red when out, amber when low.
class LowStockDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int cardWidth = 138;
    static constexpr int cardHeight = 80;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The heading with its count and "View All", over a freely scrolling row of every item.
class LowStockAlertsSection : public QWidget {
    Q_OBJECT
public:
    explicit LowStockAlertsSection(std::function<void(const QString&)> go, QWidget* parent = nullptr);
    void setItems(const QList<QVariantMap>& items);
    LowStockModel* model() const { return model_; }
    QListView* view() const { return view_; }
    QString countText() const;

private:
    std::function<void(const QString&)> go_;
    LowStockModel* model_ = nullptr;
    QListView* view_ = nullptr;
    QLabel* count_ = nullptr;
};

// The month's best products and customers, three of each.
class TopPerformersSection : public QWidget {
    Q_OBJECT
public:
    explicit TopPerformersSection(QWidget* parent = nullptr);
    void setEntries(const std::vector<std::pair<QString, double>>& products,
        const std::vector<std::pair<QString, double>>& customers);
    QStringList texts() const;

private:
    QVBoxLayout* body_ = nullptr;
    std::vector<std::pair<QString, double>> products_;
    std::vector<std::pair<QString, double>> customers_;
    bool built_ = false;
};

// The five newest sales and expenses under day headings, placeholders while loading.
class RecentActivityList : public QWidget {
    Q_OBJECT
public:
    explicit RecentActivityList(std::function<void(const QString&)> go, QWidget* parent = nullptr);
    void setRows(const std::vector<DashActivityRow>& rows, const QDateTime& now, bool loading);
    // Headings and rows as shown, "Today", "Walk-in INV-1 +TSh 12,000".
    QStringList shownTexts() const;
    bool showsPlaceholders() const { return loading_; }

private:
    std::function<void(const QString&)> go_;
    QVBoxLayout* body_ = nullptr;
    std::vector<DashActivityRow> rows_;
    QDateTime now_;
    bool loading_ = true;
    bool built_ = false;
    QStringList shown_;
};

} // namespace kivora
