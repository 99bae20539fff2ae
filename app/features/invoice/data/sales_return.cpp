/*
 * Takes back part or all of a recorded sale, writing the cloud first in one batch and then the
 * local tables in one transaction. The batch holds the credit note, the stock changes and the
 * invoice's returned amount; the transaction mirrors them and settles the receivable and the cash
 * refund. sent_, committed_ and localDone_ record how far an attempt got, and the ids and the note
 * number are kept in the object, so a retry must call save() on the same SalesReturn. The
 * quantities that can still be returned come from the cloud's invoice and credit notes, not from
 * the sale map passed in.
 */
#include "features/invoice/data/sales_return.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/query_snapshot.h"
#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/customer/data/sync_customer_repository.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/debt_mapper.h"
#include "ledger/debt_step.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/invoice.h"
#include "ledger/sale_settlement.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const QVariant& v)
{
    // An absent value becomes an empty string, so callers need only one emptiness check.
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

SalesReturnOutcome refused(const QString& message)
{
    SalesReturnOutcome out;
    out.kind = SalesReturnOutcome::Kind::Refused;
    out.message = message;
    return out;
}

// What the invoice document sold, by line key.
QHash<QString, double> soldOf(const QVariantMap& data, const QString& invoiceId)
{
    QHash<QString, double> sold;
    const Invoice stored = Invoice::fromFirestore(data, invoiceId);
    for (const InvoiceItem& item : stored.items())
        sold[SalesReturn::lineKey(item.id(), item.name())] += item.quantity();
    return sold;
}

// What the invoice's credit notes took back, by line key; `skip` is a note not to count.
QCoro::Task<QHash<QString, double>> takenBack(
    CloudDocuments cloud, QString root, QString invoiceId, QString skip)
{
    QHash<QString, double> taken;
    const QuerySnapshot notes
        = co_await cloud.collection(root + u"credit_notes"_s).whereEqualTo(u"originalInvoiceId"_s, invoiceId).get();
    for (const DocumentSnapshot& note : notes.docs()) {
        // save() passes its own note's id, so that a retry does not count its own return as an
        // earlier one.
        if (note.id() == skip)
            continue;
        for (const QVariant& entry : CloudValue::toList(note.value(u"returnItems"_s))) {
            const QVariantMap m = CloudValue::toMap(entry);
            // The key must be built as in soldOf(), or the quantities taken back would not meet
            // the quantities sold.
            taken[SalesReturn::lineKey(textOf(m.value(u"productId"_s)), textOf(m.value(u"productName"_s)))]
                += parseNumericAmount(m.value(u"returnQty"_s));
        }
    }
    co_return taken;
}

} // namespace

// These ids are made once per object. The note's id lets a second create of the same return be
// refused, and the other two give the local refund and debt payment the same id on each attempt.
SalesReturn::SalesReturn()
    : creditNoteId_(newUuid())
    , refundId_(newUuid())
    , debtPaymentId_(newUuid())
{
}

QString SalesReturn::creditNoteNumber(const QDateTime& at)
{
    // The last four digits of the millisecond time, padded with zeros: a time ending in 12345
    // gives 2345, one ending in 10045 gives 0045. The number is for people; the note's document is
    // keyed by creditNoteId_.
    return u"CN-"_s + at.toString(u"yyyyMM"_s) + u"-"_s
        + QStringLiteral("%1").arg(at.toMSecsSinceEpoch() % 10000, 4, 10, QLatin1Char('0'));
}

QString SalesReturn::lineKey(const QString& productId, const QString& productName)
{
    // Lines without a product id are told apart by name only, so two such lines with the same name
    // share one quantity.
    return productId.isEmpty() ? productName : productId;
}

double SalesReturn::creditFor(const QVariantMap& invoice, double lineValue)
{
    // The total before returns comes from "totalAmount", or from "amount" when that is absent.
    const double gross = parseNumericAmount(CloudValue::isPresent(invoice.value(u"totalAmount"_s))
            ? invoice.value(u"totalAmount"_s)
            : invoice.value(u"amount"_s));
    const double subtotal = parseNumericAmount(invoice.value(u"subtotal"_s));
    const double net = readInvoiceTotal(invoice); // what is left after earlier returns
    // The line value is scaled by what was charged against the subtotal, so invoice-wide discounts
    // and charges are shared out. With subtotal 100, total 90 and lines worth 50, the credit is
    // 45. Without a positive subtotal the line value is used as it is.
    const double credit = subtotal > 0 ? lineValue * gross / subtotal : lineValue;
    // The credit cannot exceed what is left of the invoice: if only 40 remains, the 45 above
    // becomes 40.
    return Money::round(std::clamp(credit, 0.0, std::max(net, 0.0)), 2);
}

QCoro::Task<QHash<QString, double>> SalesReturn::remaining(InvoiceOperationContext context, QVariantMap sale)
{
    const QString invoiceId = textOf(sale.value(u"id"_s)).trimmed();
    QHash<QString, double> left;
    // An empty result means nothing can be looked up; the same is returned when the invoice is not
    // in the cloud.
    if (invoiceId.isEmpty() || context.businessId.isEmpty())
        co_return left;
    const QString root = u"businesses/"_s + context.businessId + u"/"_s;
    const DocumentSnapshot current = co_await context.cloud.doc(root + u"sales_invoices/"_s + invoiceId).get();
    if (!current.exists())
        co_return left;
    left = soldOf(current.data(), invoiceId);
    const QHash<QString, double> taken = co_await takenBack(context.cloud, root, invoiceId, QString());
    for (auto it = taken.begin(); it != taken.end(); ++it)
        left[it.key()] = std::max(0.0, left.value(it.key()) - it.value());
    co_return left;
}

QCoro::Task<SalesReturnOutcome> SalesReturn::save(
    InvoiceOperationContext context, SalesReturnRequest request, Uploader upload)
{
    // Both stages must be done to stop here. After a commit without the local rows, the call goes
    // on and skips only the batch.
    if (committed_ && localDone_)
        co_return outcome_; // already saved
    if (!context.permissions.can(AppPermission::issueRefund))
        co_return refused(LocalizationService::tr(
            u"You do not have permission for this."_s, u"Huna ruhusa ya kufanya hili."_s));
    const QVariantMap& sale = request.sale;
    const QString invoiceId = textOf(sale.value(u"id"_s)).trimmed();
    // Checked before any cloud read, since the paths and the local follow-up below depend on these
    // values.
    if (context.uid.isEmpty() || !context.database || context.businessId.isEmpty() || invoiceId.isEmpty())
        co_return refused(u"Not authenticated"_s);
    if (request.exchange && request.exchangeProductId.isEmpty())
        co_return refused(LocalizationService::tr(u"Select a replacement product for the exchange"_s,
            u"Chagua bidhaa ya kubadilishana"_s));
    AppDatabase* db = context.database;
    const QString business = context.businessId;
    const QString root = u"businesses/"_s + business + u"/"_s;
    const DocumentReference invoiceDoc = context.cloud.doc(root + u"sales_invoices/"_s + invoiceId);
    QString reference = textOf(sale.value(u"invoiceNumber"_s));
    // Without an invoice number the id stands in, and the receivable is then looked up by that id.
    if (reference.isEmpty())
        reference = invoiceId;
    const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
    // Kept from the first attempt, so a retry at a later time still names the same credit note.
    if (number_.isEmpty())
        number_ = creditNoteNumber(now);

    // What was sold and what earlier credit notes took back, from the cloud as it is now.
    const DocumentSnapshot current = co_await invoiceDoc.get();
    if (!current.exists())
        throw CloudException(u"not-found"_s, u"The invoice no longer exists."_s);
    QVariantMap data = current.data();
    // sent_ without committed_ means that a batch went out but its success was never confirmed.
    if (sent_ && !committed_) {
        // An earlier attempt whose answer was lost may have gone through: the invoice then
        // counts this return already, and the figures are worked out as before it.
        const DocumentSnapshot own = co_await context.cloud.doc(root + u"credit_notes/"_s + creditNoteId_).get();
        if (own.exists()) {
            const double ownCredit = parseNumericAmount(own.value(u"creditAmount"_s));
            // For an exchange only the part of the credit above the replacement's price was added
            // to the invoice, so only that part is taken off again.
            const double ownIncrement = request.exchange ? std::max(0.0, ownCredit - request.exchangePrice) : ownCredit;
            // Changes this local copy only. If the invoice shows 45 returned and 45 of it is this
            // return, the credit is worked out from 0.
            data.insert(u"returnedAmount"_s, parseNumericAmount(data.value(u"returnedAmount"_s)) - ownIncrement);
        }
    }
    const QHash<QString, double> sold = soldOf(data, invoiceId);
    QHash<QString, double> taken;
    if (!committed_)
        taken = co_await takenBack(context.cloud, root, invoiceId, creditNoteId_);

    // Each line capped at what is left of it; the credit is the net total's share.
    QList<ReturnLine> lines;
    double lineValue = 0.0;
    for (ReturnLine l : request.lines) {
        const QString key = lineKey(l.productId, l.productName);
        const double left = sold.value(key) - taken.value(key);
        // The quantity is cut to what is left: 5 asked with 3 sold and 1 taken back gives 2. The
        // small addition keeps a sum such as 2.9999999999 from being floored to 2.
        l.returnQty = int(std::min<double>(l.returnQty, std::floor(left + 1e-9)));
        if (l.returnQty < 1)
            continue;
        // Counted at once, so a second requested line with the same key sees only what this one
        // leaves.
        taken[key] += l.returnQty;
        lineValue += l.unitPrice * l.returnQty;
        lines.append(l);
    }
    if (lines.isEmpty())
        co_return refused(LocalizationService::tr(
            u"Select at least one item to return"_s, u"Chagua bidhaaa angalau moja ya kurudisha"_s));
    const double credit = creditFor(data, lineValue);
    // Credit 45 against a replacement priced 30 adds 15 to the returned amount; a dearer
    // replacement adds 0.
    const double returnedIncrement
        = request.exchange ? std::max(0.0, credit - request.exchangePrice) : credit;

    // The receivable still open on the invoice takes the credit first; the rest is refunded.
    auto readDebt = [db, business, reference](Connection& c) -> std::optional<Debt> {
        if (const auto row = db->debtDao().getByInvoiceRef(c, business, reference))
            return DebtMapper::fromRow(*row);
        return std::nullopt;
    };
    // An exchange pays back no money, so the receivable is not read and stays untouched.
    const std::optional<Debt> debt = request.exchange ? std::nullopt : co_await db->run(readDebt);
    const double share = debt ? std::min(credit, debt->outstandingAmount(now)) : 0.0;
    // With a credit of 45 and 30 still owed, 30 pays down the receivable and 15 is refunded.
    const double refund = request.exchange ? 0.0 : credit - share;
    // The account the sale was paid into comes before the one chosen in the request.
    QString account = textOf(sale.value(u"paymentAccountId"_s)).trimmed();
    if (account.isEmpty())
        account = request.accountId.value_or(QString()).trimmed();
    // An account is needed only when money really goes out. The same 0.005 limit decides further
    // down whether a withdrawal is booked, so a rounding remainder asks for no account.
    if (refund > 0.005 && account.isEmpty())
        co_return refused(LocalizationService::tr(u"Select a payment account"_s, u"Chagua akaunti ya malipo"_s));

    // Products put back: live rows that are not services.
    auto readRestock = [db, lines, restock = request.restock](Connection& c) {
        QSet<QString> ids;
        if (!restock)
            return ids;
        for (const ReturnLine& l : lines)
            if (!l.productId.isEmpty() && !l.isService && db->inventoryDao().getById(c, l.productId))
                ids.insert(l.productId);
        return ids;
    };
    // Worked out once and used for the note, the cloud stock and the local stock, so the three
    // agree on which products went back.
    const QSet<QString> restocked = co_await db->run(readRestock);

    // Uploaded before the batch, so a failed upload leaves the return unwritten. The address is
    // kept in photoUrl_, and a retry after a later failure does not upload again.
    if (request.proofPhoto && !photoUrl_) {
        try {
            // A missing uploader is thrown into the same handler as a failed upload, so the caller
            // gets one kind of failure.
            if (!upload)
                throw std::runtime_error("no uploader");
            photoUrl_ = co_await upload(*request.proofPhoto);
        } catch (const std::exception&) {
            SalesReturnOutcome out;
            out.kind = SalesReturnOutcome::Kind::Failed;
            out.message = LocalizationService::tr(
                u"Proof photo upload failed. Check your connection and try again."_s,
                u"Kupakia picha ya ushahidi kumeshindikana. Angalia mtandao kisha ujaribu tena."_s);
            co_return out;
        }
    }

    if (!committed_) {
        QVariantList items;
        for (const ReturnLine& l : lines)
            items.append(QVariantMap { { u"productId"_s, l.productId }, { u"productName"_s, l.productName },
                { u"unitPrice"_s, l.unitPrice }, { u"returnQty"_s, qlonglong(l.returnQty) },
                { u"lineTotal"_s, l.unitPrice * l.returnQty }, { u"restock"_s, restocked.contains(l.productId) },
                { u"isService"_s, l.isService } });
        const QVariant serverTime = CloudFieldValue::serverTimestamp();
        QVariantMap note { { u"creditNoteNumber"_s, number_ }, { u"originalInvoiceId"_s, invoiceId },
            { u"originalInvoiceNumber"_s, reference }, { u"businessId"_s, business },
            { u"customerId"_s, textOf(sale.value(u"customerId"_s)) },
            { u"customerName"_s, textOf(sale.value(u"customerName"_s)) }, { u"returnItems"_s, items },
            { u"creditAmount"_s, credit }, { u"reason"_s, request.reason },
            { u"reasonCategory"_s, request.reasonCategory }, { u"restockItems"_s, !restocked.isEmpty() },
            { u"resolutionType"_s, request.exchange ? u"exchangeProduct"_s : u"refundCash"_s },
            { u"status"_s, u"issued"_s }, { u"processedBy"_s, context.uid },
            { u"processedByRole"_s, context.role }, { u"createdAt"_s, serverTime },
            { u"updatedAt"_s, serverTime } };
        if (photoUrl_)
            note.insert(u"proofPhotoUrl"_s, *photoUrl_);
        if (request.exchange) {
            note.insert(u"exchangeProductId"_s, request.exchangeProductId);
            note.insert(u"exchangeProductName"_s, request.exchangeProductName);
        }
        WriteBatch batch = context.cloud.batch();
        // Create, not set: if this note already exists the whole batch is refused, so a repeat
        // cannot move the stock or raise the returned amount a second time.
        batch.create(context.cloud.doc(root + u"credit_notes/"_s + creditNoteId_), note);
        for (const ReturnLine& l : lines)
            if (restocked.contains(l.productId))
                batch.set(context.cloud.doc(root + u"inventory_items/"_s + l.productId),
                    { { u"currentStock"_s, CloudFieldValue::increment(qint64(l.returnQty)) },
                        { u"updatedAt"_s, serverTime } },
                    true);
        // The replacement leaves the stock as a single unit, whatever quantity was returned.
        if (request.exchange)
            batch.set(context.cloud.doc(root + u"inventory_items/"_s + request.exchangeProductId),
                { { u"currentStock"_s, CloudFieldValue::increment(qint64(-1)) }, { u"updatedAt"_s, serverTime } },
                true);
        batch.update(invoiceDoc,
            { { u"hasReturn"_s, true }, { u"creditNoteNumber"_s, number_ },
                { u"returnedAmount"_s, CloudFieldValue::increment(returnedIncrement) },
                { u"updatedAt"_s, serverTime } });
        // Set before the commit, because a lost reply looks like a failure here. The next attempt
        // then checks whether its own note exists.
        sent_ = true;
        try {
            co_await batch.commit();
        } catch (const CloudException& e) {
            // The note's id belongs to this object alone, so "already-exists" means that this same
            // return is stored and the code goes on as after a commit.
            if (e.code() != "already-exists"_L1)
                throw; // nothing of it is stored
            // An earlier attempt of this return went through.
        }
        // From here on the outcome is fixed, and the batch is not sent again by this object.
        committed_ = true;
        outcome_.kind = SalesReturnOutcome::Kind::Saved;
        outcome_.creditNoteNumber = number_;
        outcome_.creditAmount = credit;
        outcome_.returnedAmount = returnedIncrement;
    }

    // The local rows follow in one transaction; a failure here leaves the return saved.
    if (!localDone_) {
        const QString uid = context.uid;
        const QString number = number_;
        const QString refundId = refundId_, debtPaymentId = debtPaymentId_;
        const QString refundText = LocalizationService::tr(u"Return "_s, u"Marejesho "_s) + reference;
        const QString today = now.date().toString(u"yyyy-MM-dd"_s);
        const SyncCustomerRepository customers(business, *db, {}, *context.policy);
        const bool exchange = request.exchange;
        const QString exchangeId = request.exchangeProductId;
        // Captures by value, so the job has its own copies of the lines, amounts and ids and does
        // not refer to the request or to members.
        auto work = [=](OutboxWriteScope& scope) {
            Connection& c = scope.connection();
            for (const ReturnLine& l : lines)
                if (restocked.contains(l.productId))
                    db->inventoryDao().applyCommittedDelta(c, l.productId, l.returnQty);
            if (exchange)
                db->inventoryDao().applyCommittedDelta(c, exchangeId, -1);
            db->invoiceDao().applyCommittedReturn(c, invoiceId, number, returnedIncrement);
            // The debt is paid down by the settlement, never by more than it owes by now.
            if (debt && share > 0)
                SaleSettlement(scope, *db, business,
                    [customers](OutboxWriteScope& s, const QString& id, double delta) {
                        const auto customer = customers.database().customerDao().getById(s.connection(), id);
                        // A customer who is gone or deleted has no balance to adjust; the
                        // receivable is still paid down.
                        if (customer && customer->isDeleted == 0)
                            customers.adjustBalanceStep(s, id, delta);
                    })
                    .returnPaysDown(debt->id(),
                        SettlementReceipt { .paymentId = debtPaymentId, .amount = share, .date = today,
                            .method = u"return"_s, .note = number, .recordedBy = uid });
            if (refund > 0.005) {
                CashTransaction::Fields t;
                // The fixed id ties this withdrawal to this return on each attempt, and its
                // reference is the credit note's number, not the invoice's.
                t.id = refundId;
                t.type = CashTransactionType::withdrawal;
                t.amount = refund;
                t.fromAccountId = account;
                t.description = refundText;
                t.date = today;
                t.reference = number;
                t.createdBy = uid;
                CashTransactionStep::add(scope, db->cashFlowDao(), business, CashTransaction(t));
            }
        };
        try {
            OfflineFirstWriter writer(*db, *context.policy, context.clock);
            co_await writer.write(std::move(work));
            // Set only after the write has succeeded. On an exception it stays false, and a later
            // save() on this object enters this block again without resending the batch.
            localDone_ = true;
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Return] local follow-up failed: " << e.what();
        }
        // Runs whether or not the local write succeeded, since the return is already stored in the
        // cloud.
        if (context.audit)
            context.audit(u"return_processed"_s, invoiceId, reference, credit, request.reason);
        if (context.syncNow)
            context.syncNow();
    }
    // Filled in when the batch was committed, so a failed local follow-up still reports Saved.
    co_return outcome_;
}

} // namespace kivora
