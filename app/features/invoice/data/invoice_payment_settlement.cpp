/*
 * Records a payment on an invoice, first in the cloud and then in the local tables. Each attempt
 * reads the cloud document, works out a plan from it and commits one batch that holds only if the
 * document has not changed since. The committed plan then drives the local transaction, the audit
 * entry and the sync request. The object remembers its record ids, its last attempt and what has
 * finished, so a repeated call on the same object resumes where the earlier one stopped. A check
 * for the payment form's input stands apart at the end.
 */
#include "features/invoice/data/invoice_payment_settlement.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/query_snapshot.h"
#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/finance/data/payment_account_service.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/debt_mapper.h"
#include "ledger/debt_step.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/payment_method_accounts.h"
#include "ledger/sale_settlement.h"

#include <QDebug>

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// An absent or null value becomes an empty string, so callers test only for emptiness.
QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

QString selectAccountMessage()
{
    return LocalizationService::tr(u"Select a payment account"_s, u"Chagua akaunti ya malipo"_s);
}

} // namespace

// What one attempt decided from the document it read.
struct InvoicePaymentSettlement::Plan {
    QString invoiceId, number, customerId, method, accountId, reference, status;
    // applied is what the payment adds after capping, not what the caller asked for; newPaid is
    // the paid amount that results.
    double applied = 0, newPaid = 0;
    bool covered = false;
    // When set, the account check, the customer's balance and the receivable are all skipped.
    bool debtAlreadyPaid = false;
    std::optional<Debt> debt;
};

// The ids are fixed for the object's life, so a retry writes under the same ones. The first names
// the cloud payment document, the other three go to the local records.
InvoicePaymentSettlement::InvoicePaymentSettlement()
    : paymentId_(newUuid())
    , depositId_(newUuid())
    , debtPaymentId_(newUuid())
    , restPaymentId_(newUuid())
{
}

QCoro::Task<std::optional<InvoicePaymentResult>> InvoicePaymentSettlement::settle(
    InvoiceOperationContext context, QVariantMap invoice, QString method, double amount,
    std::optional<QString> accountId, std::optional<QString> auditDetails, QString reference)
{
    // Without a user or a database the call ends quietly with no result, whereas a missing
    // permission throws.
    if (context.uid.isEmpty() || !context.database)
        co_return std::nullopt;
    // Either sale permission will do, but the right to record payments is needed besides.
    if ((!context.permissions.can(AppPermission::createSale)
            && !context.permissions.can(AppPermission::editSale))
        || !context.permissions.canRecordPayments())
        throw PaymentChannelNotActivatedException(LocalizationService::tr(
            u"You do not have permission for this."_s, u"Huna ruhusa ya kufanya hili."_s));
    const QString invoiceId = textOf(invoice.value(u"id"_s)).trimmed();
    if (invoiceId.isEmpty() || context.businessId.isEmpty())
        co_return std::nullopt;
    AppDatabase* db = context.database;
    const QString business = context.businessId;
    const QString root = u"businesses/"_s + business + u"/"_s;
    const DocumentReference invoiceDoc = context.cloud.doc(root + u"sales_invoices/"_s + invoiceId);

    // Once a commit is known to have gone through, a further call skips the loop and ignores its
    // new amount; only unfinished local work remains.
    std::shared_ptr<Plan> plan = committed_;
    // Taken before the loop because each attempt overwrites lastAttempt_. It therefore refers to
    // an earlier call, not to an earlier round of this loop.
    const std::shared_ptr<Plan> previous = lastAttempt_; // a commit whose answer was lost
    for (int attempt = 0; !plan && attempt < kAttempts; ++attempt) {
        // Worked out on the document as it is now, not on the caller's copy.
        const DocumentSnapshot current = co_await invoiceDoc.get();
        if (!current.exists())
            throw CloudException(u"not-found"_s, u"The invoice no longer exists."_s);
        const QVariantMap data = current.data();
        if (textOf(data.value(u"type"_s)).toLower() == "quotation"_L1)
            throw PaymentChannelNotActivatedException(LocalizationService::tr(
                u"A quotation takes no payment."_s, u"Nukuu haipokei malipo."_s));
        auto next = std::make_shared<Plan>();
        Plan& p = *next;
        p.invoiceId = invoiceId;
        p.number = textOf(data.value(u"invoiceNumber"_s));
        if (p.number.isEmpty())
            p.number = invoiceId;
        p.customerId = textOf(data.value(u"customerId"_s));
        p.method = method;
        p.reference = reference;
        const double total = readInvoiceTotal(data);
        const double paid = parseNumericAmount(data.value(u"amountPaid"_s));
        // An overpaid invoice owes nothing, and a negative paid amount cannot raise the debt above
        // the total. The inner max keeps the upper bound from falling below the lower one, which
        // std::clamp requires, when the total is negative.
        const double outstanding = std::clamp(total - paid, 0.0, std::max(total, 0.0));
        // With a total of 1000 and 400 paid, 600 is outstanding: an amount of 1500 applies 600,
        // one of 250 applies 250, and a negative one applies 0.
        p.applied = std::clamp(amount, 0.0, outstanding);
        p.newPaid = paid + p.applied;
        // Half a cent of tolerance absorbs rounding: against a total of 100, 99.996 counts as
        // covered and 99.99 does not.
        p.covered = p.newPaid >= total - 0.005;
        p.status = p.covered ? u"paid"_s : u"partial"_s;
        const bool takesMoney = p.applied > 0;
        // With nothing to take, the call goes on only if the invoice is already covered, to bring
        // its status to "paid".
        if (!takesMoney && !p.covered)
            co_return std::nullopt;

        // The linked receivable: one already paid (through the debt itself) leaves only the
        // invoice's paid amount and status to change.
        auto readDebt = [db, business, number = p.number](Connection& c) -> std::optional<Debt> {
            if (const auto row = db->debtDao().getByInvoiceRef(c, business, number))
                return DebtMapper::fromRow(*row);
            return std::nullopt;
        };
        p.debt = co_await db->run(readDebt);
        const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
        p.debtAlreadyPaid = p.debt && p.debt->isFullyPaid(now);

        // Money taken needs an account: the one given, else the invoice's, else the method's.
        if (takesMoney && !p.debtAlreadyPaid) {
            QString account = accountId.value_or(QString()).trimmed();
            // Where the account came from is remembered, since it decides which message the user
            // sees if the account is not found.
            const bool given = !account.isEmpty();
            if (account.isEmpty())
                account = textOf(data.value(u"paymentAccountId"_s)).trimmed();
            const bool fromMethod = account.isEmpty();
            if (fromMethod)
                account = PaymentMethodAccounts::accountIdForMethod(method).value_or(QString());
            if (account.isEmpty())
                throw PaymentChannelNotActivatedException(selectAccountMessage());
            auto readAccount = [db, business, account](Connection& c) {
                return CashTransactionStep::accountById(c, db->cashFlowDao(), business, account).has_value();
            };
            // Checked against the local accounts before the batch is built, so a refusal leaves
            // both cloud and local data unchanged.
            if (!co_await db->run(readAccount))
                throw PaymentChannelNotActivatedException(given
                        ? LocalizationService::tr(
                            u"That payment account is no longer available. Choose another."_s,
                            u"Akaunti hiyo ya malipo haipatikani tena. Chagua nyingine."_s)
                        : fromMethod ? activationRequiredMessage(method)
                                     : selectAccountMessage());
            p.accountId = account;
        }

        std::optional<DocumentSnapshot> receivable;
        if (!p.debtAlreadyPaid)
            receivable = co_await findInvoiceReceivable(context.cloud, business, invoiceId);

        // Payment, invoice, customer and receivable go into one batch, so they take effect
        // together or not at all.
        WriteBatch batch = context.cloud.batch();
        const QVariant serverTime = CloudFieldValue::serverTimestamp();
        if (takesMoney) {
            QVariantMap payment { { u"invoiceId"_s, invoiceId }, { u"invoiceNumber"_s, p.number },
                { u"businessId"_s, business }, { u"amount"_s, p.applied }, { u"method"_s, method },
                { u"recordedBy"_s, context.uid }, { u"recordedAt"_s, serverTime } };
            if (!p.customerId.isEmpty())
                payment.insert(u"customerId"_s, p.customerId);
            if (!reference.isEmpty())
                payment.insert(u"reference"_s, reference);
            // Created once: a replay of a commit that went through is refused as existing.
            batch.create(context.cloud.doc(root + u"invoice_payments/"_s + paymentId_), payment);
        }
        QVariantMap change { { u"status"_s, p.status }, { u"updatedAt"_s, serverTime } };
        if (takesMoney) {
            change.insert(u"amountPaid"_s, CloudFieldValue::increment(p.applied));
            change.insert(u"paymentMethod"_s, method);
            change.insert(u"paymentAccountId"_s, p.accountId);
        }
        if (p.covered)
            change.insert(u"paidAt"_s, serverTime);
        // The status and the capped amount hold only for the document as read. If it has changed
        // since, the whole batch is refused and the loop starts over with fresh figures.
        batch.updateIfUnchanged(invoiceDoc, change, current.updateTime());
        if (takesMoney && !p.customerId.isEmpty() && !p.debtAlreadyPaid)
            batch.set(context.cloud.doc(root + u"customers/"_s + p.customerId),
                { { u"balance"_s, CloudFieldValue::increment(-p.applied) },
                    { u"lastTransactionDate"_s, serverTime }, { u"updatedAt"_s, serverTime } },
                true);
        if (receivable) {
            // A covered invoice clears the receivable whatever it still shows. Otherwise the
            // payment is subtracted: 1000 less 400 leaves 600 and "open", while a rest of 0.005 or
            // less is "settled".
            const double left = p.covered
                ? 0.0
                : std::max(0.0, parseNumericAmount(receivable->value(u"outstanding"_s)) - p.applied);
            batch.update(context.cloud.doc(receivable->path()),
                { { u"outstanding"_s, left }, { u"status"_s, left > 0.005 ? u"open"_s : u"settled"_s },
                    { u"updatedAt"_s, serverTime } });
        }
        // Stored before the commit, because a commit can succeed and still end in an error here.
        // The next call then finds this plan in previous.
        lastAttempt_ = next;
        try {
            co_await batch.commit();
            plan = next;
        } catch (const CloudException& e) {
            if (e.code() == "failed-precondition"_L1)
                continue; // paid meanwhile elsewhere: read it again
            // Say 400 was paid on 1000 and the answer was lost. The retry reads 400 as paid and
            // plans for 800, but the payment document exists already, so the batch is refused and
            // the earlier plan, with 400 paid, is the one reported.
            if (e.code() == "already-exists"_L1 && previous)
                plan = previous; // an earlier attempt of this payment went through
            else
                throw;
        }
    }
    // Reached when every attempt met a changed document; nothing of this payment was written by
    // them.
    if (!plan)
        throw CloudException(u"aborted"_s, u"The invoice kept changing; try again."_s);
    committed_ = plan;

    // The local rows follow in one transaction; the cloud already holds the change.
    if (!localDone_) {
        // Copied so that the write below owns its values and does not depend on this object's
        // members.
        const Plan p = *plan;
        const QString depositId = depositId_, debtPaymentId = debtPaymentId_, restId = restPaymentId_;
        const QString uid = context.uid;
        const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
        const QString today = now.date().toString(u"yyyy-MM-dd"_s);
        const QString depositText = LocalizationService::tr(u"Sale "_s, u"Mauzo "_s) + p.number;
        auto work = [db, business, p, depositId, debtPaymentId, restId, uid, today,
                        depositText](OutboxWriteScope& scope) {
            // The cloud's batch already holds the invoice's change and the customer's
            // increment: their local rows follow without entries of their own.
            SaleSettlement settle(scope, *db, business,
                [db, business](OutboxWriteScope& s, const QString& id, double delta) {
                    // A customer who is not live locally is passed over, and the rest of the
                    // settlement goes on.
                    if (db->customerDao().isLive(s.connection(), id, business))
                        db->customerDao().adjustBalance(s.connection(), id, delta);
                },
                { .cloudHoldsInvoice = true });
            SettlementReceipt r;
            r.paymentId = debtPaymentId;
            r.amount = p.applied;
            r.date = today;
            r.method = p.method;
            r.note = u"Invoice "_s + p.number;
            r.recordedBy = uid;
            r.accountId = p.debtAlreadyPaid ? QString() : p.accountId;
            r.depositId = depositId;
            r.depositText = depositText;
            r.depositReference = p.number;
            settle.payInvoice({ p.invoiceId, p.number, p.customerId }, r, p.covered, restId);
        };
        try {
            OfflineFirstWriter writer(*db, *context.policy, context.clock);
            co_await writer.write(std::move(work));
            // Set only after the write succeeds. A failure is logged and leaves it false, so
            // another call on this object tries the local part again with the same ids.
            localDone_ = true;
        } catch (const std::exception& e) {
            // The payment stands in the cloud; the local rows catch up at the next pull.
            qDebug().noquote() << "[Payment] local follow-up failed: " << e.what();
        }
        if (context.audit) {
            QString details = auditDetails.value_or(method);
            // No money moved here, so the audit entry says that only the status was put right.
            if (!(plan->applied > 0))
                details += u" (status reconciliation)"_s;
            context.audit(u"payment_received"_s, invoiceId, plan->number, plan->applied, details);
        }
        if (context.syncNow)
            context.syncNow();
    }
    // Taken from the plan, so a repeated call after the commit returns the same figures.
    co_return InvoicePaymentResult { plan->applied, plan->newPaid, plan->status };
}

// A failed query gives the same empty result as no match, so it does not stop the payment; the
// batch then leaves receivables alone.
QCoro::Task<std::optional<DocumentSnapshot>> findInvoiceReceivable(
    CloudDocuments cloud, QString businessId, QString invoiceId)
{
    try {
        const QuerySnapshot found
            = co_await cloud.collection(u"businesses/"_s + businessId + u"/receivables"_s)
                  .whereEqualTo(u"invoiceId"_s, invoiceId)
                  .limit(1)
                  .get();
        if (!found.isEmpty())
            co_return found.docs().first();
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

// Each call makes a new settlement with new ids, so a second call counts as a separate payment. To
// retry one payment, keep an InvoicePaymentSettlement and call settle on it again.
QCoro::Task<std::optional<InvoicePaymentResult>> settleInvoicePayment(
    InvoiceOperationContext context, QVariantMap invoice, QString method, double amount,
    std::optional<QString> accountId, std::optional<QString> auditDetails, QString reference)
{
    InvoicePaymentSettlement settlement;
    co_return co_await settlement.settle(std::move(context), std::move(invoice), std::move(method),
        amount, std::move(accountId), std::move(auditDetails), std::move(reference));
}

// Returns the first problem found, amount before account, or nullopt when the input can be
// submitted.
std::optional<RecordPaymentCheck> checkRecordPayment(
    const QString& amountText, double outstanding, const std::optional<QString>& accountId)
{
    const double amount = Money::parseTyped(amountText);
    // Written as a negation so that NaN is refused along with zero and negative amounts.
    if (!(amount > 0))
        return RecordPaymentCheck { RecordPaymentCheck::Field::amount,
            LocalizationService::tr(u"Enter a valid amount"_s, u"Ingiza kiasi sahihi"_s) };
    // The same half cent of tolerance as in settle: with 100 outstanding, 100.004 passes and
    // 100.01 does not. The excess is not booked, as settle caps the amount.
    if (amount > outstanding + 0.005)
        return RecordPaymentCheck { RecordPaymentCheck::Field::amount,
            LocalizationService::tr(u"Exceeds outstanding balance"_s, u"Inazidi salio linalodaiwa"_s) };
    if (!accountId || accountId->isEmpty())
        return RecordPaymentCheck { RecordPaymentCheck::Field::account, selectAccountMessage() };
    return std::nullopt;
}

} // namespace kivora
