#pragma once

#include "core/database/connection.h"
#include "ledger/models/invoice.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kivora {

class AppDatabase;

// The fields a status change or a payment copies onto a local invoice.
struct InvoiceFieldChanges {
    QString status {};
    std::optional<double> amountPaid {};
    std::optional<QString> paymentMethod {};
    std::optional<QString> paymentAccountId {};
    std::optional<QString> type {};
};

// Copies into the local tables what an operation has just committed to the invoice's cloud
// document. The row becomes "synced" and nothing is queued: the cloud already holds it. A row
// with a pending local change is never overwritten.
struct InvoiceMirror {
    // Inside the caller's transaction. Returns whether the row was written; an empty business
    // or invoice id writes nothing.
    static bool whole(Connection& c, AppDatabase& db, const QString& businessId,
        const Invoice& invoice, qint64 nowMs);
    // A missing row is not created.
    static bool fields(Connection& c, AppDatabase& db, const QString& businessId,
        const QString& invoiceId, const InvoiceFieldChanges& changes, qint64 nowMs);
};

// The same as their own transactions; they never throw.
QCoro::Task<void> mirrorInvoiceToLocal(AppDatabase& db, QString businessId, Invoice invoice);
QCoro::Task<void> mirrorInvoiceFieldsToLocal(
    AppDatabase& db, QString businessId, QString invoiceId, InvoiceFieldChanges changes);

} // namespace kivora
