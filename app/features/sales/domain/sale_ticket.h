#pragma once

#include "core/utils/ordered_json.h"
#include "features/sales/domain/pos_catalogue.h"
#include "features/sales/domain/sale_checks.h"
#include "features/sales/domain/sale_draft.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivora {

// A code the scanner took, with how many times.
struct ScannedCode {
    QString code;
    int count = 1;
};

// One line of the ticket. `key` stays with the line for its whole life, so views keep their
// widgets per line however lines come and go.
struct TicketLine {
    static constexpr int kNoLimit = 9999;

    int key = 0;
    QString name;
    QString priceText;
    QString qtyText = QStringLiteral("1");
    int qty = 1;
    std::optional<QVariantMap> product;
    std::optional<double> basePrice;
    QList<QVariantMap> suggestions;
    bool showSuggestions = false;
    std::optional<QString> periodsNote;
    bool isEditing = false;

    void setQty(int value);
    double unitPrice() const;
    double lineTotal() const { return unitPrice() * qty; }
    double lineMarkup() const;
    double lineDiscount() const;
    std::optional<double> priceChangePct() const;
    bool isService() const;
    QString billingCycle() const;
    bool isRecurringService() const { return isService() && billingCycle() != QLatin1String("once"); }
    int maxStock() const;
    bool isOutOfStock() const { return product && !isService() && maxStock() < 1; }
    bool isBlank() const { return !product && name.trimmed().isEmpty(); }
    QString productId() const;
    // Which of the three forms the line shows.
    enum class Form { search, cart, editor };
    Form form() const;
    // The plus is offered without a product, or below the stock.
    bool canIncrement() const { return !product || qty < maxStock(); }
};

// The product list of one emission, digested once: lower-cased search texts in list order and
// the first product of each lower-cased code (SKU or barcode), for scans.
class TicketProductIndex {
public:
    TicketProductIndex() = default;
    explicit TicketProductIndex(QList<QVariantMap> products);
    // The same index, reading again only the products whose maps are not shared with
    // `previous`'s at the same place; while those keep their texts (a re-read after a sale moves
    // only stock) the lookups are taken over as they are. Another shape is indexed whole.
    TicketProductIndex(QList<QVariantMap> products, const TicketProductIndex& previous);

    const QList<QVariantMap>& products() const { return products_; }
    // Five name matches at most, then SKU, barcode or category matches while fewer than five
    // names matched; the walk stops at the fifth name match.
    QList<QVariantMap> suggest(const QString& query) const;
    // The first product whose SKU or barcode equals the code, ignoring case.
    std::optional<QVariantMap> byCode(const QString& code) const;
    // By lower-cased name; of two products with one name the later one.
    std::optional<QVariantMap> byName(const QString& lowerName) const;

private:
    struct Entry {
        QString name;
        QString other[3]; // sku, barcode, category
        bool operator==(const Entry&) const = default;
    };
    static Entry entryOf(const QVariantMap& product);
    void index();

    QList<QVariantMap> products_;
    std::vector<Entry> entries_;
    QHash<QString, qsizetype> byCode_;
    QHash<QString, qsizetype> byName_;
};

// A customer as the ticket holds it.
using TicketCustomer = SaleCustomer;

// The new-sale ticket without widgets: its lines and every operation on them, the payment,
// customer and adjustments, the totals and the texts the sheet shows.
class SaleTicket {
public:
    SaleTicket();

    // The products and sales the lines read at the moment of use.
    void setProducts(std::shared_ptr<const TicketProductIndex> products);
    const TicketProductIndex& products() const { return *products_; }

    // Starts from cart lines (quantity kept within 1 and the stock), else one blank line.
    void start(const QList<PosCartLine>& cart);

    const QList<TicketLine>& lines() const { return lines_; }
    TicketLine* line(int key);
    const TicketLine* line(int key) const;
    int indexOf(int key) const;

    int addItem();
    // One unit of a product from the catalogue; the lines message when it cannot.
    void addProduct(const QVariantMap& product);
    void selectProduct(int key, const QVariantMap& product);
    void setName(int key, const QString& text);
    void setPriceText(int key, const QString& text);
    // Typed into the editor's quantity field; the text the field must show instead, if any.
    std::optional<QString> typeQty(int key, const QString& text);
    void increment(int key);
    void decrementEditor(int key);
    void decrementLine(int key);
    void removeLine(int key);
    // Empties the name (and, on the search line, the price and quantity too).
    void clearLine(int key, bool keepPriceAndQty);
    void setEditing(int key, bool editing);
    // Lines for the scanner's basket: blank lines go, scanned codes raise their lines or add one.
    void mergeScan(const QList<ScannedCode>& entries, const TicketProductIndex& products);
    // Up to three products named in the newest fifteen sales, newest first.
    static QList<QVariantMap> recentlySold(
        const TicketProductIndex& products, const QList<OrderedMap>& sales);
    // Quantity prefilled from unpaid periods, when the line still holds that product at 1.
    bool applyPeriods(int key, const QString& productId, int periods);

    // Totals, worked out on every read.
    double subtotal() const;
    double discount() const;
    double vat() const;
    double grandTotal() const;
    double itemPriceMarkup() const;
    double itemPriceDiscount() const;
    int itemCount() const;
    bool anyOutOfStock() const;

    // Payment and customer.
    SalePayStatus payStatus() const { return payStatus_; }
    void setPayStatus(SalePayStatus status);
    const std::optional<SaleAccount>& payAccount() const { return payAccount_; }
    void setPayAccount(const std::optional<SaleAccount>& account);
    QString amountPaidText;
    QString mpesaRef;
    QString discountText;
    bool vatEnabled = false;
    std::optional<QDate> dueDate;
    bool customerExpanded = false;
    const std::optional<TicketCustomer>& customer() const { return customer_; }
    // A chosen customer; its name becomes the search text.
    void setCustomer(const std::optional<TicketCustomer>& customer);
    // The customer search field: without a chosen customer its trimmed text is the walk-in name.
    const QString& customerText() const { return customerText_; }
    // A change of the search text: a choice whose name no longer matches (ignoring case) is
    // dropped, and without a choice the first five customers whose name holds the text (ignoring
    // case) or whose phone holds it as typed are suggested. `customers` is read only then.
    void setCustomerText(const QString& text, const std::function<QList<TicketCustomer>()>& customers);
    const QList<TicketCustomer>& customerSuggestions() const { return customerSuggestions_; }
    bool showsCustomerSuggestions() const { return showCustomerSuggestions_; }
    // The field's clear button: no text, no choice, no suggestions.
    void clearCustomer();
    static QList<TicketCustomer> matchCustomers(const QString& query, const QList<TicketCustomer>& customers);
    bool customerRequired() const;
    bool customerBodyShown() const { return customerExpanded || customerRequired(); }
    bool showsMpesaRef() const;

    // The one message and its place.
    const std::optional<QString>& errorText() const { return errorText_; }
    SaleField errorField() const { return errorField_; }
    void setMessage(const QString& text, SaleField field = SaleField::items);
    void clearMessage() { errorText_.reset(); }
    void clearMessageAt(SaleField field);

    enum class SaveLook { ready, outOfStock, needsCustomer };
    SaveLook saveLook() const;
    QString saveLabel() const;
    // "3 items · 5 Mar, 14:07".
    QString headerSubtitle(const QDateTime& now) const;

    // What the recorder is given.
    SaleDraft draft() const;
    // Clears for the next sale; the payment account stays.
    void resetForNextSale();

    static QString pctText(double value);
    static QString onlyInStock(int stock, const QString& name);

private:
    TicketLine newLine();
    void searchFor(TicketLine& line);

    std::shared_ptr<const TicketProductIndex> products_;
    QList<TicketLine> lines_;
    int nextKey_ = 1;
    SalePayStatus payStatus_ = SalePayStatus::paid;
    std::optional<SaleAccount> payAccount_;
    std::optional<TicketCustomer> customer_;
    QString customerText_;
    QList<TicketCustomer> customerSuggestions_;
    bool showCustomerSuggestions_ = false;
    std::optional<QString> errorText_;
    SaleField errorField_ = SaleField::general;
};

} // namespace kivora
