#pragma once

#include "features/invoice/data/invoice_edit_save.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kivora {

// The stock list of one emission, digested once: lower-cased names and SKUs in list order.
class InvoiceProductIndex {
public:
    InvoiceProductIndex() = default;
    explicit InvoiceProductIndex(QList<QVariantMap> products);

    const QList<QVariantMap>& products() const { return products_; }
    // The first `limit` products, in list order, whose name or SKU contains the text, ignoring
    // case; the text is not trimmed. Empty text gives none.
    QList<QVariantMap> suggest(const QString& text, int limit = 6) const;

private:
    QList<QVariantMap> products_;
    std::vector<std::pair<QString, QString>> keys_; // name, sku
};

// One suggested product as its row shows it.
struct InvoiceSuggestion {
    QString name;
    QString subtitle; // category and cycle joined with " · "
    QString price;    // "TZS 1,000"
    QString badge;    // stock for a product, empty for a service
    quint32 colour = 0; // ARGB
    bool service = false;
    bool pickable = true;
};

// One invoice line card without widgets: the texts of its fields, what each edit makes of
// the line, the suggestions, the pick and the recurring prefill.
class InvoiceLineLogic {
public:
    explicit InvoiceLineLogic(InvoiceEditLine line);

    const InvoiceEditLine& line() const { return line_; }
    const std::optional<int>& recurringPeriods() const { return periods_; }
    QString recurringNote() const; // empty when none

    // Field texts, as the card shows them.
    QString nameText;
    QString priceText;
    QString qtyText;
    const QList<QVariantMap>& suggestions() const { return suggestions_; }
    bool showingSuggestions() const { return !suggestions_.isEmpty(); }

    void typeName(const QString& text, const InvoiceProductIndex& products);
    void typePrice(const QString& text);
    void typeQty(const QString& text);
    void minus();
    void plus();

    // A recurring service picked for a customer asks for its unpaid periods.
    struct PrefillRequest {
        QString cycle;
        QString productId;
    };
    std::optional<PrefillRequest> pick(const QVariantMap& product, const QString& customerId);
    // The periods owed, once known: only while the line still holds that product at 1.
    bool applyPeriods(const QString& productId, int periods);

    double lineTotal() const { return line_.unitPrice * line_.qty - line_.lineDiscount; }

    static InvoiceSuggestion describe(const QVariantMap& product);
    static QString priceShown(double price);

private:
    void emitLine();

    InvoiceEditLine line_;
    std::optional<int> periods_;
    QList<QVariantMap> suggestions_;
    bool priceTyped_ = false; // the stored price stays as it is until its own field is edited
};

} // namespace kivora
