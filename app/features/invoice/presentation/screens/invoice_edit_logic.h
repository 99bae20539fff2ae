#pragma once

#include "features/invoice/data/invoice_edit_save.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// The edit form of an invoice or quotation without widgets: what it reads from the sale map,
// its lines (each with a key of its own), its totals, and the checks before the save.
class InvoiceEditLogic {
public:
    struct Line {
        int key = 0; // stable: a card belongs to its line, not to a position
        InvoiceEditLine value {};
    };
    struct CustomerChoice {
        QString id;
        QString name;
        QString phone;
        QString balance = QStringLiteral("0");
        double creditLimit = 0.0; // 0: none, as for a customer restored from the sale map
    };
    // A product of the stock list, as the checks read it.
    struct Product {
        QString id;
        QString name;
        QString productType;
        int stock = 0;
    };

    InvoiceEditLogic(bool quotation, const QVariantMap& sale, QDateTime now);

    bool quotation = false;
    QList<Line> lines;
    std::optional<CustomerChoice> customer;
    QDateTime invoiceDate;
    std::optional<QDateTime> dueDate;
    std::optional<QString> accountId;
    bool onAccount = false;
    QString mpesaReference;
    double discount = 0.0;
    bool vat = false;
    QString notes;

    int addLine();
    void removeLine(int key);
    Line* line(int key);

    double subtotal() const;
    double effectiveDiscount() const;
    double vatAmount() const;
    double grandTotal() const;

    // Whether the save finalises: not a draft, an invoice, stored still as a draft.
    bool finalising(bool draft) const;

    // The first message stopping the save (the checks before anything is written), or none.
    // `products` is the stock list as loaded now; none while it loads; `productsError` set
    // when it failed.
    std::optional<QString> check(bool draft, const std::optional<QList<Product>>& products,
        const QString& productsError = {}) const;

    InvoiceEditForm form(bool draft) const;

    static QString money(double amount);
    static QString date(const QDateTime& at);

private:
    QString storedStatus_;
    int nextKey_ = 1;
};

} // namespace kivora
