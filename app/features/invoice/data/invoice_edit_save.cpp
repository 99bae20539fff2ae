/*
 * Saves an edited invoice or quotation: one cloud batch first, then the local mirror and its
 * follow-ups. save() turns away what it cannot book, then reads the stored document to learn what
 * the edit changes. Finalising books the stock and the money for the first time, while an edit of
 * a booked invoice moves only differences. The batch is tried at most twice, because a record
 * under invoice_finalisations can show that the invoice was booked before. Once the batch is in,
 * committed_ keeps this object from saving again, and a failure in the local part is only logged.
 */
#include "features/invoice/data/invoice_edit_save.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/cloud_timestamp.h"
#include "core/platform/query_snapshot.h"
#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/cloud_value.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/invoice/data/invoice_mirror.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/debt_mapper.h"
#include "ledger/debt_step.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/invoice_line_costs.h"
#include "ledger/payment_method_accounts.h"
#include "ledger/sale_settlement.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// A value that is not present reads as an empty text, so callers test for empty alone.
QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

// "cash", "mpesa", "bank", "card" for the method accounts, else the account's name.
QString methodFor(const QString& accountId, const QString& name)
{
    const auto spec = PaymentMethodAccounts::specForAccountId(accountId);
    return spec ? spec->methodKey : name;
}

// The stored document's lines: "lineItems" when not empty, else "items".
QVariantList storedLines(const QVariantMap& doc)
{
    QVariantList raw = CloudValue::toList(doc.value(u"lineItems"_s));
    return raw.isEmpty() ? CloudValue::toList(doc.value(u"items"_s)) : raw;
}

} // namespace

// The ids are made once per object and not per call, so a save tried again after an error writes
// to the same receivable, debt and deposit and not to new ones.
InvoiceEditSave::InvoiceEditSave()
    : receivableDocId_(newUuid())
    , debtId_(newUuid())
    , depositId_(newUuid())
{
}

// The 0.005 absorbs the rounding of doubles. Of a total of 100, 99.996 is paid, 40 is partial and
// 0 is sent. A total of 0 is paid with nothing paid.
QString InvoiceEditSave::statusFor(double amountPaid, double total)
{
    if (amountPaid >= total - 0.005)
        return u"paid"_s;
    return amountPaid > 0 ? u"partial"_s : u"sent"_s;
}

// A refusal comes back as an outcome with its message, while a vanished document or a failed
// commit is thrown, so the caller has to handle both. The arguments are taken by value to stay
// alive across the waits.
QCoro::Task<InvoiceEditOutcome> InvoiceEditSave::save(
    InvoiceOperationContext context, QVariantMap sale, InvoiceEditForm form)
{
    // A call after a successful commit gets the same outcome and writes nothing.
    if (committed_)
        co_return outcome_;
    const auto refuse = [](const QString& message) {
        InvoiceEditOutcome out;
        out.kind = InvoiceEditOutcome::Kind::Refused;
        out.message = message;
        return out;
    };
    if (!context.permissions.can(AppPermission::editSale))
        co_return refuse(LocalizationService::tr(
            u"You do not have permission for this."_s, u"Huna ruhusa ya kufanya hili."_s));
    const QString invoiceId = textOf(sale.value(u"id"_s)).trimmed();
    // The paths below are built from these ids and the database pointer is used without another
    // test, so this has to come first.
    if (context.uid.isEmpty() || !context.database || context.businessId.isEmpty() || invoiceId.isEmpty())
        co_return refuse(u"Not authenticated"_s);
    QList<InvoiceEditLine> lines;
    // A line with a blank name is dropped, whatever its price or quantity. From here on the
    // invoice is lines and not form.lines.
    for (InvoiceEditLine l : form.lines)
        if (!l.name.trimmed().isEmpty()) {
            l.name = l.name.trimmed();
            lines.append(l);
        }
    if (lines.isEmpty())
        co_return refuse(LocalizationService::tr(u"Add at least one item"_s, u"Ongeza bidhaaa angalau moja"_s));

    AppDatabase* db = context.database;
    const QString business = context.businessId;
    const QString root = u"businesses/"_s + business + u"/"_s;
    const DocumentReference doc = context.cloud.doc(root + u"sales_invoices/"_s + invoiceId);
    // An invoice without a text number goes by its id. The local debt is stored and looked up
    // under this value, so it has to come out the same in each save.
    const QString number = CloudValue::isText(sale.value(u"invoiceNumber"_s)) ? sale.value(u"invoiceNumber"_s).toString()
                                                                          : invoiceId;
    const QString storedStatus = textOf(sale.value(u"status"_s)).toLower();
    // An empty status counts as a draft. A stored draft saved as a real invoice is finalising; a
    // stored sent one is not. The flag is not const, because the commit may show that the booking
    // was done before.
    bool finalising = !form.draft && !form.quotation && (storedStatus.isEmpty() || storedStatus == "draft"_L1);
    // A booked invoice saved back as a draft or a quotation stays booked, so that finalising or
    // converting it later books nothing again.
    const bool storedInvoice = textOf(sale.value(u"type"_s)).toLower() != "quotation"_L1;
    bool markBooked = (form.draft || form.quotation) && storedInvoice && !storedStatus.isEmpty()
        && storedStatus != "draft"_L1;
    // Booked when opened: the stock of its stored lines was taken then, so a plain edit moves
    // stock by what each product's quantity changes.
    bool booked = storedInvoice && !storedStatus.isEmpty() && storedStatus != "draft"_L1;
    const bool hasCustomer = !form.customerId.isEmpty();

    // Method and account.
    QString method;
    QString account;
    // On account leaves account empty and takes credit as the method. An account id not found
    // locally leaves both empty, which the check below refuses when finalising.
    if (form.onAccount) {
        method = u"credit"_s;
    } else if (!form.accountId.isEmpty()) {
        auto readAccount = [db, business, id = form.accountId](Connection& c) {
            return CashTransactionStep::accountById(c, db->cashFlowDao(), business, id);
        };
        if (const auto found = co_await db->run(readAccount)) {
            account = found->id();
            method = methodFor(account, found->name());
        }
    }
    if (finalising && !form.onAccount && account.isEmpty())
        co_return refuse(LocalizationService::tr(
            u"Select an activated payment account"_s, u"Chagua akaunti ya malipo iliyowashwa"_s));

    // The stored document: its paid amount and total as they are now.
    const DocumentSnapshot current = co_await doc.get();
    // Thrown and not refused: without the stored document neither the paid amount nor the old
    // quantities are known.
    if (!current.exists())
        throw CloudException(u"not-found"_s, u"The invoice no longer exists."_s);
    const double storedPaid = parseNumericAmount(current.value(u"amountPaid"_s));
    // The returned amount is added back, so that the old total and the form's total are compared
    // on the same footing. A stored total of 80 with 20 returned gives 100, and a form total of
    // 100 then changes nothing.
    const double oldTotal = readInvoiceTotal(current.data()) + parseNumericAmount(current.value(u"returnedAmount"_s));

    // Per product: the quantity the new lines hold less what the stored document held.
    QHash<QString, qint64> stockChange;
    // Stored lines count down and new ones count up. From 5 stored to 3 now the change is -2, and
    // the stock later gets the opposite, +2. A product taken off the invoice stays in the map with
    // its stored quantity, so all of it goes back.
    for (const QVariant& entry : storedLines(current.data()))
        if (CloudValue::isMap(entry)) {
            const QVariantMap m = CloudValue::toMap(entry);
            const QString id = CloudValue::textOf(m, { "productId", "inventoryItemId" });
            const QVariant qty = CloudValue::first(m, { "qty", "quantity" });
            // The clamp comes before the cast, because casting a double beyond the range of qint64
            // is undefined. Parts of a unit are cut off, so 2.7 counts as 2.
            if (!id.isEmpty() && CloudValue::isNumber(qty))
                stockChange[id] -= qint64(std::trunc(std::clamp(CloudValue::number(qty), -1e9, 1e9)));
        }
    for (const InvoiceEditLine& l : lines)
        if (!l.productId.isEmpty())
            stockChange[l.productId] += l.qty;

    const SyncInventoryRepository inventory(business, *db, [] {}, *context.policy);
    // Reads the debt under this invoice number, and those of the old and new products that exist
    // locally and are not services. These alone have their stock moved, in the cloud and locally
    // alike.
    auto readLocal = [db, business, number, ids = stockChange.keys(), inventory](Connection& c) {
        std::pair<std::optional<Debt>, QSet<QString>> out;
        if (const auto row = db->debtDao().getByInvoiceRef(c, business, number))
            out.first = DebtMapper::fromRow(*row);
        for (const QString& id : ids) {
            const auto item = inventory.local().getById(c, id);
            if (item && item->productType() != "service"_L1)
                out.second.insert(id);
        }
        return out;
    };
    const auto [openDebt, stocked] = co_await db->run(readLocal);

    // What each line's goods cost the business, sent with the document so that another device
    // counts the sale's cost and not the product's cost of the day: the stored sale's own
    // figure for the product, else the local line's, else the product's cost price now.
    QHash<QString, double> storedCosts;
    // When a product has several stored lines, the first one with a cost decides.
    for (const QVariant& entry : storedLines(current.data()))
        if (CloudValue::isMap(entry)) {
            const InvoiceItem stored = InvoiceItem::fromFirestore(CloudValue::toMap(entry));
            if (!stored.id().isEmpty() && stored.unitCost() && !storedCosts.contains(stored.id()))
                storedCosts.insert(stored.id(), *stored.unitCost());
        }
    Invoice::Fields costing;
    costing.id = invoiceId;
    // A line without a product id finds no stored cost, as empty ids were not put in above. A cost
    // still empty here is left for InvoiceLineCosts to fill.
    for (const InvoiceEditLine& l : lines) {
        std::optional<double> cost;
        if (const auto it = storedCosts.constFind(l.productId); it != storedCosts.constEnd())
            cost = *it;
        costing.items.append(InvoiceItem({ .id = l.productId, .name = l.name, .quantity = double(l.qty),
            .unitPrice = l.unitPrice, .total = l.unitPrice * l.qty - l.lineDiscount, .unitCost = cost }));
    }
    auto fillCosts = [costed = Invoice(std::move(costing))](Connection& c) { return InvoiceLineCosts::filled(c, costed); };
    // Read further down by the index of lines, so the filling has to keep the order and the count
    // of the items.
    const QList<InvoiceItem> costedLines = (co_await db->run(fillCosts)).items();
    const double returned = parseNumericAmount(current.value(u"returnedAmount"_s));

    // Money already taken is never more than the sale claims: a lower total than was paid
    // goes back through a return, which refunds it.
    const bool plainEdit = !finalising && !form.draft && !form.quotation;
    // With 80 paid and 60 due under the new total the save is refused; with 60 paid it goes on.
    if (plainEdit && storedPaid > SaleSettlement::saleDue(form.grandTotal, returned) + 0.005)
        co_return refuse(LocalizationService::tr(
            u"This sale was paid more than the new total. Record a return to give money back."_s,
            u"Mauzo haya yamelipwa zaidi ya jumla mpya. Rekodi marejesho ili kurudisha pesa."_s));

    // Two rounds are enough. finalising needs neither draft nor quotation and markBooked needs one
    // of them, so only one can be set, and the second round runs with it cleared. The status, the
    // stock moves and the batch are built anew in each round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The order decides: a draft stays a draft whatever else is set. What reaches the last
        // branch is judged by its payments, so 40 paid of 100 gives partial.
        QString status;
        if (form.draft)
            status = u"draft"_s;
        else if (form.quotation || form.onAccount)
            status = u"sent"_s;
        else if (finalising)
            status = u"paid"_s;
        else
            status = statusFor(storedPaid, form.grandTotal);
        const double delta = form.grandTotal - oldTotal;
        // A difference up to 0.005 counts as none, so that rounding does not touch the debt.
        const bool moveReceivable = plainEdit && openDebt && std::abs(delta) > 0.005;
        // A total raised above what was paid with no receivable yet makes one.
        const double nowOwed = SaleSettlement::saleDue(form.grandTotal, returned) - storedPaid;
        // Needs a known customer who now owes something. A total raised from 100 to 130 with 100
        // paid and nothing returned leaves 30 owed, so a receivable is made.
        const bool makeReceivable = plainEdit && !openDebt && hasCustomer && std::abs(delta) > 0.005
            && nowOwed > 0.005;
        double balanceMove = 0;
        // The balance moves by what the debt adds to it with the new amount less what it adds now.
        // This need not equal delta, so the two are kept apart.
        if (moveReceivable) {
            Debt::Fields moved = openDebt->fields();
            moved.originalAmount = form.grandTotal;
            balanceMove = SaleSettlement::balanceContribution(Debt(moved))
                - SaleSettlement::balanceContribution(openDebt);
        } else if (makeReceivable) {
            balanceMove = nowOwed;
        }

        QVariantList items;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const InvoiceEditLine& l = lines[i];
            QVariantMap item { { u"productId"_s, l.productId }, { u"productName"_s, l.name },
                { u"unitPrice"_s, l.unitPrice }, { u"qty"_s, qlonglong(l.qty) },
                { u"lineDiscount"_s, l.lineDiscount }, { u"unit"_s, l.unit },
                { u"lineTotal"_s, l.unitPrice * l.qty - l.lineDiscount } };
            // An unknown cost is left out of the line and not written as 0, which would read as
            // goods that cost nothing.
            if (const auto& cost = costedLines[i].unitCost())
                item.insert(u"costPrice"_s, *cost);
            items.append(item);
        }
        const QDateTime invoiceAt(form.invoiceDate, QTime(0, 0));
        const QVariant serverTime = CloudFieldValue::serverTimestamp();
        // The same figures go out under several names, such as lineItems and items, or total,
        // totalAmount and amount. storedLines above reads either list, so a change to one has to
        // be made to its twins.
        QVariantMap update { { u"invoiceNumber"_s, number },
            { u"type"_s, form.quotation ? u"quotation"_s : u"invoice"_s }, { u"status"_s, status },
            { u"customerId"_s, form.customerId }, { u"customerName"_s, form.customerName },
            { u"customerPhone"_s, form.customerPhone }, { u"lineItems"_s, items }, { u"items"_s, items },
            { u"subtotal"_s, form.subtotal }, { u"discountAmount"_s, form.discount },
            { u"vatApplied"_s, form.vatApplied }, { u"tax"_s, form.vat }, { u"vatAmount"_s, form.vat },
            { u"total"_s, form.grandTotal }, { u"totalAmount"_s, form.grandTotal },
            { u"amount"_s, form.grandTotal }, { u"paymentMethod"_s, method },
            { u"paymentAccountId"_s, account }, { u"date"_s, invoiceAt.toString(Qt::ISODateWithMs) },
            { u"invoiceDate"_s, CloudTimestamp::fromDateTime(invoiceAt).toVariant() },
            { u"note"_s, form.notes }, { u"notes"_s, form.notes }, { u"updatedAt"_s, serverTime } };
        // Sent only when finalising. On other saves the update leaves the stored field alone, so a
        // payment recorded elsewhere since the read is not overwritten.
        if (finalising)
            update.insert(u"amountPaid"_s, form.onAccount ? 0.0 : form.grandTotal);
        if (account == "pm_mpesa"_L1 && !form.mpesaReference.isEmpty())
            update.insert(u"mpesaReference"_s, form.mpesaReference);
        if (form.dueDate)
            update.insert(u"dueDate"_s, CloudTimestamp::fromDateTime(QDateTime(*form.dueDate, QTime(0, 0))).toVariant());

        // Finalising takes the full quantity of each line, an edit of a booked invoice only the
        // change. The two exclude each other, or the stock would move twice.
        const bool moveStock = booked && !finalising;
        WriteBatch batch = context.cloud.batch();
        batch.update(doc, update);
        if (moveStock)
            for (auto it = stockChange.cbegin(); it != stockChange.cend(); ++it)
                if (it.value() != 0 && stocked.contains(it.key()))
                    batch.set(context.cloud.doc(root + u"inventory_items/"_s + it.key()),
                        { { u"currentStock"_s, CloudFieldValue::increment(-it.value()) }, { u"updatedAt"_s, serverTime } },
                        true);
        if (finalising) {
            // Written once: a second finalising of the same invoice fails here and saves again
            // as a plain edit.
            batch.create(context.cloud.doc(root + u"invoice_finalisations/"_s + invoiceId),
                { { u"invoiceId"_s, invoiceId }, { u"createdBy"_s, context.uid }, { u"createdAt"_s, serverTime } });
            // An increment and not a written figure, so that a stock change made by another device
            // in the meantime is kept.
            for (const InvoiceEditLine& l : lines)
                if (stocked.contains(l.productId))
                    batch.set(context.cloud.doc(root + u"inventory_items/"_s + l.productId),
                        { { u"currentStock"_s, CloudFieldValue::increment(qint64(-l.qty)) }, { u"updatedAt"_s, serverTime } },
                        true);
            // A finalised sale on credit needs a customer to owe it. The receivable and the
            // customer's balance go up by the same total in the same batch, so that they agree.
            if (form.onAccount && hasCustomer) {
                batch.set(context.cloud.doc(root + u"receivables/"_s + receivableDocId_),
                    { { u"invoiceId"_s, invoiceId }, { u"saleId"_s, invoiceId }, { u"businessId"_s, business },
                        { u"invoiceNumber"_s, number }, { u"customerId"_s, form.customerId },
                        { u"customerName"_s, form.customerName }, { u"amount"_s, form.grandTotal },
                        { u"outstanding"_s, form.grandTotal }, { u"status"_s, u"open"_s },
                        { u"dueDate"_s, form.dueDate ? CloudTimestamp::fromDateTime(QDateTime(*form.dueDate, QTime(0, 0))).toVariant() : QVariant() },
                        { u"createdBy"_s, context.uid }, { u"createdAt"_s, serverTime } });
                batch.set(context.cloud.doc(root + u"customers/"_s + form.customerId),
                    { { u"balance"_s, CloudFieldValue::increment(form.grandTotal) },
                        { u"lastTransactionDate"_s, serverTime }, { u"updatedAt"_s, serverTime } },
                    true);
            }
        }
        // Uses the same document id as finalising, so a later finalising of this invoice meets
        // already-exists and does not take the full quantities again.
        if (markBooked)
            batch.create(context.cloud.doc(root + u"invoice_finalisations/"_s + invoiceId),
                { { u"invoiceId"_s, invoiceId }, { u"createdBy"_s, context.uid }, { u"createdAt"_s, serverTime } });
        if (moveReceivable) {
            // amount and outstanding both move by delta, as increments, so payments taken off in
            // the meantime stay counted. When no receivable is found, the customer's balance below
            // still moves.
            const auto found = co_await findInvoiceReceivable(context.cloud, business, invoiceId);
            if (found)
                batch.update(context.cloud.doc(found->path()),
                    { { u"amount"_s, CloudFieldValue::increment(delta) },
                        { u"outstanding"_s, CloudFieldValue::increment(delta) }, { u"updatedAt"_s, serverTime } });
            // The balance moved is that of the debt's own party, which need not be the customer
            // now in the form.
            if (!openDebt->partyId().isEmpty() && std::abs(balanceMove) > 0.005)
                batch.set(context.cloud.doc(root + u"customers/"_s + openDebt->partyId()),
                    { { u"balance"_s, CloudFieldValue::increment(balanceMove) }, { u"updatedAt"_s, serverTime } }, true);
        }
        // amount holds the whole total, while outstanding and the balance take what is still owed.
        // With 100 paid of 130 and nothing returned these are 130, 30 and 30.
        if (makeReceivable) {
            batch.set(context.cloud.doc(root + u"receivables/"_s + receivableDocId_),
                { { u"invoiceId"_s, invoiceId }, { u"saleId"_s, invoiceId }, { u"businessId"_s, business },
                    { u"invoiceNumber"_s, number }, { u"customerId"_s, form.customerId },
                    { u"customerName"_s, form.customerName }, { u"amount"_s, form.grandTotal },
                    { u"outstanding"_s, nowOwed }, { u"status"_s, u"open"_s },
                    { u"dueDate"_s, form.dueDate ? CloudTimestamp::fromDateTime(QDateTime(*form.dueDate, QTime(0, 0))).toVariant() : QVariant() },
                    { u"createdBy"_s, context.uid }, { u"createdAt"_s, serverTime } });
            batch.set(context.cloud.doc(root + u"customers/"_s + form.customerId),
                { { u"balance"_s, CloudFieldValue::increment(nowOwed) },
                    { u"lastTransactionDate"_s, serverTime }, { u"updatedAt"_s, serverTime } },
                true);
        }
        try {
            co_await batch.commit();
        } catch (const CloudException& e) {
            // The record under invoice_finalisations is the one create in the batch, so
            // already-exists points to it. booked is set so that the next round moves the stock by
            // the change in quantity and not by the full lines.
            if (finalising && e.code() == "already-exists"_L1) {
                finalising = false; // finalised before: this is a plain edit of a booked invoice
                booked = true;
                continue;
            }
            if (markBooked && e.code() == "already-exists"_L1) {
                markBooked = false; // marked before
                continue;
            }
            throw;
        }
        // Set before anything local is done, so that a failure below cannot lead to a second
        // booking in the cloud.
        committed_ = true;
        outcome_.status = status;
        outcome_.finalised = finalising;

        // The mirror and the follow-ups, in one local transaction.
        Invoice::Fields f;
        f.id = invoiceId;
        f.customerId = form.customerId;
        f.customerName = form.customerName;
        f.customerPhone = form.customerPhone;
        f.invoiceNumber = number;
        f.date = invoiceAt.toString(Qt::ISODateWithMs);
        f.dueDate = form.dueDate ? QDateTime(*form.dueDate, QTime(0, 0)).toString(Qt::ISODateWithMs) : QString();
        f.status = status;
        f.type = form.quotation ? InvoiceDocType::quotation : InvoiceDocType::invoice;
        f.subtotal = form.subtotal;
        f.discountAmount = form.discount;
        f.tax = form.vat;
        f.total = form.grandTotal;
        // Follows the batch: finalising sets the amount from the form, other saves keep the one
        // read from the stored document.
        f.amountPaid = finalising ? (form.onAccount ? 0.0 : form.grandTotal) : storedPaid;
        f.paymentMethod = method;
        f.paymentAccountId = account;
        f.items = costedLines;
        f.note = form.notes;
        // The author and the creation time come from the sale passed in, so an edit keeps them.
        // The present user and time step in when they are missing.
        f.createdBy = textOf(sale.value(u"createdBy"_s)).isEmpty() ? context.uid : textOf(sale.value(u"createdBy"_s));
        const auto created = readTimestamp(sale.value(u"createdAt"_s));
        f.createdAt = (created ? *created : QDateTime::currentDateTime()).toString(Qt::ISODateWithMs);
        f.updatedAt = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        f.hasReturn = sale.value(u"hasReturn"_s).toBool();
        f.returnedAmount = parseNumericAmount(sale.value(u"returnedAmount"_s));
        f.creditNoteNumber = textOf(sale.value(u"creditNoteNumber"_s));
        const Invoice mirrored(f);

        const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
        Debt::Fields d;
        d.id = debtId_;
        d.partyName = form.customerName;
        d.partyPhone = form.customerPhone;
        d.partyId = form.customerId;
        d.originalAmount = form.grandTotal;
        // Without a due date the debt falls due in 30 days: made on 1 March, it is due on 31
        // March.
        d.dueDate = (form.dueDate ? *form.dueDate : now.date().addDays(30)).toString(u"yyyy-MM-dd"_s);
        d.invoiceRef = number;
        d.note = form.notes;
        d.createdBy = context.uid;
        d.createdAt = now.toString(Qt::ISODateWithMs);
        const Debt receivable(d);
        const bool bookReceivable = finalising && form.onAccount && hasCustomer;
        // onAccount keeps this and bookReceivable apart, so a sale is booked as owed or as
        // received, not as both. A total of 0 makes no deposit.
        const bool deposit = finalising && !form.onAccount && !account.isEmpty() && form.grandTotal > 0;
        const QString depositId = depositId_;
        const QString newDebtId = debtId_;
        const QString uid = context.uid;
        const QString depositText = LocalizationService::tr(u"Sale "_s, u"Mauzo "_s) + number;
        const bool fin = finalising;
        // Captures by copy, because the closure is handed over to the writer. db is copied as a
        // pointer, so the database itself has to outlive the write.
        auto work = [=](OutboxWriteScope& scope) {
            Connection& c = scope.connection();
            InvoiceMirror::whole(c, *db, business, mirrored, scope.now());
            if (fin)
                for (const InvoiceEditLine& l : lines)
                    if (stocked.contains(l.productId))
                        db->inventoryDao().applyCommittedDelta(c, l.productId, -l.qty);
            // The same test and sign as in the batch, so that local and cloud stock move alike.
            // From 5 to 3 the change of -2 puts 2 back.
            if (moveStock)
                for (auto it = stockChange.cbegin(); it != stockChange.cend(); ++it)
                    if (it.value() != 0 && stocked.contains(it.key()))
                        db->inventoryDao().applyCommittedDelta(c, it.key(), double(-it.value()));
            // A customer missing or deleted locally gets no balance change, but the debt is still
            // added.
            const auto liveCustomer = [&](const QString& id) {
                const auto row = id.isEmpty() ? std::nullopt : db->customerDao().getById(c, id);
                return row && row->isDeleted == 0;
            };
            if (bookReceivable) {
                if (liveCustomer(form.customerId))
                    db->customerDao().adjustBalance(c, form.customerId, form.grandTotal);
                DebtStep::addNew(scope, db->debtDao(), business, receivable);
            }
            if (deposit) {
                CashTransaction::Fields t;
                t.id = depositId;
                t.type = CashTransactionType::deposit;
                t.amount = form.grandTotal;
                t.toAccountId = account;
                t.description = depositText;
                t.date = now.date().toString(u"yyyy-MM-dd"_s);
                t.reference = number;
                t.createdBy = uid;
                CashTransactionStep::add(scope, db->cashFlowDao(), business, CashTransaction(t));
            }
            if (moveReceivable || makeReceivable) {
                // The cloud batch carried the balance's increment: only the local row moves.
                SaleSettlement settle(scope, *db, business,
                    [db, business](OutboxWriteScope& s, const QString& id, double by) {
                        if (db->customerDao().isLive(s.connection(), id, business))
                            db->customerDao().adjustBalance(s.connection(), id, by);
                    });
                // amountPaid is the figure read from the stored document, as this kind of edit
                // takes in no money. The due date is the one worked out above, 30 days ahead when
                // the form has none.
                settle.saleTotalChanged({ .invoiceId = invoiceId,
                    .invoiceNumber = number,
                    .newTotal = form.grandTotal,
                    .amountPaid = storedPaid,
                    .customerId = form.customerId,
                    .customerName = form.customerName,
                    .customerPhone = form.customerPhone,
                    .dueDate = d.dueDate,
                    .createdBy = uid,
                    .newDebtId = newDebtId });
            }
        };
        // The cloud already holds the edit, so a failure here is logged and the save still counts
        // as done.
        try {
            OfflineFirstWriter writer(*db, *context.policy, context.clock);
            co_await writer.write(std::move(work));
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Invoice] local follow-up failed: " << e.what();
        }
        // Either hook may be unset. Both run after a failed local part too, because the commit
        // stands.
        if (context.audit)
            context.audit(u"invoice_edited"_s, invoiceId, number, form.grandTotal, status);
        if (context.syncNow)
            context.syncNow();
        // A committed round ends the loop; only the two already-exists cases go round again.
        break;
    }
    co_return outcome_;
}

} // namespace kivora
