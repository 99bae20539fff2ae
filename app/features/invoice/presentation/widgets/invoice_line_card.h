#pragma once

#include "features/invoice/presentation/widgets/invoice_line_logic.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStyledItemDelegate>
#include <QValidator>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace kivora {

// ASCII digits with one "." at most, whatever the locale; anything else is stripped.
class InvoiceDecimalValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The suggested products of one card (six at most), one row each.
class InvoiceSuggestionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SuggestionRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setProducts(const QList<QVariantMap>& products);
    const QVariantMap& productAt(int row) const { return products_.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<QVariantMap> products_;
    QList<InvoiceSuggestion> rows_;
};

// Sign, name, category and cycle, price and stock badge, painted.
class InvoiceSuggestionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 52;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One line of the edit form. The card belongs to its line (by key) for its whole life: it
// fills its fields once and reports each change as the line's new value.
class InvoiceLineCard : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The stock list of the latest emission.
        std::function<std::shared_ptr<const InvoiceProductIndex>()> products;
        std::function<QString()> customerId;
        // Unpaid periods of a recurring service for the customer.
        std::function<QCoro::Task<int>(QString customerId, QString productId, QString cycle)> periods;
    };

    InvoiceLineCard(int key, InvoiceEditLine line, Services services, QWidget* parent = nullptr);

    // The cards' look, set once on the form that holds them.
    static const QString& styleSheet();

    int key() const { return key_; }
    const InvoiceLineLogic& logic() const { return logic_; }
    // Position from 0: the badge, the object names; the close icon while more lines exist.
    void setPosition(int position, bool removable);

    std::function<void(int key, const InvoiceEditLine& line)> onChange;
    std::function<void(int key)> onRemove;

    QLineEdit* nameEdit() const { return name_; }
    QListView* suggestionView() const { return suggestions_; }

private:
    void changed();
    void syncSuggestions();
    void pickRow(const QModelIndex& index);
    QCoro::Task<> prefill(InvoiceLineLogic::PrefillRequest request, QString customerId);

    int key_;
    Services services_;
    InvoiceLineLogic logic_;
    QLabel* badge_;
    QLabel* title_;
    QPushButton* remove_;
    QLineEdit* name_;
    QListView* suggestions_;
    InvoiceSuggestionModel* model_;
    QLineEdit* price_;
    QPushButton* minus_;
    QLineEdit* qty_;
    QPushButton* plus_;
    QWidget* noteRow_;
    QLabel* note_;
    QLabel* total_;
};

} // namespace kivora
