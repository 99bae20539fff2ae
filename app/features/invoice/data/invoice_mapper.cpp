/*
 * Turns an invoice model into the values of its local row and of its line rows, without touching
 * the database itself. The caller supplies what the model is not asked for: business id, creation
 * time, version, server time and sync status. The row and its lines are converted separately, so a
 * caller that changes the lines has to store both results.
 */
#include "features/invoice/data/invoice_mapper.h"

#include "core/utils/money.h"

#include <QDateTime>

namespace kivora {

InvoicesTableCompanion InvoiceMapper::toCompanion(const Invoice& invoice,
    const QString& businessId, qint64 createdAtMs, qint64 localVersion,
    std::optional<qint64> serverUpdatedAtMs, const QString& syncStatus,
    std::optional<qint64> writeTimeMs)
{
    const Invoice::Fields& f = invoice.fields();
    InvoicesTableCompanion c;
    c.id = f.id;
    c.businessId = businessId;
    c.customerId = f.customerId;
    c.customerName = f.customerName;
    c.customerPhone = f.customerPhone;
    c.invoiceNumber = f.invoiceNumber;
    c.date = f.date;
    c.dueDate = f.dueDate;
    c.status = f.status;
    c.docType = f.type;
    c.subtotal = Money::finiteOr(f.subtotal);
    c.discountAmount = Money::finiteOr(f.discountAmount);
    c.tax = Money::finiteOr(f.tax);
    c.total = Money::finiteOr(f.total);
    c.amountPaid = Money::finiteOr(f.amountPaid);
    c.paymentMethod = f.paymentMethod;
    c.paymentAccountId = f.paymentAccountId;
    c.note = f.note;
    c.createdBy = f.createdBy;
    c.hasReturn = qint64(f.hasReturn ? 1 : 0);
    c.returnedAmount = Money::finiteOr(f.returnedAmount);
    c.creditNoteNumber = f.creditNoteNumber;
    c.createdAt = createdAtMs;
    c.updatedAt = writeTimeMs.value_or(QDateTime::currentMSecsSinceEpoch());
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.localVersion = localVersion;
    // Set on each conversion, so storing the result over a row marked deleted makes it live again.
    c.isDeleted = qint64(0);
    return c;
}

std::vector<InvoiceItemsTableCompanion> InvoiceMapper::itemCompanions(const Invoice& invoice)
{
    std::vector<InvoiceItemsTableCompanion> rows;
    int place = 0;
    for (const InvoiceItem& item : invoice.items()) {
        InvoiceItemsTableCompanion c;
        // The place keeps two lines of the same product apart: invoice "A7" gives "A7_0" and
        // "A7_1". Removing the first line shifts the later ids, so the stored lines must be
        // replaced as a set, not updated one by one.
        c.id = invoice.id() + QLatin1Char('_') + QString::number(place++);
        c.invoiceId = invoice.id();
        c.name = item.name();
        c.description = item.description();
        c.quantity = Money::finiteOr(item.quantity());
        c.unitPrice = Money::finiteOr(item.unitPrice());
        c.total = Money::finiteOr(item.total());
        c.productId = item.id();
        rows.push_back(std::move(c));
    }
    return rows;
}

} // namespace kivora
