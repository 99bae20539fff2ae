/*
 * Turns a sale draft into one recorded sale and the receipt for it. record checks the draft and
 * the permissions, then writes invoice, stock, receivable and deposit in one local transaction.
 * Without a business id in the context it hands over to recordOnline, which commits the same facts
 * as one cloud batch and then copies them into the local database. Both paths share the ids made
 * in the constructor and the time and number fixed by the first valid attempt. A retry must
 * therefore use the same recorder, which is how a sale that already went through is recognised.
 */
#include "features/sales/data/sale_recorder.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/dao_support.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/cloud_timestamp.h"
#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/invoice/data/invoice_mirror.h"
#include "features/invoice/data/invoice_number_generator.h"
#include "features/invoice/data/sync_invoice_repository.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/debt_step.h"
#include "ledger/invoice_line_costs.h"
#include "ledger/sale_settlement.h"

#include <QDebug>
#include <QHash>
#include <QVariantList>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString isoText(const QDateTime& at)
{
    return at.toString(Qt::ISODateWithMs);
}

SaleOutcome outcomeOf(SaleOutcome::Kind kind, const QString& message = {},
    SaleField field = SaleField::general)
{
    SaleOutcome out;
    out.kind = kind;
    out.message = message;
    out.field = field;
    return out;
}

QString failedMessage()
{
    return LocalizationService::tr(u"Failed to save. Try again."_s, u"Imeshindikana. Jaribu tena."_s);
}

// A picked customer wins over the typed text. Typed text alone gives a name without a customer id,
// so such a sale opens no receivable.
QString customerNameOf(const SaleDraft& d)
{
    if (d.customer)
        return d.customer->name;
    return d.customerSearchText.trimmed();
}

// What the transaction found: the sale written, an earlier attempt's sale, or a refusal.
struct WriteResult {
    // The default kind is written, which the transaction relies on when it returns an empty
    // WriteResult at its end. The message is filled only for short_, where it names the product.
    enum class Kind { written, already, short_, noAccount } kind = Kind::written;
    QString message {};
};

// The receivable of what a sale to a customer leaves owed.
Debt receivableOf(const SaleDraft& d, const SaleAmounts& a, const QString& id, const QString& number,
    const QDateTime& at, const QString& uid, const QString& status)
{
    // The caller must make sure that a customer is set, as it is dereferenced unchecked. The
    // original amount is the whole sale and not the remainder: 10,000 with 4,000 paid is stored as
    // 10,000 and 4,000, leaving 6,000 due. The status comes from the caller because the local and
    // the cloud path use different words.
    Debt::Fields f;
    f.id = id;
    f.partyName = d.customer->name;
    f.partyPhone = d.customer->phone;
    f.partyId = d.customer->id;
    f.type = DebtType::receivable;
    f.originalAmount = a.grandTotal;
    f.paidAmount = a.amountPaid;
    f.dueDate = d.dueDate ? d.dueDate->toString(u"yyyy-MM-dd"_s) : QString();
    f.status = status;
    f.invoiceRef = number;
    f.createdBy = uid;
    f.createdAt = isoText(at);
    return Debt(f);
}

// The money a sale takes, paid into its account.
CashTransaction depositOf(const SaleAmounts& a, const QString& id, const QString& accountId,
    const QString& number, const QDateTime& at, const QString& uid)
{
    // The amount is what was paid, which on a partly paid sale is less than its total. The invoice
    // number as reference ties the movement to the sale.
    CashTransaction::Fields t;
    t.id = id;
    t.type = CashTransactionType::deposit;
    t.amount = a.amountPaid;
    t.toAccountId = accountId;
    t.description = LocalizationService::tr(u"Sale "_s, u"Mauzo "_s) + number;
    t.date = at.date().toString(u"yyyy-MM-dd"_s);
    t.reference = number;
    t.createdBy = uid;
    return CashTransaction(t);
}

} // namespace

// The ids are drawn once, so one recorder stands for one sale. A second, different sale sent
// through it would carry the same invoice id and be reported as already recorded.
SaleRecorder::SaleRecorder()
    : saleId_(newUuid())
    , debtId_(newUuid())
    , depositId_(newUuid())
{
}

// Four account ids map to fixed values, such as "pm_bank" to "bank_transfer". Another account is
// stored under its own name, and no account gives an empty text.
QString SaleRecorder::paymentMethodValue(const std::optional<SaleAccount>& account)
{
    if (!account)
        return {};
    if (account->id == "pm_cash"_L1)
        return u"cash"_s;
    if (account->id == "pm_mpesa"_L1)
        return u"mpesa"_s;
    if (account->id == "pm_bank"_L1)
        return u"bank_transfer"_s;
    if (account->id == "pm_card"_L1)
        return u"card"_s;
    return account->name;
}

Invoice SaleRecorder::invoiceOf(const CheckedSale& sale, const QString& id, const QString& number,
    const QDateTime& at, const QString& uid)
{
    const SaleDraft& d = sale.draft;
    const SaleAmounts& a = sale.amounts;
    const bool unpaid = a.status == SalePayStatus::unpaid;
    Invoice::Fields f;
    f.id = id;
    f.customerId = d.customer ? d.customer->id : QString();
    f.customerName = customerNameOf(d);
    f.customerPhone = d.customer ? d.customer->phone : QString();
    f.invoiceNumber = number;
    f.date = isoText(at);
    // A due date has no time of day, so midnight at its start is used; recordOnline does the same
    // for its documents.
    f.dueDate = d.dueDate ? isoText(QDateTime(*d.dueDate, QTime(0, 0))) : QString();
    f.status = a.statusText();
    f.type = InvoiceDocType::invoice;
    f.subtotal = a.subtotal;
    f.discountAmount = a.discount;
    f.tax = a.vat;
    f.total = a.grandTotal;
    f.amountPaid = a.amountPaid;
    // An unpaid sale drops method and account even if the draft still has an account picked, so
    // the invoice does not point at money that never moved.
    f.paymentMethod = unpaid ? QString() : paymentMethodValue(d.payAccount);
    f.paymentAccountId = unpaid || !d.payAccount ? QString() : d.payAccount->id;
    for (const SaleLine& l : d.lines) {
        InvoiceItem::Fields i;
        i.id = l.productId.trimmed();
        i.name = l.name.trimmed();
        i.quantity = l.quantity;
        i.unitPrice = l.unitPrice();
        i.total = i.unitPrice * l.quantity;
        // Without a base price the unit price stands in, so the line shows neither a discount nor
        // a markup.
        i.basePrice = l.basePrice.value_or(i.unitPrice);
        f.items.append(InvoiceItem(i));
    }
    f.createdBy = uid;
    f.createdAt = isoText(at);
    f.updatedAt = isoText(at);
    return Invoice(std::move(f));
}

OrderedMap SaleRecorder::receiptOf(
    const CheckedSale& sale, const QString& number, const QDateTime& at, const QString& uid)
{
    const SaleDraft& d = sale.draft;
    const SaleAmounts& a = sale.amounts;
    OrderedMap m;
    m.insert(u"invoiceNumber"_s, number);
    const QString name = customerNameOf(d);
    // A missing name is stored as a null value under its key, whereas the cloud document leaves
    // the key out.
    m.insert(u"customerName"_s, name.isEmpty() ? QVariant() : QVariant(name));
    if (d.customer) {
        m.insert(u"customerPhone"_s, d.customer->phone);
        if (!d.customer->email.isEmpty())
            m.insert(u"customerEmail"_s, d.customer->email);
    }
    QVariantList items;
    // Price cuts and price rises are summed apart and do not cancel out. Two pieces with base
    // 1,000 sold at 900 add 200 to the discount; three with base 500 sold at 550 add 150 to the
    // markup. Both figures are for information: the subtotal comes from the checked amounts.
    double priceDiscount = 0.0;
    double priceMarkup = 0.0;
    for (const SaleLine& l : d.lines) {
        const double unit = l.unitPrice();
        const double base = l.basePrice.value_or(unit);
        OrderedMap item;
        item.insert(u"name"_s, l.name.trimmed());
        item.insert(u"qty"_s, qlonglong(l.quantity));
        item.insert(u"unitPrice"_s, unit);
        item.insert(u"basePrice"_s, base);
        item.insert(u"total"_s, unit * l.quantity);
        if (l.hasProduct())
            item.insert(u"inventoryItemId"_s, l.productId.trimmed());
        items.append(item.toVariant());
        if (unit < base)
            priceDiscount += (base - unit) * l.quantity;
        else if (unit > base)
            priceMarkup += (unit - base) * l.quantity;
    }
    m.insert(u"items"_s, items);
    m.insert(u"subtotal"_s, a.subtotal);
    m.insert(u"discountAmount"_s, a.discount);
    // The key exists only for a figure above zero; recordOnline tests for the key to decide
    // whether the document gets it too.
    if (priceDiscount > 0)
        m.insert(u"itemPriceDiscount"_s, priceDiscount);
    if (priceMarkup > 0)
        m.insert(u"itemPriceMarkup"_s, priceMarkup);
    m.insert(u"vatAmount"_s, a.vat);
    m.insert(u"amount"_s, a.grandTotal);
    m.insert(u"amountPaid"_s, a.amountPaid);
    if (a.status != SalePayStatus::unpaid)
        m.insert(u"paymentMethod"_s, paymentMethodValue(d.payAccount));
    if (!d.mpesaRef.trimmed().isEmpty())
        m.insert(u"mpesaRef"_s, d.mpesaRef.trimmed());
    m.insert(u"status"_s, a.statusText());
    m.insert(u"createdBy"_s, uid);
    m.insert(u"createdAt"_s, at);
    return m;
}

// Draft and context are taken by value because the coroutine suspends, and references to the
// caller's objects might not outlive that. An expected failure comes back as an outcome whose kind
// tells a correctable draft, a missing permission and a failed save apart.
QCoro::Task<SaleOutcome> SaleRecorder::record(SaleDraft draft, SaleRecordContext context)
{
    CheckedSale sale;
    // A successful check also fills `sale` with the draft and its computed amounts, which the rest
    // of the method uses instead of computing them again.
    if (auto failure = SaleChecks::run(draft, &sale))
        co_return outcomeOf(SaleOutcome::Kind::Invalid, failure->message, failure->field);
    // A discount on the whole sale needs its own permission on top of the one to sell.
    if (!context.permissions.can(AppPermission::createSale)
        || (sale.amounts.discount > 0 && !context.permissions.can(AppPermission::applyDiscount)))
        co_return outcomeOf(SaleOutcome::Kind::Refused,
            LocalizationService::tr(
                u"You do not have permission for this."_s, u"Huna ruhusa ya kufanya hili."_s));
    if (context.uid.isEmpty() || !context.database || !context.policy) {
        qDebug() << "[Sale] Save failed: Not logged in";
        co_return outcomeOf(SaleOutcome::Kind::Failed, failedMessage());
    }
    // Set once and kept for later attempts, so a retry after a failure carries the same time and
    // invoice number. A draft refused above has not used up a number.
    if (!saleTime_) {
        saleTime_ = context.now ? context.now() : QDateTime::currentDateTime();
        number_ = InvoiceNumberGenerator::create(false, *saleTime_);
    }
    // Without a business id there is no local business to write under, so the cloud path finds one
    // through the context's resolver.
    if (context.businessId.isEmpty()) {
        auto online = recordOnline(sale, context);
        co_return co_await online;
    }
    const QDateTime at = *saleTime_;
    const Invoice invoice = invoiceOf(sale, saleId_, number_, at, context.uid);
    const SaleAmounts a = sale.amounts;
    const SaleDraft d = sale.draft;
    const QString business = context.businessId;

    // Stocked lines in ticket order, and each product's total for the stock check.
    QList<std::pair<QString, double>> stocked;
    QHash<QString, std::pair<QString, double>> perProduct; // id -> (name, quantity)
    for (const SaleLine& l : d.lines)
        if (l.isStocked()) {
            const QString id = l.productId.trimmed();
            stocked.append({ id, l.quantity });
            // One product can stand on several lines. With 5 in stock, lines of 3 and 4 would each
            // pass alone, but their sum of 7 is refused. The name shown in the refusal is that of
            // the last such line.
            auto& p = perProduct[id];
            p.first = l.name.trimmed();
            p.second += l.quantity;
        }

    std::optional<Debt> receivable;
    // A receivable needs a customer record to belong to and something still owed, so a fully paid
    // sale opens none.
    if (d.customer && !d.customer->id.isEmpty() && a.owed() > 0)
        receivable = receivableOf(d, a, debtId_, number_, at, context.uid, DebtStatus::current);
    std::optional<CashTransaction> deposit;
    const QString accountId = d.payAccount ? d.payAccount->id : QString();
    // The deposit needs both money received and an account to receive it. Its absence also leaves
    // the down payment without an account below.
    if (a.status != SalePayStatus::unpaid && a.amountPaid > 0 && !accountId.isEmpty())
        deposit = depositOf(a, depositId_, accountId, number_, at, context.uid);
    // What was paid at the sale is the receivable's first payment.
    SettlementReceipt downPayment;
    downPayment.date = at.date().toString(u"yyyy-MM-dd"_s);
    downPayment.method = a.amountPaid > 0 ? paymentMethodValue(d.payAccount) : QString();
    downPayment.recordedBy = context.uid;
    downPayment.accountId = deposit ? accountId : QString();

    AppDatabase* db = context.database;
    const SyncInvoiceRepository invoices(business, *db, *context.policy, context.clock);
    const SyncInventoryRepository stock(business, *db, [] {}, *context.policy);
    const SyncCustomerRepository customers(business, *db, {}, *context.policy);
    // The captures are copies because the work runs on the database thread while this coroutine
    // goes on building the receipt. Only the database itself is shared, by pointer.
    auto work = [db, invoices, stock, customers, invoice, stocked, perProduct, receivable, deposit,
                    downPayment, business, accountId](OutboxWriteScope& scope) {
        Connection& c = scope.connection();
        // This has to come before the stock check. If the first attempt sold the last 5 pieces, a
        // retry would find 0 and report a shortage for a sale that is in fact saved.
        if (dao::existsById(c, db->invoicesTable(), invoice.id()))
            return WriteResult { WriteResult::Kind::already };
        // A refusal is an ordinary return and not an exception, so all checks stand before the
        // first write. The hash has no fixed order, so with several short products it is not
        // settled which one is named.
        for (auto it = perProduct.constBegin(); it != perProduct.constEnd(); ++it) {
            const double have = db->inventoryDao().liveQuantity(c, it.key()).value_or(0.0);
            // No live stock row counts as 0, and anything under 1 is reported as out of stock.
            // With 5 left and 7 wanted the message gives the quantity still there instead.
            if (have < 1)
                return WriteResult { WriteResult::Kind::short_, SaleChecks::outOfStock(it->first) };
            if (it->second > have)
                return WriteResult { WriteResult::Kind::short_,
                    SaleChecks::onlyInStock(have, it->first) };
        }
        // Checked inside the transaction, since the account may have been removed after it was
        // picked on the form.
        if (deposit && !db->cashFlowDao().hasLiveAccount(c, business, accountId))
            return WriteResult { WriteResult::Kind::noAccount };
        invoices.saveStep(scope, invoice);
        // Works line by line and not by product totals, so two lines of one product make two
        // adjustments, in ticket order.
        for (const auto& [id, quantity] : stocked)
            stock.adjustQuantityStep(scope, id, -quantity);
        // The settlement reaches the customer's balance through the callback, using the scope it
        // passes, so receivable and balance are written in the same transaction.
        if (receivable)
            SaleSettlement(scope, *db, business,
                [customers](OutboxWriteScope& s, const QString& id, double delta) {
                    customers.adjustBalanceStep(s, id, delta);
                })
                .openReceivable(*receivable, downPayment);
        if (deposit)
            CashTransactionStep::add(scope, db->cashFlowDao(), business, *deposit);
        return WriteResult {};
    };

    WriteResult result;
    OrderedMap receipt;
    try {
        OfflineFirstWriter writer(*db, *context.policy, context.clock);
        auto task = writer.write(std::move(work));
        // The transaction runs on the database thread meanwhile.
        receipt = receiptOf(sale, number_, at, context.uid);
        // An exception from the transaction surfaces here and becomes a failed outcome. Ids, time
        // and number stay as they are, so calling record again retries the same sale.
        result = co_await task;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Sale] Save failed: " << e.what();
        co_return outcomeOf(SaleOutcome::Kind::Failed, failedMessage());
    }
    // Refusals found in the transaction are returned as invalid input with the field concerned,
    // just like those of the first check. An earlier attempt's sale goes on as a success and also
    // gets its receipt.
    switch (result.kind) {
    case WriteResult::Kind::short_:
        co_return outcomeOf(SaleOutcome::Kind::Invalid, result.message, SaleField::items);
    case WriteResult::Kind::noAccount:
        co_return outcomeOf(SaleOutcome::Kind::Invalid,
            LocalizationService::tr(u"Select a payment account"_s, u"Chagua akaunti ya malipo"_s),
            SaleField::payment);
    case WriteResult::Kind::written:
    case WriteResult::Kind::already:
        break;
    }
    // A repeated attempt queued nothing new, so it asks for no sync.
    if (result.kind == WriteResult::Kind::written && context.syncNow)
        context.syncNow();
    SaleOutcome out = outcomeOf(result.kind == WriteResult::Kind::written
            ? SaleOutcome::Kind::Recorded
            : SaleOutcome::Kind::AlreadyRecorded,
        result.kind == WriteResult::Kind::already
            ? LocalizationService::tr(u"This sale is already recorded."_s,
                u"Mauzo haya yamesharekodiwa."_s)
            : QString());
    out.invoiceId = saleId_;
    out.invoiceNumber = number_;
    out.receipt = std::move(receipt);
    co_return out;
}

// Expects record to have fixed the sale's time and number already. It builds the whole batch
// before sending anything, and the local copy follows only after the cloud has accepted it.
QCoro::Task<SaleOutcome> SaleRecorder::recordOnline(CheckedSale sale, SaleRecordContext context)
{
    std::optional<SaleCloudScope> scope;
    // An error while resolving is only logged here; the scope stays empty and the check below ends
    // the attempt in the same way as having no business.
    try {
        if (context.resolveScope)
            scope = co_await context.resolveScope();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Sale] Save failed: " << e.what();
    }
    if (!scope || scope->businessId.isEmpty()) {
        qDebug() << "[Sale] Save failed: Not logged in";
        co_return outcomeOf(SaleOutcome::Kind::Failed, failedMessage());
    }
    const QDateTime at = *saleTime_;
    const SaleDraft& d = sale.draft;
    const SaleAmounts& a = sale.amounts;
    const QString business = scope->businessId;
    const QString root = u"businesses/"_s + business + u"/"_s;
    const bool unpaid = a.status == SalePayStatus::unpaid;
    const bool hasCustomer = d.customer && !d.customer->id.isEmpty();
    const double owed = a.owed();
    const QString accountId = d.payAccount ? d.payAccount->id : QString();
    const bool deposit = !unpaid && a.amountPaid > 0 && !accountId.isEmpty();
    // This stands for the server's clock at the commit. Invoice number, receipt and local copy use
    // the recorder's own time, so the two can differ a little.
    const QVariant serverTime = CloudFieldValue::serverTimestamp();
    const OrderedMap receipt = receiptOf(sale, number_, at, context.uid);

    // Each line goes with what its goods cost, as a queued save sends it, so that another
    // device counts the cost of the sale and not the product's cost of the day.
    AppDatabase* costsFrom = context.database;
    auto fillCosts = [unfilled = invoiceOf(sale, saleId_, number_, at, context.uid)](
                         Connection& c) { return InvoiceLineCosts::filled(c, unfilled); };
    const Invoice invoice = co_await costsFrom->run(fillCosts);
    QVariantList lines = receipt.value(u"items"_s).toList();
    // Receipt items and invoice items are both built from the draft's lines in the same order, so
    // the index pairs them. A line without a known cost is sent without the key.
    for (qsizetype i = 0; i < lines.size() && i < invoice.items().size(); ++i)
        if (const auto& cost = invoice.items()[i].unitCost()) {
            // The variant holds the map by value, so the changed copy has to be put back into the
            // list.
            OrderedMap line = lines[i].value<OrderedMap>();
            line.insert(u"costPrice"_s, *cost);
            lines[i] = line.toVariant();
        }

    // Several values are stored under two names, such as items and lineItems or amount and
    // totalAmount, and a change to one has to be made to the other.
    QVariantMap doc { { u"invoiceNumber"_s, number_ }, { u"type"_s, u"invoice"_s },
        { u"invoiceStatus"_s, a.statusText() }, { u"status"_s, a.statusText() },
        { u"items"_s, lines }, { u"lineItems"_s, lines },
        { u"subtotal"_s, a.subtotal }, { u"discountAmount"_s, a.discount }, { u"vatAmount"_s, a.vat },
        { u"amount"_s, a.grandTotal }, { u"totalAmount"_s, a.grandTotal }, { u"amountPaid"_s, a.amountPaid },
        { u"createdBy"_s, context.uid }, { u"createdByRole"_s, scope->role }, { u"createdAt"_s, serverTime },
        { u"updatedAt"_s, serverTime } };
    const QString name = customerNameOf(d);
    if (!name.isEmpty())
        doc.insert(u"customerName"_s, name);
    if (hasCustomer) {
        doc.insert(u"customerId"_s, d.customer->id);
        doc.insert(u"customerPhone"_s, d.customer->phone);
        doc.insert(u"isOrganisation"_s, d.customer->isOrganisation);
        if (!d.customer->email.isEmpty())
            doc.insert(u"customerEmail"_s, d.customer->email);
        if (!d.customer->tinNumber.isEmpty())
            doc.insert(u"customerTin"_s, d.customer->tinNumber);
    }
    for (const char* key : { "itemPriceDiscount", "itemPriceMarkup" })
        if (receipt.contains(QLatin1String(key)))
            doc.insert(QLatin1String(key), receipt.value(QLatin1String(key)));
    if (!unpaid) {
        doc.insert(u"paymentMethod"_s, paymentMethodValue(d.payAccount));
        doc.insert(u"paymentAccountId"_s, accountId);
        // The reference goes into the document only with the pm_mpesa account, so one typed before
        // switching to another account is not sent.
        if (accountId == "pm_mpesa"_L1 && !d.mpesaRef.trimmed().isEmpty())
            doc.insert(u"mpesaRef"_s, d.mpesaRef.trimmed());
    }
    if (d.dueDate)
        doc.insert(u"dueDate"_s, CloudTimestamp::fromDateTime(QDateTime(*d.dueDate, QTime(0, 0))).toVariant());

    WriteBatch batch = context.cloud.batch();
    // Created only if absent: a replay of a batch that went through is recognised.
    batch.create(context.cloud.doc(root + u"sales_invoices/"_s + saleId_), doc);
    QList<std::pair<QString, double>> stocked;
    for (const SaleLine& l : d.lines)
        if (l.isStocked()) {
            stocked.append({ l.productId.trimmed(), l.quantity });
            // An increment and not a computed quantity, so that sales from two devices add up:
            // from 10 in stock, 3 sold here and 2 elsewhere leave 5, whichever arrives first.
            batch.set(context.cloud.doc(root + u"inventory_items/"_s + l.productId.trimmed()),
                { { u"currentStock"_s, CloudFieldValue::increment(-l.quantity) }, { u"updatedAt"_s, serverTime } },
                true);
        }
    if (hasCustomer) {
        // Each sale to a recorded customer moves the last transaction date, but the balance
        // changes only by what stays owed: 10,000 paid in full touches the date alone, while 4,000
        // paid adds 6,000.
        QVariantMap c { { u"lastTransactionDate"_s, serverTime } };
        if (owed > 0) {
            c.insert(u"balance"_s, CloudFieldValue::increment(owed));
            c.insert(u"updatedAt"_s, serverTime);
        }
        batch.set(context.cloud.doc(root + u"customers/"_s + d.customer->id), c, true);
    }
    // The debt carries the full and the paid amount, while the customer's balance above rises by
    // the difference only.
    if (hasCustomer && owed > 0) {
        QVariantMap debt { { u"partyId"_s, d.customer->id }, { u"partyName"_s, d.customer->name },
            { u"partyPhone"_s, d.customer->phone }, { u"invoiceRef"_s, number_ }, { u"businessId"_s, business },
            { u"originalAmount"_s, a.grandTotal }, { u"paidAmount"_s, a.amountPaid },
            { u"status"_s, unpaid ? u"unpaid"_s : u"partial"_s }, { u"type"_s, u"receivable"_s },
            { u"createdBy"_s, context.uid }, { u"createdAt"_s, serverTime }, { u"updatedAt"_s, serverTime } };
        if (d.dueDate)
            debt.insert(u"dueDate"_s, CloudTimestamp::fromDateTime(QDateTime(*d.dueDate, QTime(0, 0))).toVariant());
        batch.set(context.cloud.doc(root + u"debts/"_s + debtId_), debt);
    }
    if (deposit) {
        // The money goes with the sale: the deposit and the account's increment in the batch.
        batch.set(context.cloud.doc(root + u"cash_transactions/"_s + depositId_),
            { { u"type"_s, u"deposit"_s }, { u"amount"_s, a.amountPaid }, { u"toAccountId"_s, accountId },
                { u"description"_s, LocalizationService::tr(u"Sale "_s, u"Mauzo "_s) + number_ },
                { u"date"_s, at.date().toString(u"yyyy-MM-dd"_s) }, { u"reference"_s, number_ },
                { u"activityCategory"_s, u"operating"_s }, { u"createdBy"_s, context.uid },
                { u"createdAt"_s, serverTime }, { u"updatedAt"_s, serverTime } });
        batch.set(context.cloud.doc(root + u"cash_accounts/"_s + accountId),
            { { u"balance"_s, CloudFieldValue::increment(a.amountPaid) }, { u"updatedAt"_s, serverTime } }, true);
    }
    bool replay = false;
    try {
        co_await batch.commit();
    } catch (const CloudException& e) {
        // The batch is applied as a whole or not at all. When the invoice exists already, its
        // create fails and takes the stock, balance and account increments with it, so a repeat
        // cannot count them twice.
        if (e.code() != "already-exists"_L1) {
            qDebug().noquote() << "[Sale] Save failed: " << e.what();
            co_return outcomeOf(SaleOutcome::Kind::Failed, failedMessage());
        }
        replay = true;
    } catch (const std::exception& e) {
        // The commit may have reached the cloud even though the answer was lost. As the recorder
        // keeps its ids, the next attempt finds the invoice there and ends as a replay.
        qDebug().noquote() << "[Sale] Save failed: " << e.what();
        co_return outcomeOf(SaleOutcome::Kind::Failed, failedMessage());
    }

    bool awaitsPull = false;
    // A replay skips this block because its rejected batch changed nothing, and applying the same
    // deltas again could take the stock off the local copy twice.
    if (!replay) {
        // Everything the batch wrote, under the scope's business, in one local transaction;
        // nothing is queued. Should it fail, the cloud still holds the sale and the next pull
        // brings it.
        AppDatabase* db = context.database;
        // Filled only when a recorded customer owes something, so the empty id also serves below
        // as the sign that neither balance nor receivable changes.
        const QString customerId = hasCustomer && owed > 0 ? d.customer->id : QString();
        std::optional<Debt> receivable;
        if (!customerId.isEmpty())
            receivable = receivableOf(d, a, debtId_, number_, at, context.uid,
                unpaid ? u"unpaid"_s : u"partial"_s);
        std::optional<CashTransaction> cash;
        if (deposit)
            cash = depositOf(a, depositId_, accountId, number_, at, context.uid);
        const qint64 nowMs = microsToMillis(context.clock());
        auto mirror = [db, business, invoice, stocked, customerId, owed, receivable, cash, nowMs](
                          Connection& c) {
            InvoiceMirror::whole(c, *db, business, invoice, nowMs);
            for (const auto& [id, quantity] : stocked)
                db->inventoryDao().applyCommittedDelta(c, id, -quantity);
            // The customer may have no live row on this device; the balance step is then passed
            // over and the rest of the copy still goes through.
            if (!customerId.isEmpty() && db->customerDao().isLive(c, customerId, business))
                db->customerDao().adjustBalance(c, customerId, owed);
            if (receivable)
                DebtStep::mirrorCommitted(c, db->debtDao(), business, *receivable, nowMs);
            if (cash)
                CashTransactionStep::mirrorCommitted(c, db->cashFlowDao(), business, *cash, nowMs);
        };
        try {
            // A local error does not make the sale fail, since reporting failure for a sale the
            // cloud holds would mislead the user. The flag tells the caller that local figures lag
            // behind until the pull.
            co_await db->transaction(std::move(mirror));
        } catch (const std::exception& e) {
            awaitsPull = true;
            qDebug().noquote() << "[Sale] local copy failed, the next pull brings it: " << e.what();
        }
        // Audit and sync follow the cloud commit, not the local copy, so they run even when that
        // copy failed. A replay skips them and adds no second audit entry for the sale.
        if (context.audit)
            context.audit(u"sale_created"_s, saleId_, number_, a.grandTotal, a.statusText());
        if (context.syncNow)
            context.syncNow();
    }
    SaleOutcome out = outcomeOf(replay ? SaleOutcome::Kind::AlreadyRecorded : SaleOutcome::Kind::Recorded,
        replay ? LocalizationService::tr(u"This sale is already recorded."_s, u"Mauzo haya yamesharekodiwa."_s)
               : QString());
    out.invoiceId = saleId_;
    out.invoiceNumber = number_;
    out.receipt = receipt;
    out.awaitsPull = awaitsPull;
    co_return out;
}

} // namespace kivora
