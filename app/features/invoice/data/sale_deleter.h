#pragma once

#include "features/invoice/data/sale_record_context.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kivora {

struct SaleDeleteOutcome {
    enum class Kind {
        Deleted,
        NotFound, // no live sale of that id: nothing written
        HasReturn, // a sale with a return stays: nothing written
        Refused, // no right to delete
        Failed, // nothing written
    };
    Kind kind = Kind::Deleted;
    QString message {};
    QString invoiceNumber {};
    double total = 0; // the deleted sale's
};

// Deletes a recorded sale and undoes it in the same transaction: the sold stock goes back,
// each deposit the sale booked is met by an equal withdrawal, its open receivable is deleted
// and the customer's balance lowered by what that receivable still counted. The outbox carries
// every change, the invoice's "delete" included. A deletion is written to the audit log as
// "invoice_deleted" (number and total) by the signed-in member, after the commit.
class SaleDeleter {
public:
    SaleDeleter();

    QCoro::Task<SaleDeleteOutcome> remove(QString invoiceId, SaleRecordContext context);

private:
    QString operationId_; // the first stock entry's, so a retry is recognised
};

class OutboxWriteScope;
class SyncCustomerRepository;

// Inside the caller's transaction: the receivable of that invoice number goes, and the
// customer's balance falls by what it still counted. With `onlyOwing`, a receivable with
// nothing left to pay stays. Returns whether one was removed.
bool removeInvoiceReceivableStep(OutboxWriteScope& scope, const SyncCustomerRepository& customers,
    const QString& invoiceNumber, const QDateTime& now, bool onlyOwing = false);

} // namespace kivora
