/*
 * Builds companion rows that tests hand to the DAOs as seed data. Each builder takes the values a
 * test is likely to vary, such as ids, owner, dates or order, and fills the rest with fixed sample
 * values. It returns the row by value, so a caller can still change a field, such as isDeleted,
 * before writing it. Building a row touches no database, and ids that point to other rows are
 * plain text that is not checked here.
 */
#pragma once

#include "core/database/tables/cash_accounts_table.h"
#include "core/database/tables/cash_transactions_table.h"
#include "core/database/tables/customers_table.h"
#include "core/database/tables/daily_reconciliations_table.h"
#include "core/database/tables/debt_payments_table.h"
#include "core/database/tables/debts_table.h"
#include "core/database/tables/expenses_table.h"
#include "core/database/tables/inventory_table.h"
#include "core/database/tables/invoice_items_table.h"
#include "core/database/tables/invoices_table.h"
#include "core/database/tables/master_catalog_tables.h"
#include "core/database/tables/team_members_table.h"

// Write holders with every required column, for seeding test databases.
namespace kivora::testing::rows {

// Decodes the literal as UTF-8. An empty literal gives an empty but non-null QString, so an
// argument left at its "" default still sets its column to empty text.
inline QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// One timestamp fills both createdAt and updatedAt, so the row looks untouched since it was
// created.
inline CustomersTableCompanion customer(
    const char* id, const char* business, const char* name, const char* phone, qint64 createdAt = 1)
{
    CustomersTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.name = s(name);
    r.phone = s(phone);
    r.createdAt = createdAt;
    r.updatedAt = createdAt;
    return r;
}

// Each invoice names the same customer, cust-1, whose row the test must add itself if it needs
// one. Subtotal 1000 plus tax 0 matches the total of 1000, so change all three together.
inline InvoicesTableCompanion invoice(const char* id, const char* business, const char* number,
    const char* dueDate = "", const char* status = "unpaid", qint64 createdAt = 1)
{
    InvoicesTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.customerId = QStringLiteral("cust-1");
    r.customerName = QStringLiteral("Asha");
    r.invoiceNumber = s(number);
    r.date = QStringLiteral("2024-03-01T10:00:00.000");
    r.dueDate = s(dueDate);
    r.status = s(status);
    r.subtotal = 1000.0;
    r.tax = 0.0;
    r.total = 1000.0;
    r.createdAt = createdAt;
    r.updatedAt = createdAt;
    return r;
}

inline InvoiceItemsTableCompanion line(
    const char* id, const char* invoiceId, const char* productId = "", double quantity = 1)
{
    InvoiceItemsTableCompanion r;
    r.id = s(id);
    r.invoiceId = s(invoiceId);
    r.name = QStringLiteral("Huduma");
    r.quantity = quantity;
    r.unitPrice = 100.0;
    // Follows the fixed unit price of 100, so a quantity of 3 gives a total of 300.
    r.total = 100.0 * quantity;
    r.productId = s(productId);
    return r;
}

inline InventoryTableCompanion item(const char* id, const char* business, const char* name)
{
    InventoryTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.name = s(name);
    r.createdAt = qint64(1);
    r.updatedAt = qint64(1);
    return r;
}

// Both timestamps stay at 1, so debts in a test differ by due date and not by age. An empty
// dueDate makes an undated debt, and an empty invoiceRef one that is tied to no invoice.
inline DebtsTableCompanion debt(
    const char* id, const char* business, const char* dueDate, const char* invoiceRef = "")
{
    DebtsTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.partyName = QStringLiteral("Juma");
    r.type = QStringLiteral("receivable");
    r.originalAmount = 5000.0;
    r.dueDate = s(dueDate);
    r.invoiceRef = s(invoiceRef);
    r.createdAt = qint64(1);
    r.updatedAt = qint64(1);
    return r;
}

// Only the date and the ids vary, as amount and timestamps are fixed. The debt need not have been
// built first.
inline DebtPaymentsTableCompanion payment(
    const char* id, const char* debtId, const char* business, const char* date)
{
    DebtPaymentsTableCompanion r;
    r.id = s(id);
    r.debtId = s(debtId);
    r.businessId = s(business);
    r.amount = 1000.0;
    r.date = s(date);
    r.createdAt = qint64(1);
    r.updatedAt = qint64(1);
    return r;
}

// The date is the same for each expense, so createdAt is what sets rows apart in an ordering test.
inline ExpensesTableCompanion expense(const char* id, const char* business, qint64 createdAt)
{
    ExpensesTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.category = QStringLiteral("rent");
    r.amount = 20000.0;
    r.date = QStringLiteral("2024-03-01");
    r.createdAt = createdAt;
    r.updatedAt = createdAt;
    return r;
}

// invitedAt is separate from createdAt, which stays at 1, so a test can tell an order by
// invitation from one by creation.
inline TeamMembersTableCompanion member(const char* id, const char* business, qint64 invitedAt)
{
    TeamMembersTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.name = QStringLiteral("Neema");
    r.role = QStringLiteral("cashier");
    r.invitedAt = invitedAt;
    r.createdAt = qint64(1);
    r.updatedAt = qint64(1);
    return r;
}

inline CashAccountsTableCompanion account(
    const char* id, const char* business, const char* name, double balance = 0)
{
    CashAccountsTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.name = s(name);
    r.type = QStringLiteral("cash");
    r.balance = balance;
    r.createdAt = qint64(1);
    r.updatedAt = qint64(1);
    return r;
}

// Takes date and createdAt separately, so two transactions can share a day and still differ in
// creation time.
inline CashTransactionsTableCompanion transaction(
    const char* id, const char* business, const char* date, qint64 createdAt)
{
    CashTransactionsTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.type = QStringLiteral("deposit");
    r.amount = 100.0;
    r.date = s(date);
    r.createdAt = createdAt;
    r.updatedAt = createdAt;
    return r;
}

// Rows share the account acc-1, so they differ by id, business and date alone.
inline DailyReconciliationsTableCompanion reconciliation(
    const char* id, const char* business, const char* date)
{
    DailyReconciliationsTableCompanion r;
    r.id = s(id);
    r.businessId = s(business);
    r.accountId = QStringLiteral("acc-1");
    r.date = s(date);
    r.createdAt = qint64(1);
    r.updatedAt = qint64(1);
    return r;
}

inline MasterCategoriesTableCompanion category(
    const char* id, const char* type, const char* name, qint64 order)
{
    MasterCategoriesTableCompanion r;
    r.id = s(id);
    r.businessType = s(type);
    r.categoryName = s(name);
    r.displayOrder = order;
    return r;
}

inline MasterProductsTableCompanion product(const char* id, const char* type, const char* name)
{
    MasterProductsTableCompanion r;
    r.id = s(id);
    r.businessType = s(type);
    r.productName = s(name);
    return r;
}

} // namespace kivora::testing::rows
