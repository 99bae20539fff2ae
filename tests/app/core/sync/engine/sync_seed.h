/*
 * Gives sync engine tests ready-made local changes on one Device. Builders return a domain object
 * filled with fixed values and touch no database; the savers turn such an object into a stored row
 * plus the outbox entry that describes it. Full saves queue the whole document as JSON with a
 * version of 1 or more, while adjustments queue only a delta or the new prices with version 0.
 * Savers that find a stored row carry some of its columns over, so saving again after an
 * adjustment does not undo the adjustment.
 */
#pragma once

#include "sync_engine_fixture.h"

#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/platform/cloud_field_value.h"
#include "core/sync/outbox_contract.h"
#include "features/customer/domain/customer_mapper.h"
#include "features/finance/data/expense_mapper.h"
#include "features/inventory/data/inventory_mapper.h"
#include "ledger/cash_mappers.h"
#include "ledger/debt_mapper.h"
#include "ledger/invoice_mapper.h"

namespace kivora::testing::seed {

namespace e = outbox::entity;
namespace op = outbox::op;

// The writers' shapes, reduced to what the engine reads: each writes its row and its entry in
// one transaction.

inline Customer customer(const QString& id, const QString& name)
{
    Customer::Fields f;
    f.id = id;
    f.name = name;
    f.phone = QStringLiteral("+255700000001");
    return Customer(f);
}

// The version continues from the stored row: no row gives 1, a row at version 3 gives 4, and the
// row and the entry get the same number. The operation also picks the row status, and anything
// other than create is stored as pendingUpdate.
inline void saveCustomer(Device& d, const Customer& c, const QString& businessId,
    const QString& operation = outbox::op::create)
{
    d.write([&](OutboxWriteScope& s) {
        const auto row = d.db().customerDao().getById(s.connection(), c.id());
        const qint64 version = row ? row->localVersion + 1 : 1;
        // Creation time and server time come from the stored row when there is one, so a second
        // save does not make the customer look new or forget what the server last reported.
        auto values = CustomerMapper::toCompanion(c, businessId, row ? row->createdAt : s.now(),
            version, row ? row->serverUpdatedAt : std::nullopt,
            operation == op::create ? outbox::rowStatus::pendingCreate
                                    : outbox::rowStatus::pendingUpdate,
            s.now());
        // The balance moves only by deltas here. Without this line, a customer adjusted to 150 and
        // then renamed would fall back to the balance of the object passed in.
        if (row) {
            values.balance = row->balance;
        }
        d.db().customerDao().upsert(s.connection(), values);
        s.enqueue(e::customer, c.id(), operation, jsonText(c.toFirestore()), version);
    });
}

// Applies a relative change, so calls add up: 500 and then -200 leave the balance 300 higher. The
// customer must have been saved first, because an UPDATE creates no row.
inline void adjustBalance(Device& d, const QString& id, double delta)
{
    d.write([&](OutboxWriteScope& s) {
        // Only the balance and the update time are set; the row's sync status and local version
        // stay as the last save left them.
        s.connection().execute(
            QStringLiteral("UPDATE customers SET balance = balance + ?, updated_at = ? WHERE id = ?"),
            { delta, s.now(), id });
        // The entry carries the change and not the resulting balance, so its payload does not
        // depend on what this device held before.
        s.enqueue(e::customer, id, op::balanceDelta, outbox::balanceDeltaPayload(delta), 0);
    });
}

// The cost price is half the unit price, so the default 100 gives a cost of 50.
inline InventoryItem item(const QString& id, const QString& name, double stock, double price = 100)
{
    InventoryItem::Fields f;
    f.id = id;
    f.name = name;
    f.currentStock = stock;
    f.unitPrice = price;
    f.costPrice = price / 2;
    return InventoryItem(f);
}

// Unlike saveCustomer, this passes version 1 on every save, so repeated saves of one item do not
// count up.
inline void saveItem(Device& d, const InventoryItem& item, const QString& businessId,
    const QString& operation = outbox::op::create)
{
    d.write([&](OutboxWriteScope& s) {
        const auto row = d.db().inventoryDao().getById(s.connection(), item.id());
        auto values = InventoryMapper::toCompanion(item, businessId, s.now(), 1,
            row ? row->serverUpdatedAt : std::nullopt,
            operation == op::create ? outbox::rowStatus::pendingCreate
                                    : outbox::rowStatus::pendingUpdate);
        if (row) {
            // A save keeps the stock and what is still to be pushed of it.
            values.quantity = row->quantity;
            values.quantityDelta = row->quantityDelta;
        }
        d.db().inventoryDao().upsert(s.connection(), values);
        // The payload is built from the item as passed in, not from the stock values just carried
        // over from the stored row.
        s.enqueue(e::inventoryItem, item.id(), operation, jsonText(item.toFirestore()), 1);
    });
}

// The delta is signed: selling two pieces is -2. The row change and the queued payload use the
// same number, so the two stay in step.
inline void adjustStock(Device& d, const QString& id, double delta)
{
    d.write([&](OutboxWriteScope& s) {
        d.db().inventoryDao().adjustQuantity(s.connection(), id, delta);
        s.enqueue(e::inventoryItem, id, op::quantityDelta, outbox::quantityDeltaPayload(delta), 0);
    });
}

// Cost comes before unit price. Both are doubles, so swapped arguments would still compile and
// give a wrong row and a wrong entry alike.
inline void updatePrices(Device& d, const QString& id, double cost, double unit)
{
    d.write([&](OutboxWriteScope& s) {
        d.db().inventoryDao().updatePricing(s.connection(), id, cost, unit);
        s.enqueue(e::inventoryItem, id, op::priceUpdate, outbox::priceUpdatePayload(cost, unit), 0);
    });
}

// An invoice paid in full: subtotal, total and paid amount are equal, so nothing is owed. The id
// also forms the number, so id 7 gives INV-7. The walk-in customer id is plain text here, and no
// customer row is made for it.
inline Invoice invoice(const QString& id, double total)
{
    Invoice::Fields f;
    f.id = id;
    f.customerId = QStringLiteral("walk-in");
    f.customerName = QStringLiteral("Walk-in");
    f.invoiceNumber = QStringLiteral("INV-") + id;
    f.date = QStringLiteral("2026-12-01T10:00:00.000");
    f.dueDate = QStringLiteral("2026-12-01T10:00:00.000");
    f.status = QStringLiteral("paid");
    f.subtotal = total;
    f.total = total;
    f.amountPaid = total;
    return Invoice(f);
}

// Writes a first save only, with version 1 and no server time. Stock and customer balance are left
// alone, so a test of a whole sale must call adjustStock and adjustBalance as well.
inline void saveInvoice(Device& d, const Invoice& inv, const QString& businessId)
{
    d.write([&](OutboxWriteScope& s) {
        d.db().invoiceDao().upsert(s.connection(),
            InvoiceMapper::toCompanion(inv, businessId, s.now(), 1, std::nullopt,
                outbox::rowStatus::pendingCreate, s.now()));
        s.enqueue(e::invoice, inv.id(), op::create, jsonText(inv.toFirestore()), 1);
    });
}

inline Expense expense(const QString& id, double amount)
{
    Expense::Fields f;
    f.id = id;
    f.amount = QString::number(amount);
    f.date = QStringLiteral("2026-12-01");
    f.note = QStringLiteral("Rent");
    return Expense(f);
}

inline void saveExpense(Device& d, const Expense& given, const QString& businessId)
{
    // The cloud refuses a record stamped with anybody but its writer.
    Expense::Fields f = given.fields();
    // Only the copy is stamped. The caller's object keeps its own createdBy, so a test that
    // compares documents must expect the device's uid in the saved one.
    f.createdBy = d.uid();
    const Expense x(f);
    d.write([&](OutboxWriteScope& s) {
        d.db().expenseDao().upsert(s.connection(),
            ExpenseMapper::toCompanion(x, businessId, s.now(), 1, std::nullopt,
                outbox::rowStatus::pendingCreate, s.now()));
        s.enqueue(e::expense, x.id(), op::create, jsonText(x.toFirestore()), 1);
    });
}

inline CashAccount account(const QString& id, double balance)
{
    CashAccount::Fields f;
    f.id = id;
    f.name = QStringLiteral("Till");
    f.balance = balance;
    return CashAccount(f);
}

// With `tagBusiness` the payload names its business, as the cash writer does for method
// accounts whose ids repeat across businesses.
inline void saveAccount(Device& d, const CashAccount& a, const QString& businessId,
    const QString& operation = outbox::op::create, bool tagBusiness = true)
{
    d.write([&](OutboxWriteScope& s) {
        const auto row = d.db().cashFlowDao().getAccountById(s.connection(), businessId, a.id());
        auto values = CashAccountMapper::toCompanion(a, businessId, s.now(), 1,
            row ? row->serverUpdatedAt : std::nullopt, outbox::rowStatus::pendingCreate, s.now());
        // As with customers, a repeated save keeps the running balance: an account that has
        // received 500 through addTransaction still holds 500 afterwards.
        if (row) {
            values.balance = row->balance;
        }
        d.db().cashFlowDao().upsertAccount(s.connection(), values);
        // The tag goes into the payload alone; the row gets its business through the mapper either
        // way.
        OrderedMap payload = a.toFirestore();
        if (tagBusiness) {
            payload.insert(QStringLiteral("businessId"), businessId);
        }
        s.enqueue(e::cashAccount, a.id(), operation, jsonText(payload), 1);
    });
}

inline CashTransaction transaction(const QString& id, const QString& type, double amount,
    const QString& from, const QString& to)
{
    CashTransaction::Fields f;
    f.id = id;
    f.type = type;
    f.amount = amount;
    f.fromAccountId = from;
    f.toAccountId = to;
    f.date = QStringLiteral("2026-12-01");
    return CashTransaction(f);
}

// The direction follows from which account ids are set, not from the type. Moving 200 from A to B
// adds 200 to B and takes 200 from A. One entry is queued here, for the transaction itself, and
// none for the two balance changes.
inline void addTransaction(Device& d, const CashTransaction& given, const QString& businessId)
{
    CashTransaction::Fields f = given.fields();
    f.createdBy = d.uid();
    const CashTransaction t(f);
    d.write([&](OutboxWriteScope& s) {
        const CashFlowDao& dao = d.db().cashFlowDao();
        // An empty id means that side lies outside the stored accounts, so income with only a
        // target account changes one balance.
        if (!t.toAccountId().isEmpty())
            dao.adjustAccountBalance(s.connection(), businessId, t.toAccountId(), t.amount());
        if (!t.fromAccountId().isEmpty())
            dao.adjustAccountBalance(s.connection(), businessId, t.fromAccountId(), -t.amount());
        dao.upsertTransaction(s.connection(),
            CashTransactionMapper::toCompanion(
                t, businessId, s.now(), std::nullopt, outbox::rowStatus::pendingCreate, s.now()));
        s.enqueue(e::cashTransaction, t.id(), op::create, jsonText(t.toFirestore()), 1);
    });
}

// An entry with any payload, as a foreign or damaged writer might leave it.
inline void rawEntry(Device& d, const QString& type, const QString& id, const QString& operation,
    const QString& payload)
{
    // No row is written, so the entry stands alone, and the payload is queued as given, with
    // version 0.
    d.write([&](OutboxWriteScope& s) { s.enqueue(type, id, operation, payload, 0); });
}

} // namespace kivora::testing::seed
