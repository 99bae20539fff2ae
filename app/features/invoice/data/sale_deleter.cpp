/*
 * Deletes a recorded sale and reverses its effects on stock, cash and the customer's receivable in
 * one local transaction. remove() first checks the id, the permission and the context, then hands
 * a single job to the offline-first writer, which runs the steps on a shared write scope. The job
 * reads the sale again inside the transaction, so its decision rests on the row as it is at that
 * moment. Audit and sync start only after the write has succeeded.
 */
#include "features/invoice/data/sale_deleter.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/outbox_write_scope.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/invoice/data/sync_invoice_repository.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/debt_mapper.h"
#include "ledger/debt_step.h"
#include "ledger/sale_settlement.h"

#include <QDebug>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

SaleDeleteOutcome outcomeOf(SaleDeleteOutcome::Kind kind, const QString& message = {})
{
    SaleDeleteOutcome out;
    out.kind = kind;
    out.message = message;
    return out;
}

QString failedMessage()
{
    return LocalizationService::tr(
        u"Could not delete invoice. Please try again."_s, u"Imeshindwa kufuta ankara. Jaribu tena."_s);
}

} // namespace

bool removeInvoiceReceivableStep(OutboxWriteScope& scope, const SyncCustomerRepository& customers,
    const QString& invoiceNumber, const QDateTime& now, bool onlyOwing)
{
    // A sale without a number has no receivable to find; looking up an empty reference could match
    // an unrelated one.
    if (invoiceNumber.isEmpty())
        return false;
    AppDatabase& db = customers.database();
    const QString businessId = customers.businessId();
    const auto debtRow = db.debtDao().getByInvoiceRef(scope.connection(), businessId, invoiceNumber);
    if (!debtRow)
        return false;
    const Debt debt = DebtMapper::fromRow(*debtRow);
    const double owed = debt.outstandingAmount(now);
    // An owed amount below the settled limit counts as paid. remove() leaves onlyOwing off, so for
    // a deleted sale a settled receivable goes too.
    if (onlyOwing && owed < DebtStep::settledBelow)
        return false;
    // What it counted on the balance goes with it.
    SaleSettlement(scope, db, businessId,
        [&customers](OutboxWriteScope& s, const QString& id, double delta) {
            customers.adjustBalanceStep(s, id, delta);
        })
        .removeDebt(debt.id());
    return true;
}

// The id is made once per object, so a retry must call remove() on the same SaleDeleter to be
// recognised.
SaleDeleter::SaleDeleter()
    : operationId_(newUuid())
{
}

QCoro::Task<SaleDeleteOutcome> SaleDeleter::remove(QString invoiceId, SaleRecordContext context)
{
    invoiceId = invoiceId.trimmed();
    if (invoiceId.isEmpty())
        co_return outcomeOf(SaleDeleteOutcome::Kind::NotFound);
    if (!context.permissions.can(AppPermission::deleteSale))
        co_return outcomeOf(SaleDeleteOutcome::Kind::Refused,
            LocalizationService::tr(
                u"You do not have permission for this."_s, u"Huna ruhusa ya kufanya hili."_s));
    if (!context.database || !context.policy || context.businessId.isEmpty())
        co_return outcomeOf(SaleDeleteOutcome::Kind::Failed, failedMessage());

    AppDatabase* db = context.database;
    const QString business = context.businessId;
    const QString uid = context.uid;
    const QDateTime now = context.now ? context.now() : QDateTime::currentDateTime();
    const QString operationId = operationId_;
    const SyncInvoiceRepository invoices(business, *db, *context.policy, context.clock);
    const SyncInventoryRepository stock(business, *db, [] {}, *context.policy);
    const SyncCustomerRepository customers(business, *db, {}, *context.policy);
    const QString withdrawalText = LocalizationService::tr(u"Deleted sale "_s, u"Mauzo yaliyofutwa "_s);

    // Captures by value: the job holds its own copies of the ids, texts and repositories. The
    // context's database must stay alive until the write is done.
    auto work = [=](OutboxWriteScope& scope) -> SaleDeleteOutcome {
        Connection& c = scope.connection();
        const auto row = invoices.local().getRawById(c, invoiceId);
        // A missing row, an already deleted one and one of another business get the same answer,
        // before anything is written.
        if (!row || row->isDeleted != 0 || row->businessId != business)
            return outcomeOf(SaleDeleteOutcome::Kind::NotFound);
        // A return has already moved stock and money for part of this sale, so undoing the full
        // quantities here would count that part twice.
        if (row->hasReturn != 0)
            return outcomeOf(SaleDeleteOutcome::Kind::HasReturn,
                LocalizationService::tr(u"This sale has a return and cannot be deleted."_s,
                    u"Mauzo haya yana marejesho na hayawezi kufutwa."_s));
        // The kind starts as Deleted, so reaching the end of the job is what reports success.
        // Number and total are kept for the audit entry.
        SaleDeleteOutcome out;
        out.invoiceNumber = row->invoiceNumber;
        out.total = row->total;
        invoices.removeStep(scope, invoiceId);

        // The sold stock back, line by line as it left.
        QString firstEntry = operationId;
        for (const auto& line : db->invoiceDao().getItemsForInvoice(c, invoiceId)) {
            if (line.productId.isEmpty())
                continue;
            const auto item = stock.local().getById(c, line.productId);
            // Only products that still exist and are not services have stock to give back.
            if (!item || item->productType() == "service"_L1)
                continue;
            // The first line that really moves stock takes the operation id and later ones get an
            // empty string. With a service line first and two products after it, the first product
            // carries the id, since skipped lines do not use it up.
            stock.adjustQuantityStep(scope, line.productId, line.quantity, std::exchange(firstEntry, {}));
        }

        // Each deposit the sale booked, met by an equal withdrawal from the same account.
        const QString number = row->invoiceNumber;
        // Deposits and receivable are found by invoice number alone. An empty number would match
        // deposits that have an empty reference, so both steps are skipped.
        if (!number.isEmpty()) {
            const auto deposits = c.select(db->cashFlowDao().cashTransactionsTable(),
                u"WHERE business_id = ? AND reference = ? AND type = 'deposit' AND is_deleted = 0"_s,
                { business, number });
            for (const auto& d : deposits) {
                CashTransaction::Fields t;
                t.type = CashTransactionType::withdrawal;
                t.amount = d.amount;
                // The account the deposit went into is the one the withdrawal comes out of. The
                // deposit row itself stays, so the cash history shows both movements.
                t.fromAccountId = d.toAccountId;
                t.description = withdrawalText + number;
                t.date = now.date().toString(u"yyyy-MM-dd"_s);
                t.reference = number;
                t.createdBy = uid;
                CashTransactionStep::add(scope, db->cashFlowDao(), business, CashTransaction(t));
            }

            removeInvoiceReceivableStep(scope, customers, number, now);
        }
        return out;
    };

    SaleDeleteOutcome out;
    try {
        OfflineFirstWriter writer(*db, *context.policy, context.clock);
        auto task = writer.write(std::move(work));
        out = co_await task;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Sale] Delete failed: " << e.what();
        co_return outcomeOf(SaleDeleteOutcome::Kind::Failed, failedMessage());
    }
    // NotFound and HasReturn also arrive here without an exception, so the kind is checked before
    // a deletion is logged or a sync started.
    if (out.kind == SaleDeleteOutcome::Kind::Deleted && context.audit)
        context.audit(u"invoice_deleted"_s, invoiceId, out.invoiceNumber, out.total, QString());
    if (out.kind == SaleDeleteOutcome::Kind::Deleted && context.syncNow)
        context.syncNow();
    co_return out;
}

} // namespace kivora
