/*
 * Carries a sale's status change to the cloud in one batch and then repeats it on the local rows.
 * Cancelling and converting also create a marker document whose path comes from the invoice id;
 * creating it a second time fails, which tells a first run from a repeat. On a repeat, the
 * operation id stored in the marker decides whether this object still owes the local debt and
 * stock steps, so a retry has to use the same object. Cloud errors other than that one leave the
 * method before any local write.
 */
#include "features/invoice/data/invoice_status_actions.h"

#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/cloud_timestamp.h"
#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/cloud_value.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/invoice/data/invoice_mirror.h"
#include "features/invoice/data/sale_deleter.h"
#include "ledger/debt_step.h"
#include "ledger/documents/sale_map_readers.h"

#include <QDebug>

#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// An absent value reads as the empty string, so callers need only test isEmpty.
QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

InvoiceStatusOutcome outcomeOf(InvoiceStatusOutcome::Kind kind, const QString& message = {})
{
    InvoiceStatusOutcome out;
    out.kind = kind;
    out.message = message;
    return out;
}

InvoiceStatusOutcome refusedWithoutRight()
{
    return outcomeOf(InvoiceStatusOutcome::Kind::Refused,
        LocalizationService::tr(u"You do not have permission for this."_s, u"Huna ruhusa ya kufanya hili."_s));
}

// A missing or blank id comes out empty, and the actions then skip without writing.
QString invoiceIdOf(const QVariantMap& sale)
{
    return textOf(sale.value(u"id"_s)).trimmed();
}

// Falls back to the id when the sale has no number. Conversion stores this value as the debt's
// invoiceRef and cancelling passes it to the local release, so both must keep deriving it the same
// way.
QString numberOf(const QVariantMap& sale)
{
    const QString number = textOf(sale.value(u"invoiceNumber"_s));
    return number.isEmpty() ? invoiceIdOf(sale) : number;
}

// Serves the audit entries only; what a converted quotation owes is worked out from
// readInvoiceTotal.
double totalOf(const QVariantMap& sale)
{
    const QVariant total = CloudValue::first(sale, { "totalAmount", "amount" });
    return parseNumericAmount(total);
}

// A stock count is whole in the cloud; a whole quantity keeps it an integer.
QVariant stockIncrement(double delta)
{
    // For example, -3.0 is sent as the integer -3 and -2.5 as a double. The bound keeps the cast
    // well inside the range of qint64, and below it a double still holds whole numbers exactly.
    if (delta == std::trunc(delta) && std::abs(delta) < 1e15)
        return CloudFieldValue::increment(qint64(delta));
    return CloudFieldValue::increment(delta);
}

// Whether the marker of that path was written by this action's own earlier commit.
QCoro::Task<bool> markedByUs(CloudDocuments cloud, QString path, QString operationId)
{
    try {
        const DocumentSnapshot marker = co_await cloud.doc(path).get();
        co_return marker.exists() && textOf(marker.value(u"operationId"_s)) == operationId;
    } catch (const std::exception& e) {
        // A marker that can't be read counts as not ours: the callers then bring only the status,
        // and the type when converting, in line locally.
        qDebug().noquote() << "[Invoice] marker read failed: " << e.what();
        co_return false;
    }
}

// In each batch that checks for this code the marker is the one document written with create, so
// the code points to the marker and to no other write.
bool isAlreadyExists(const CloudException& e)
{
    return e.code() == "already-exists"_L1;
}

} // namespace

// The ids are drawn here and not in the methods, so a second call on the same object names the
// same receivable document and debt and recognises its own marker.
InvoiceStatusActions::InvoiceStatusActions()
    : operationId_(newUuid())
    , receivableDocId_(newUuid())
    , debtId_(newUuid())
{
}

QList<InvoiceStatusActions::StockLine> InvoiceStatusActions::stockLines(const QVariantMap& sale)
{
    QVariantList raw = CloudValue::toList(sale.value(u"lineItems"_s));
    // The second list is read only when the first is absent or empty; the two are never merged.
    if (raw.isEmpty())
        raw = CloudValue::toList(sale.value(u"items"_s));
    QList<StockLine> out;
    for (const QVariant& entry : raw) {
        if (!CloudValue::isMap(entry))
            continue;
        const QVariantMap line = CloudValue::toMap(entry);
        const QString product = CloudValue::textOf(line, { "productId", "inventoryItemId" }).trimmed();
        if (product.isEmpty())
            continue;
        const QVariant qty = CloudValue::first(line, { "qty", "quantity" });
        // A line without a quantity counts as one. A line with productId p1 and qty 3 gives p1 and
        // 3, one with only inventoryItemId p2 gives p2 and 1, and one naming no product was passed
        // over above. Repeated products stay separate entries.
        out.append({ product, CloudValue::isPresent(qty) ? parseNumericAmount(qty) : 1.0 });
    }
    return out;
}

// Needs no marker, as a repeat sets the same status again and moves neither stock nor debt.
QCoro::Task<InvoiceStatusOutcome> InvoiceStatusActions::markSent(
    InvoiceOperationContext context, QVariantMap sale)
{
    if (!context.permissions.can(AppPermission::editSale))
        co_return refusedWithoutRight();
    const QString invoiceId = invoiceIdOf(sale);
    if (context.uid.isEmpty() || !context.database || context.businessId.isEmpty() || invoiceId.isEmpty())
        co_return outcomeOf(InvoiceStatusOutcome::Kind::Skipped);
    const QString root = u"businesses/"_s + context.businessId + u"/"_s;
    WriteBatch batch = context.cloud.batch();
    // An update requires the document to exist, so an invoice unknown to the cloud fails here and
    // isn't created as a fragment with two fields.
    batch.update(context.cloud.doc(root + u"sales_invoices/"_s + invoiceId),
        { { u"status"_s, u"sent"_s }, { u"updatedAt"_s, CloudFieldValue::serverTimestamp() } });
    co_await batch.commit();

    co_await mirrorInvoiceFieldsToLocal(*context.database, context.businessId, invoiceId,
        InvoiceFieldChanges { .status = u"sent"_s });
    if (context.syncNow)
        context.syncNow();
    InvoiceStatusOutcome out;
    out.status = u"sent"_s;
    co_return out;
}

QCoro::Task<InvoiceStatusOutcome> InvoiceStatusActions::cancel(
    InvoiceOperationContext context, QVariantMap sale)
{
    if (!context.permissions.can(AppPermission::editSale))
        co_return refusedWithoutRight();
    const QString invoiceId = invoiceIdOf(sale);
    if (context.uid.isEmpty() || !context.database || !context.policy || context.businessId.isEmpty()
        || invoiceId.isEmpty())
        co_return outcomeOf(InvoiceStatusOutcome::Kind::Skipped);
    const QString business = context.businessId;
    const QString root = u"businesses/"_s + business + u"/"_s;
    const DocumentReference doc = context.cloud.doc(root + u"sales_invoices/"_s + invoiceId);
    const QString markerPath = root + u"invoice_cancellations/"_s + invoiceId;
    const QVariant serverTime = CloudFieldValue::serverTimestamp();
    const QVariantMap statusUpdate { { u"status"_s, u"cancelled"_s }, { u"updatedAt"_s, serverTime } };

    // Looked up before the batch is built, since a batch can only write and needs the path of the
    // document to settle. Without a receivable the batch holds just the status and the marker.
    const auto receivable = co_await findInvoiceReceivable(context.cloud, business, invoiceId);
    WriteBatch batch = context.cloud.batch();
    batch.update(doc, statusUpdate);
    // Released once: a second cancel of the invoice fails here.
    batch.create(context.cloud.doc(markerPath),
        { { u"invoiceId"_s, invoiceId }, { u"operationId"_s, operationId_ },
            { u"createdBy"_s, context.uid }, { u"createdAt"_s, serverTime } });
    if (receivable)
        batch.update(context.cloud.doc(receivable->path()),
            { { u"outstanding"_s, 0.0 }, { u"status"_s, u"settled"_s }, { u"updatedAt"_s, serverTime } });
    bool release = true;
    bool before = false;
    try {
        co_await batch.commit();
    } catch (const CloudException& e) {
        // Any other error leaves here, before the local rows are touched.
        if (!isAlreadyExists(e))
            throw;
        before = true;
    }
    if (before) {
        // Cancelled before. Only our own earlier commit (its answer lost) still owes the local
        // release; one from elsewhere reaches this device by the sync.
        release = co_await markedByUs(context.cloud, markerPath, operationId_);
        // The batch is all or nothing, so the refused one didn't set the status either. It is sent
        // again alone, without the marker that would make it fail once more.
        WriteBatch again = context.cloud.batch();
        again.update(doc, statusUpdate);
        co_await again.commit();
    }

    AppDatabase* db = context.database;
    const QString number = numberOf(sale);
    const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
    const SyncCustomerRepository customers(business, *db, {}, *context.policy);
    // Captures by value because the closure is handed over to the writer. Only the database
    // pointer is shared, so the database must outlive the write. The status follows on every run,
    // the debt only when release is set.
    auto work = [=](OutboxWriteScope& scope) {
        InvoiceMirror::fields(scope.connection(), *db, business, invoiceId,
            InvoiceFieldChanges { .status = u"cancelled"_s }, scope.now());
        if (release)
            removeInvoiceReceivableStep(scope, customers, number, now, /*onlyOwing=*/true);
    };
    // The cloud has already accepted the cancellation, so a local failure is logged and the
    // outcome still says cancelled.
    try {
        OfflineFirstWriter writer(*db, *context.policy, context.clock);
        co_await writer.write(std::move(work));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Invoice] local cancel failed: " << e.what();
    }
    if (context.audit)
        context.audit(u"invoice_cancelled"_s, invoiceId, number, totalOf(sale), QString());
    if (context.syncNow)
        context.syncNow();
    InvoiceStatusOutcome out;
    out.status = u"cancelled"_s;
    co_return out;
}

QCoro::Task<InvoiceStatusOutcome> InvoiceStatusActions::convertToInvoice(
    InvoiceOperationContext context, QVariantMap sale)
{
    // Tested before the permission, so anything but a quotation is skipped whatever the user's
    // rights. Letter case doesn't matter.
    if (textOf(sale.value(u"type"_s)).toLower() != "quotation"_L1)
        co_return outcomeOf(InvoiceStatusOutcome::Kind::Skipped);
    if (!context.permissions.can(AppPermission::editSale))
        co_return refusedWithoutRight();
    const QString invoiceId = invoiceIdOf(sale);
    if (context.uid.isEmpty() || !context.database || !context.policy || context.businessId.isEmpty()
        || invoiceId.isEmpty())
        co_return outcomeOf(InvoiceStatusOutcome::Kind::Skipped);

    AppDatabase* db = context.database;
    const QString business = context.businessId;
    const QString root = u"businesses/"_s + business + u"/"_s;
    const DocumentReference doc = context.cloud.doc(root + u"sales_invoices/"_s + invoiceId);
    const QString markerPath = root + u"invoice_finalisations/"_s + invoiceId;
    const QString number = numberOf(sale);
    const QString customerId = textOf(sale.value(u"customerId"_s)).trimmed();
    const double total = readInvoiceTotal(sale);
    // A total of 100 with 30 paid leaves 70; with 120 paid it leaves 0 and not -20, so an
    // overpayment never becomes a negative debt.
    const double outstanding = std::clamp(total - parseNumericAmount(sale.value(u"amountPaid"_s)), 0.0, total);
    // A remainder of 0.004 creates no receivable, while 0.01 does. A sale without a customer never
    // creates one, as there is no balance to charge.
    const bool owes = !customerId.isEmpty() && outstanding > 0.005;

    // Lines of products held here; services hold no stock.
    const QList<StockLine> lines = stockLines(sale);
    const SyncInventoryRepository inventory(business, *db, [] {}, *context.policy);
    auto readStocked = [lines, inventory](Connection& c) {
        QList<StockLine> out;
        for (const StockLine& l : lines) {
            const auto item = inventory.local().getById(c, l.productId);
            // Drops ids with no local row as well as services. The resulting list feeds both the
            // cloud batch and the local step, so the two move the same products by the same
            // quantities.
            if (item && item->productType() != "service"_L1)
                out.append(l);
        }
        return out;
    };
    const QList<StockLine> stocked = co_await db->run(readStocked);

    const QVariant serverTime = CloudFieldValue::serverTimestamp();
    const QVariantMap typeUpdate { { u"type"_s, u"invoice"_s }, { u"status"_s, u"sent"_s },
        { u"convertedAt"_s, serverTime }, { u"updatedAt"_s, serverTime } };
    const std::optional<QDateTime> due = readTimestamp(sale.value(u"dueDate"_s));

    WriteBatch batch = context.cloud.batch();
    batch.update(doc, typeUpdate);
    // Booked once: a quotation made from a booked invoice carries this marker already.
    batch.create(context.cloud.doc(markerPath),
        { { u"invoiceId"_s, invoiceId }, { u"operationId"_s, operationId_ },
            { u"createdBy"_s, context.uid }, { u"createdAt"_s, serverTime } });
    // An increment works on the stock the cloud holds at commit, so other sales made meanwhile
    // aren't overwritten: 10 in stock less a quantity of 2 gives 8. Merging leaves the item's
    // other fields alone.
    for (const StockLine& l : stocked)
        batch.set(context.cloud.doc(root + u"inventory_items/"_s + l.productId),
            { { u"currentStock"_s, stockIncrement(-l.quantity) }, { u"updatedAt"_s, serverTime } }, true);
    if (owes) {
        // Both amounts start at what is still owed, not at the invoice total: 70 in the example of
        // 100 with 30 paid.
        batch.set(context.cloud.doc(root + u"receivables/"_s + receivableDocId_),
            { { u"invoiceId"_s, invoiceId }, { u"saleId"_s, invoiceId }, { u"businessId"_s, business },
                { u"invoiceNumber"_s, number }, { u"customerId"_s, customerId },
                { u"customerName"_s, textOf(sale.value(u"customerName"_s)) }, { u"amount"_s, outstanding },
                { u"outstanding"_s, outstanding }, { u"status"_s, u"open"_s },
                { u"dueDate"_s, due ? CloudTimestamp::fromDateTime(*due).toVariant() : QVariant() },
                { u"createdBy"_s, context.uid }, { u"createdAt"_s, serverTime } });
        // Raised in the same batch as the receivable, so the balance and the document that
        // explains it are stored together or not at all.
        batch.set(context.cloud.doc(root + u"customers/"_s + customerId),
            { { u"balance"_s, CloudFieldValue::increment(outstanding) },
                { u"lastTransactionDate"_s, serverTime }, { u"updatedAt"_s, serverTime } },
            true);
    }
    bool booked = true;
    bool before = false;
    try {
        co_await batch.commit();
    } catch (const CloudException& e) {
        if (!isAlreadyExists(e))
            throw;
        before = true;
    }
    if (before) {
        // Booked before: only our own earlier commit (its answer lost) still owes the local
        // stock and receivable; otherwise the type and status alone change.
        booked = co_await markedByUs(context.cloud, markerPath, operationId_);
        // The refused batch applied nothing, so the type and status go out again by themselves.
        // Stock, receivable and balance are left out because the commit that created the marker
        // settled them.
        WriteBatch again = context.cloud.batch();
        again.update(doc, typeUpdate);
        co_await again.commit();
    }

    const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
    Debt::Fields d;
    d.id = debtId_;
    d.partyName = textOf(sale.value(u"customerName"_s));
    d.partyPhone = textOf(sale.value(u"customerPhone"_s));
    d.partyId = customerId;
    d.originalAmount = outstanding;
    // Without a due date the local debt falls due 30 days from now, so a conversion on 1 March
    // gives 31 March. The cloud receivable holds a null due date in that case.
    d.dueDate = (due ? due->date() : now.date().addDays(30)).toString(u"yyyy-MM-dd"_s);
    d.invoiceRef = number;
    d.note = textOf(sale.value(u"notes"_s));
    d.createdBy = context.uid;
    d.createdAt = now.toString(Qt::ISODateWithMs);
    const Debt receivableDebt(d);
    auto work = [=](OutboxWriteScope& scope) {
        Connection& c = scope.connection();
        InvoiceMirror::fields(c, *db, business, invoiceId,
            InvoiceFieldChanges { .status = u"sent"_s, .type = u"invoice"_s }, scope.now());
        // The type and status above follow on every run; stock, balance and debt only for a
        // booking made by this object, or a repeat would count them twice.
        if (!booked)
            return;
        for (const StockLine& l : stocked)
            db->inventoryDao().applyCommittedDelta(c, l.productId, -l.quantity);
        if (owes) {
            // The cloud balance moved in the batch; here only the row follows.
            const auto row = db->customerDao().getById(c, customerId);
            // A customer row that is missing or marked deleted keeps its balance as it is; the
            // debt below is still added, since it carries the customer's id, name and phone
            // itself.
            if (row && row->isDeleted == 0)
                db->customerDao().adjustBalance(c, customerId, outstanding);
            DebtStep::addNew(scope, db->debtDao(), business, receivableDebt);
        }
    };
    // The cloud booking stands by now, so a local failure is logged and not thrown to the caller.
    try {
        OfflineFirstWriter writer(*db, *context.policy, context.clock);
        co_await writer.write(std::move(work));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Invoice] local conversion failed: " << e.what();
    }
    if (context.audit)
        context.audit(u"quotation_converted"_s, invoiceId, number, totalOf(sale), QString());
    if (context.syncNow)
        context.syncNow();
    InvoiceStatusOutcome out;
    out.status = u"sent"_s;
    out.type = u"invoice"_s;
    // Lets the caller tell a conversion that booked stock and debt from one that changed only the
    // type and status.
    out.booked = booked;
    co_return out;
}

} // namespace kivora
