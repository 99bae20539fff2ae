#pragma once

#include "features/invoice/data/invoice_payment_settlement.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kivora {

struct InvoiceEditLine {
    QString productId {};
    QString name {};
    double unitPrice = 0.0;
    int qty = 1;
    double lineDiscount = 0.0;
    QString unit = QStringLiteral("pcs");
};

// The edit screen's form at the save, its totals worked out by the screen.
struct InvoiceEditForm {
    bool draft = false;
    bool quotation = false;
    bool onAccount = false;
    QList<InvoiceEditLine> lines {};
    QString customerId {};
    QString customerName {};
    QString customerPhone {};
    QDate invoiceDate {};
    std::optional<QDate> dueDate {};
    QString accountId {};
    QString mpesaReference {};
    double subtotal = 0.0;
    double discount = 0.0;
    double vat = 0.0;
    bool vatApplied = false;
    double grandTotal = 0.0;
    QString notes {};
};

struct InvoiceEditOutcome {
    enum class Kind { Saved, Refused };
    Kind kind = Kind::Saved;
    QString message {};
    QString status {};
    bool finalised = false;
};

// The edit screen's save: the document rewritten in one cloud batch, then the mirror and the
// follow-ups in one local transaction. Finalising a draft also lowers stock and books the
// receivable or the payment; it writes invoice_finalisations/{id} only if that does not exist,
// so finalising the same invoice again saves as a plain edit. Other saves keep the stored paid
// amount and move the open receivable by the change of total; those of a booked invoice move
// each stocked product by what its quantity changed against the stored lines. One object per save: its record
// ids are drawn once.
class InvoiceEditSave {
public:
    InvoiceEditSave();
    // Throws the cloud's error when the batch fails; nothing is written then.
    QCoro::Task<InvoiceEditOutcome> save(
        InvoiceOperationContext context, QVariantMap sale, InvoiceEditForm form);

    // Of a save that is neither a draft nor finalising: from what is paid against the total.
    static QString statusFor(double amountPaid, double total);

private:
    QString receivableDocId_;
    QString debtId_;
    QString depositId_;
    bool committed_ = false;
    InvoiceEditOutcome outcome_ {};
};

} // namespace kivora
