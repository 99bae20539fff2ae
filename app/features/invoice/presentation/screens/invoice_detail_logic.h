#pragma once

#include "core/session/permission_service.h"
#include "features/invoice/data/invoice_payment_settlement.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace kivora {

// What the invoice detail page shows of its copy of a sale map, which actions it offers, the
// text it shares, and how its copy changes after each action. No widgets.
class InvoiceDetailLogic {
public:
    struct Line {
        QString name;
        QString detail; // unit and unit price, " · " between
        QString total;
        QString quantity; // "×2.0"
        bool service = false;
    };

    enum class Tile { convert, markPaid, recordPayment, markSent, issueReturn, edit, cancel };
    struct TileState {
        Tile tile;
        QString label;
        bool enabled = true;
    };

    InvoiceDetailLogic(QVariantMap sale, PermissionService rights, QDateTime now);

    // Read values.
    QString number() const;
    QString customer() const;
    QString status() const;
    bool isQuotation() const;
    std::optional<QDateTime> invoiceDate() const;
    std::optional<QDateTime> dueDate() const;
    double subtotal() const;
    double discount() const;
    double vat() const;
    bool vatApplied() const;
    double total() const;
    double amountPaid() const;
    bool hasReturn() const;
    double returnedAmount() const;
    QString creditNoteNumber() const;
    bool hasPaymentMethod() const;
    QString paymentMethod() const;
    QString mpesaReference() const;
    QString notes() const;
    QString issuer() const;
    QString phone() const;

    // Derived.
    double netTotal() const;
    double outstanding() const;
    bool overdue() const;
    QList<QVariantMap> lineItems() const;
    QList<Line> lines() const;

    // Rights.
    bool canEdit() const;
    bool canTakePayments() const;
    bool canReturn() const;
    bool canAct() const;

    // The tiles offered, in order, each enabled unless `busy` stops it.
    QList<TileState> tiles(bool busy) const;

    // Texts.
    static QString money(double amount); // "TZS 12,500"
    static QString date(const std::optional<QDateTime>& at); // "05/03/2026", "-" for none
    static QString quantityText(const QVariant& quantity); // "1" when absent
    QString title() const; // "Invoice" / "Quotation"
    QString dateText() const;
    QString dueText() const;
    QString itemCountText() const; // "· 3 items", empty without lines
    QString outstandingText() const; // "Due: TZS 5,000", empty when nothing shows
    QString returnedText() const; // "Returned: -TZS 2,000 · CN-1", empty without a return
    QString overdueText() const; // "Due was 05/03/2026", empty unless overdue
    QString paymentMethodLabel() const;
    QList<std::pair<QString, QString>> totalsRows() const; // before the TOTAL row
    QString shareText() const;
    QUrl smsLink() const;
    QString shareSubject() const;

    // Whether the mark-sent offer follows a shared or opened PDF.
    bool offersMarkSent() const;

    // The copy after each action.
    static QVariantMap afterPayment(QVariantMap sale, const InvoicePaymentResult& result,
        const QString& method, const QString& accountId);
    static QVariantMap afterMarkPaid(QVariantMap sale, const InvoicePaymentResult& result);
    static QVariantMap afterStatus(QVariantMap sale, const QString& status);
    static QVariantMap afterConvert(QVariantMap sale);
    // A closed return sheet's result; the copy unchanged unless it says saved.
    static QVariantMap afterReturn(QVariantMap sale, const QVariant& result);

    // The toast of a recorded payment.
    static QString paymentMessage(const InvoicePaymentResult& result);
    // What "Mark as Paid" settles with: the stored method ("cash" for none or on account) and
    // the stored account (none when empty).
    QString markPaidMethod() const;
    std::optional<QString> markPaidAccount() const;

    const QVariantMap& sale() const { return sale_; }

private:
    QVariantMap sale_;
    PermissionService rights_;
    QDateTime now_;
};

} // namespace kivora
