#pragma once

#include "core/utils/ordered_json.h"
#include "ledger/models/invoice_item.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// Status texts of a sale document. "overdue" and "pending" are read, never written; a
// document without a status reads as "pending".
struct InvoiceStatus {
    static inline const QString paid = QStringLiteral("paid");
    static inline const QString partial = QStringLiteral("partial");
    static inline const QString unpaid = QStringLiteral("unpaid");
    static inline const QString sent = QStringLiteral("sent");
    static inline const QString draft = QStringLiteral("draft");
    static inline const QString cancelled = QStringLiteral("cancelled");
    static inline const QString overdue = QStringLiteral("overdue");
    static inline const QString pending = QStringLiteral("pending");
};

// Type texts of a sale document.
struct InvoiceDocType {
    static inline const QString invoice = QStringLiteral("invoice");
    static inline const QString quotation = QStringLiteral("quotation");
};

// One sale document of a business, an invoice or a quotation, with its lines. The cloud keeps
// it as businesses/{businessId}/sales_invoices/{id}.
class Invoice {
public:
    struct Fields {
        QString id {};
        QString customerId {};
        QString customerName {};
        QString customerPhone {};
        QString invoiceNumber {};
        QString date {}; // ISO-8601 text
        QString dueDate {}; // ISO-8601 text; empty when none
        QString status {};
        QString type = InvoiceDocType::invoice;
        double subtotal = 0.0;
        double discountAmount = 0.0;
        double tax = 0.0;
        double total = 0.0;
        double amountPaid = 0.0;
        QString paymentMethod {};
        QString paymentAccountId {};
        QList<InvoiceItem> items {};
        QString note {};
        QString createdBy {};
        QString createdAt {};
        QString updatedAt {};
        bool hasReturn = false;
        double returnedAmount = 0.0;
        QString creditNoteNumber {};
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // The only fields a copy may replace.
    struct Changes {
        std::optional<QString> id {};
        std::optional<QString> status {};
        std::optional<QString> type {};
        std::optional<double> amountPaid {};
        std::optional<QString> paymentMethod {};
        std::optional<QString> paymentAccountId {};
        std::optional<QString> updatedAt {};
    };

    Invoice() = default;
    explicit Invoice(Fields fields);

    // Reads the documents of every writer, alias keys included. A "hasReturn" that is not a
    // truth value, or a "lineItems" that is not a list, throws DocumentFormatError.
    static Invoice fromFirestore(const QVariantMap& data, const QString& documentId);
    // The document as the sync push writes it, in its fixed key order; no id key.
    OrderedMap toFirestore() const;
    Invoice copyWith(const Changes& changes) const;

    const Fields& fields() const { return f_; }
    const QString& id() const { return f_.id; }
    const QString& customerId() const { return f_.customerId; }
    const QString& customerName() const { return f_.customerName; }
    const QString& customerPhone() const { return f_.customerPhone; }
    const QString& invoiceNumber() const { return f_.invoiceNumber; }
    const QString& date() const { return f_.date; }
    const QString& dueDate() const { return f_.dueDate; }
    const QString& status() const { return f_.status; }
    const QString& type() const { return f_.type; }
    double subtotal() const { return f_.subtotal; }
    double discountAmount() const { return f_.discountAmount; }
    double tax() const { return f_.tax; }
    double total() const { return f_.total; }
    double amountPaid() const { return f_.amountPaid; }
    const QString& paymentMethod() const { return f_.paymentMethod; }
    const QString& paymentAccountId() const { return f_.paymentAccountId; }
    const QList<InvoiceItem>& items() const { return f_.items; }
    const QString& note() const { return f_.note; }
    const QString& createdBy() const { return f_.createdBy; }
    const QString& createdAt() const { return f_.createdAt; }
    const QString& updatedAt() const { return f_.updatedAt; }
    bool hasReturn() const { return f_.hasReturn; }
    double returnedAmount() const { return f_.returnedAmount; }
    const QString& creditNoteNumber() const { return f_.creditNoteNumber; }

    friend bool operator==(const Invoice&, const Invoice&) = default;

private:
    Fields f_;
};

} // namespace kivora
