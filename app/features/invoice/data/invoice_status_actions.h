#pragma once

#include "features/invoice/data/invoice_payment_settlement.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace kivora {

struct InvoiceStatusOutcome {
    enum class Kind {
        Done,
        Skipped, // nobody signed in, or not a quotation to convert: nothing written
        Refused, // no right: nothing written
    };
    Kind kind = Kind::Done;
    QString message {};
    QString status {};
    QString type {};
    // A conversion that booked the quotation's stock (and receivable) now.
    bool booked = false;
};

// The detail screen's status changes. Each commits one cloud batch first, then brings the
// local rows in line in one transaction. One object per started action: its record ids are
// drawn once and its markers carry its own id, so pressing again after a lost answer is
// recognised and nothing is booked twice.
class InvoiceStatusActions {
public:
    InvoiceStatusActions();

    // Throw the cloud's error when the batch fails; nothing is written then.
    QCoro::Task<InvoiceStatusOutcome> markSent(InvoiceOperationContext context, QVariantMap sale);
    // The status becomes "cancelled" and what the customer still owed on it is released; the
    // stock and the money received stay.
    QCoro::Task<InvoiceStatusOutcome> cancel(InvoiceOperationContext context, QVariantMap sale);
    // A quotation becomes a sent invoice. Unless it was booked before (an invoice the edit
    // screen turned into a quotation), its stock leaves now and what is owed becomes a
    // receivable of its customer.
    QCoro::Task<InvoiceStatusOutcome> convertToInvoice(
        InvoiceOperationContext context, QVariantMap sale);

    // The stock lines of a sale map: product id and quantity of each line that names one.
    struct StockLine {
        QString productId;
        double quantity = 1;
    };
    static QList<StockLine> stockLines(const QVariantMap& sale);

private:
    QString operationId_;
    QString receivableDocId_;
    QString debtId_;
};

} // namespace kivora
