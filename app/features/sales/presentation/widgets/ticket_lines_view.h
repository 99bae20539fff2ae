#pragma once

#include "features/sales/domain/sale_ticket.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class PosProductImage;

// What the lines ask of the sheet that owns the ticket.
struct TicketLineActions {
    std::function<void(int key, QString text)> name;
    std::function<void(int key, QString text)> price;
    // The text the quantity field must show instead, if any.
    std::function<std::optional<QString>(int key, QString text)> qty;
    std::function<void(int key)> plus;
    std::function<void(int key)> stepperMinus; // removes or clears at 1
    std::function<void(int key)> editorMinus;
    std::function<void(int key)> remove;
    std::function<void(int key, bool keepPriceAndQty)> clear;
    std::function<void(int key, QVariantMap product)> select;
    std::function<void(int key, bool editing)> edit;
    std::function<void()> scan;
    std::function<void(int key)> addToInventory;
    std::function<void()> addItem;
};

// The widgets of one line, kept for the line's whole life and updated in place: a keystroke
// never replaces the field it was typed into.
class TicketLineRow : public QWidget {
    Q_OBJECT
public:
    TicketLineRow(int key, const TicketLineActions* actions, QWidget* parent = nullptr);

    int key() const { return key_; }
    void sync(const TicketLine& line, int position, int lineCount, const QList<QVariantMap>& recent,
        bool canAddStock, bool busy);
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* priceEdit() const { return price_; }
    QLineEdit* qtyEdit() const { return qty_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncSuggestions(const TicketLine& line);
    void syncRecent(const QList<QVariantMap>& recent, bool shown);

    int key_;
    const TicketLineActions* actions_;
    TicketLine::Form form_ = TicketLine::Form::search;
    bool hasProduct_ = false;

    // search and editor forms
    QWidget* top_;
    QLabel* leadIcon_;
    QLineEdit* name_;
    QLabel* check_;
    QPushButton* clear_;
    QPushButton* scan_;
    QPushButton* remove_;
    QPushButton* done_;
    QWidget* suggestions_;
    QList<QVariantMap> shownSuggestions_;
    QWidget* recent_;
    QList<QString> shownRecent_;
    QWidget* amounts_;
    QLineEdit* price_;
    QPushButton* minus_;
    QLineEdit* qty_;
    QPushButton* plus_;
    QLabel* lineAmount_;
    QLabel* maxNote_;
    QPushButton* addToStock_;
    QLabel* periods_;
    QWidget* chips_;
    QLabel* stockChip_;
    QLabel* pctChip_;
    QLabel* chipTotal_;
    // cart form
    QWidget* cart_;
    PosProductImage* picture_;
    QLabel* cartName_;
    QLabel* cartSub_;
    QPushButton* cartMinus_;
    QLabel* cartQty_;
    QPushButton* cartPlus_;
    QLabel* cartAmount_;
};

// The ticket's lines in order with a divider between rows, then "Add item".
class TicketLinesView : public QWidget {
    Q_OBJECT
public:
    explicit TicketLinesView(TicketLineActions actions, QWidget* parent = nullptr);

    // Rows follow the lines by key: new lines get rows, removed lines lose theirs, the others
    // are updated where they are.
    void sync(const SaleTicket& ticket, const QList<QVariantMap>& recent, bool canAddStock, bool busy);
    TicketLineRow* rowOf(int key) const { return rows_.value(key); }
    QList<TicketLineRow*> rows() const;
    QPushButton* addItemButton() const { return addItem_; }

private:
    TicketLineActions actions_;
    QVBoxLayout* column_;
    QHash<int, TicketLineRow*> rows_;
    QList<int> order_;
    QList<QWidget*> dividers_;
    QPushButton* addItem_;
};

} // namespace kivora
