/*
 * Runs long random sequences of shop operations and compares the database with a second set of
 * books kept by plain addition. Each seed gives one test: runModel opens the shop, then repeats
 * step and findings until something disagrees or the steps run out. step draws an operation,
 * performs it through the application's own classes, and changes the Model only once the operation
 * has succeeded. Its return text is also a signal, since runModel searches it for words that mean
 * failure. Products, accounts and customers created by openShop are later picked by position or
 * number, so their order matters.
 */
#include "finance_fixture.h"

#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/database/daos/invoice_dao.h"
#include "core/session/permission_service.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/customer/domain/models/customer.h"
#include "features/debt/data/debt_operations.h"
#include "features/debt/data/sync_debt_repository.h"
#include "features/finance/data/expense_mapper.h"
#include "features/finance/data/expense_save.h"
#include "features/finance/data/sync_expense_repository.h"
#include "features/inventory/data/product_save.h"
#include "features/inventory/data/production_run.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/invoice/data/sale_deleter.h"
#include "features/sales/data/sale_recorder.h"
#include "sale_check.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTextStream>

#include <random>

using namespace kivora;
using namespace kivora::testing;

namespace {

const QString kAccounts[] = { QStringLiteral("pm_cash"), QStringLiteral("pm_mpesa"),
    QStringLiteral("pm_bank") };

// Random runs of the program's own money and stock operations on one shop: sales paid, part
// paid and on credit, their deletion, payments on what their customers owe, expenses saved,
// edited and deleted in every way of paying, payments on what the expenses owe, cash entries, transfers, restocks with their
// payment and production runs. After each, every account holds what the operations done so
// far put in and took out, every item the stock they moved, and `kivora-db check` finds
// nothing.
class LedgerModelTest : public FinanceTest {
protected:
    // One sale can be paid into several accounts, for example 500 into pm_cash at the sale and
    // 1,000 into pm_bank later. Deleting it has to take back each amount from its own account, so
    // a single total would not be enough.
    struct Sale {
        QString id;
        QString number;
        QHash<QString, double> paidInto; // by account, at the sale and on its receivable since
    };
    // What the expense still owes is amount - paid - paymentsOnPayable. The two kinds of payment
    // are kept apart because an expense with later payments on its payable must refuse deletion
    // and any edit that changes its money.
    struct Spent {
        // Also the id of the payable: findings and the payment step look up the debt by this same
        // value.
        QString id;
        double amount = 0;
        QString account; // empty: none
        double paid = 0;
        double paymentsOnPayable = 0;
    };
    struct Model {
        QHash<QString, double> balance;
        QHash<QString, double> stock;
        std::vector<Sale> sales;
        std::vector<Spent> expenses;
    };

    void SetUp() override
    {
        // The base fixture has to be set up first, because the repositories below take its
        // database, policy and clock.
        FinanceTest::SetUp();
        expenses = std::make_shared<SyncExpenseRepository>(kShop, db(), *policy, time.clock());
        inventory = std::make_shared<SyncInventoryRepository>(
            kShop, db(), [] {}, *policy);
        customers = std::make_shared<SyncCustomerRepository>(kShop, db(), [] {}, *policy);
        debts = std::make_shared<SyncDebtRepository>(kShop, db(), *policy, time.clock());
    }

    void openShop(Model& m)
    {
        // The accounts open with 150,000, 200,000 and 250,000, so money booked to the wrong
        // account cannot be hidden by equal starting balances.
        double opening = 150'000;
        for (const QString& id : kAccounts) {
            // mid(3) drops the "pm_" prefix, so pm_cash is named "cash".
            await(cash->activateMethodAccount(account(id, id.mid(3), opening)));
            m.balance[id] = opening;
            opening += 50'000;
        }
        // The order fixes the positions in products: 0 to 2 are the stock items that sales and
        // restocks pick from, 2 is the flour that production uses, and 3 is the bread it makes.
        const struct {
            const char* name;
            double price;
            const char* type;
        } items[] = { { "Sugar", 3'000, "stock" }, { "Soap", 1'500, "stock" },
            { "Flour", 2'000, "stock" }, { "Bread", 1'000, "manufactured" } };
        for (const auto& i : items) {
            InventoryItem::Fields f;
            f.name = QLatin1String(i.name);
            f.sku = QString::fromLatin1(i.name).toUpper();
            // Large enough not to run out: a sale takes at most 3 lines of 4 units, so 300 steps
            // could use no more than 3,600 of one item.
            f.currentStock = 10'000;
            f.unitPrice = i.price;
            f.costPrice = i.price * 0.6;
            f.productType = QLatin1String(i.type);
            const QString id = await(inventory->save(InventorySave { .item = InventoryItem(f) })).id;
            products.append(id);
            m.stock[id] = 10'000;
        }
        // Creates cust-1 to cust-3 with a zero balance. Sales build the same ids from a random
        // number from 1 to 3.
        for (int n = 1; n <= 3; ++n)
            exec(QStringLiteral("INSERT INTO customers (id, business_id, name, phone, balance, "
                                "created_at, updated_at) VALUES (?, ?, ?, ?, 0, 0, 0)"),
                { QStringLiteral("cust-%1").arg(n), QString(kShop), QStringLiteral("Customer %1").arg(n),
                    QStringLiteral("071200000%1").arg(n) });
    }

    SaleRecordContext saleContext()
    {
        SaleRecordContext c;
        c.database = &db();
        c.policy = policy.get();
        c.businessId = kShop;
        c.uid = QStringLiteral("u1");
        c.permissions = PermissionService::owner();
        c.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 30)); };
        c.clock = time.clock();
        return c;
    }

    ExpenseSaver::Context expenseContext()
    {
        ExpenseSaver::Context c;
        c.expenses = expenses;
        c.uid = QStringLiteral("u1");
        // Every permission is granted, so a refusal seen by the model comes from the rules on the
        // expense and not from the user's rights.
        c.can = [](AppPermission) { return true; };
        c.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(10, 0)); };
        return c;
    }

    LedgerContext ledgerContext()
    {
        LedgerContext c;
        c.customers = customers;
        c.debts = debts;
        c.can = [](AppPermission) { return true; };
        c.uid = QStringLiteral("u1");
        return c;
    }

    // The query must have exactly one placeholder, for the id, and return a single number.
    double column(const QString& sql, const QString& id)
    {
        return run([sql, id](Connection& c) { return c.scalar(sql, { id }).toReal(); });
    }

    // The first thing that does not add up, or empty.
    QString findings(const Model& m)
    {
        for (auto it = m.balance.begin(); it != m.balance.end(); ++it) {
            const double stored = balance(it.key());
            // Money may differ by up to half a hundredth, which absorbs floating-point noise but
            // still catches a difference of 0.01.
            if (std::abs(stored - it.value()) > 0.005)
                return QStringLiteral("balance of %1 is %2, the operations say %3")
                    .arg(it.key())
                    .arg(stored, 0, 'f', 2)
                    .arg(it.value(), 0, 'f', 2);
        }
        for (auto it = m.stock.begin(); it != m.stock.end(); ++it) {
            const double stored = column(
                QStringLiteral("SELECT quantity FROM inventory_items WHERE id = ?"), it.key());
            // Quantities move in whole units here, so the tolerance is far tighter than the one
            // for money.
            if (std::abs(stored - it.value()) > 1e-9)
                return QStringLiteral("stock of %1 is %2, the operations say %3")
                    .arg(it.key())
                    .arg(stored)
                    .arg(it.value());
        }
        for (const Spent& e : m.expenses) {
            // With an amount of 10,000, 4,000 paid at once and 1,500 paid later, the payable must
            // still show 4,500.
            const double owed = e.amount - e.paid - e.paymentsOnPayable;
            const auto row = run([this, e](Connection& c) { return db().debtDao().getById(c, e.id); });
            // A missing or deleted payable counts as owing nothing. An expense paid in full
            // therefore passes without a debt row, while one that still owes money fails if its
            // row has gone.
            const double stored = row && !row->isDeleted ? row->originalAmount - row->paidAmount : 0.0;
            if (std::abs(stored - owed) > 0.005)
                return QStringLiteral("expense %1 owes %2, the operations say %3")
                    .arg(e.id)
                    .arg(stored, 0, 'f', 2)
                    .arg(owed, 0, 'f', 2);
        }
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // Runs last, on the database file itself, after the model's own sums agree. It can find
        // broken links between records that leave every balance right. Any non-zero result becomes
        // a finding with the text of both streams.
        if (tools::checkSales(path(), QString(), outStream, errStream) != 0)
            return QStringLiteral("kivora-db check: ") + out.trimmed() + err.trimmed();
        return {};
    }

    // One random operation; returns what it was.
    QString step(Model& m, std::mt19937& rng)
    {
        // Gives 0 to n - 1. n must be above zero, so steps that choose from a list return early
        // when it is empty. Adding or removing a draw changes everything that follows it for the
        // same seed.
        const auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        const auto anyAccount = [&] { return kAccounts[pick(3)]; };
        // Gives 500 to 30,000 in steps of 500. The part payments below divide by 500 and rely on
        // that.
        const auto amount = [&] { return double(1 + pick(60)) * 500; };
        // Draws 0 to 12. Sales and expenses have two numbers each, and production gets 10 and 11
        // through default, so these three come up twice as often as the others.
        switch (pick(13)) {
        case 0:
        case 1: { // a sale
            SaleDraft d;
            // One to three lines, and the same product may appear in more than one of them. Stock
            // is therefore taken off line by line after the sale.
            for (int i = 0, n = 1 + pick(3); i < n; ++i) {
                const QString product = products[pick(3)];
                SaleLine l;
                l.productId = product;
                l.name = QStringLiteral("Item");
                l.quantity = 1 + pick(4);
                l.priceText = QString::number(1'000 * (1 + pick(3)));
                l.productType = QStringLiteral("stock");
                // The stock before the whole sale, even when an earlier line already takes some of
                // the same product.
                l.stock = m.stock.value(product);
                d.lines.append(l);
            }
            const int kind = pick(3);
            d.payStatus = kind == 0 ? SalePayStatus::paid
                : kind == 1         ? SalePayStatus::partial
                                    : SalePayStatus::unpaid;
            // A sale that leaves a debt always names a customer. A fully paid one does so about
            // half the time, and only then is the extra random number drawn.
            if (kind != 0 || pick(2)) {
                const int c = 1 + pick(3);
                d.customer = SaleCustomer { .id = QStringLiteral("cust-%1").arg(c),
                    .name = QStringLiteral("Customer %1").arg(c) };
            }
            // Pays 500 or 1,000. The smallest sale is one unit at 1,000, so a payment marked as
            // partial can also cover the whole total.
            if (kind == 1)
                d.amountPaidText = QString::number(500 * (1 + pick(2)));
            if (kind != 2) {
                const QString a = anyAccount();
                d.payAccount = SaleAccount { a, a.mid(3) };
            }
            const SaleOutcome out = await(SaleRecorder().record(d, saleContext()));
            // "not " in this text makes runModel stop and report the step, with the recorder's own
            // message after it.
            if (out.kind != SaleOutcome::Kind::Recorded)
                return QStringLiteral("sale not recorded: ") + out.message;
            // The account and the amount are read back from the stored invoice instead of being
            // worked out again here. An empty account means the sale brought in no money, and no
            // balance changes.
            const QString into = run([out](Connection& c) {
                return c
                    .scalar(QStringLiteral("SELECT payment_account_id FROM invoices WHERE id = ?"),
                        { out.invoiceId })
                    .toText();
            });
            Sale sale { out.invoiceId, out.invoiceNumber, {} };
            if (!into.isEmpty()) {
                const double paid
                    = column(QStringLiteral("SELECT amount_paid FROM invoices WHERE id = ?"), out.invoiceId);
                m.balance[into] += paid;
                sale.paidInto[into] += paid;
            }
            for (const SaleLine& l : d.lines)
                m.stock[l.productId] -= l.quantity;
            m.sales.push_back(sale);
            return QStringLiteral("sale");
        }
        case 2: { // a sale deleted
            if (m.sales.empty())
                return QStringLiteral("nothing");
            const size_t i = size_t(pick(int(m.sales.size())));
            // The id is copied now because the entry is erased at the end of this step.
            const QString id = m.sales[i].id;
            // The lines are read before the deletion, since they are needed afterwards to know how
            // much stock goes back.
            const auto lines = run([this, id](Connection& c) {
                std::vector<std::pair<QString, double>> out;
                for (const auto& l : db().invoiceDao().getItemsForInvoice(c, id))
                    out.emplace_back(l.productId, l.quantity);
                return out;
            });
            const SaleDeleteOutcome out = await(SaleDeleter().remove(id, saleContext()));
            if (out.kind != SaleDeleteOutcome::Kind::Deleted)
                return QStringLiteral("sale not deleted: ") + out.message;
            // All it took goes back, from where it went.
            for (auto it = m.sales[i].paidInto.cbegin(); it != m.sales[i].paidInto.cend(); ++it)
                m.balance[it.key()] -= it.value();
            for (const auto& [product, quantity] : lines)
                m.stock[product] += quantity;
            // Erased last, because the loop over paidInto above still uses this entry.
            m.sales.erase(m.sales.begin() + qsizetype(i));
            return QStringLiteral("sale deleted");
        }
        case 3:
        case 4: { // an expense
            const double cost = amount();
            const int how = pick(3); // paid, part paid, on credit
            // A part payment is always below the cost and may be zero: for a cost of 10,000,
            // pick(20) gives 0 to 19, so 0 to 9,500 is paid now. On credit no account is passed at
            // all.
            ExpenseSaveInput in = expenseInput(cost, how == 2 ? QString() : anyAccount(),
                how == 0 ? cost : how == 1 ? double(pick(int(cost / 500))) * 500 : 0, how != 0);
            ExpenseSaver saver;
            const QString id = await(saver.save(in, expenseContext())).expenseId;
            // Without an account nothing has been paid yet, whatever paidNow says, and the whole
            // cost is owed.
            Spent e { id, cost, in.account ? in.account->id() : QString(), in.account ? in.paidNow : 0 };
            if (!e.account.isEmpty())
                m.balance[e.account] -= e.paid;
            m.expenses.push_back(e);
            return QStringLiteral("expense");
        }
        case 5: { // an expense edited
            if (m.expenses.empty())
                return QStringLiteral("nothing");
            // A reference, so the new amount, account and payment written at the end of this step
            // stay in the model.
            Spent& e = m.expenses[size_t(pick(int(m.expenses.size())))];
            const int how = pick(4); // paid, part paid, on credit, only the note
            const double cost = how == 3 ? e.amount : amount();
            const QString chosen = how <= 1 ? anyAccount() : QString();
            // For an edit of the note alone, the amount sent is all that has been paid so far,
            // both at the save and on the payable. For 4,000 paid at once and 1,500 later, that is
            // 5,500.
            const double paidNow = how == 0 ? cost
                : how == 1                  ? double(pick(int(cost / 500))) * 500
                : how == 2                  ? 0.0
                                            : e.paid + e.paymentsOnPayable;
            // An edit of the note alone stays on credit unless the expense was paid in full when
            // it was saved.
            ExpenseSaveInput in
                = expenseInput(cost, chosen, paidNow, how != 0 && !(how == 3 && e.paid == e.amount));
            in.note = QStringLiteral("Edited");
            // Passing the stored expense is what makes this save an edit of it instead of a new
            // expense.
            in.edited = ExpenseMapper::fromRow(
                *run([this, e](Connection& c) { return db().expenseDao().getById(c, e.id); }));
            // As the form reads: the account chosen, else the one it was paid from (none on
            // credit); in full, or on credit the part paid now.
            const QString account = in.account ? in.account->id()
                : in.edited->paymentMethod() != QLatin1String("credit")
                ? in.edited->paymentAccountId()
                : QString();
            const double paid = account.isEmpty() ? 0.0 : in.onCredit ? in.paidNow : cost;
            // Tells whether the edit changes money. For an expense of 10,000 with 4,000 paid and
            // 1,500 paid later, sending 10,000 and 5,500 changes nothing, but a cost of 12,000
            // does. Once there are later payments the account is not compared; without them, a new
            // account alone counts as a change.
            const bool moves = e.paymentsOnPayable > 0
                ? cost != e.amount || paid != e.paid + e.paymentsOnPayable
                : cost != e.amount || account != e.account || paid != e.paid;
            try {
                ExpenseSaver saver;
                await(saver.save(in, expenseContext()));
            } catch (const std::exception& error) {
                // An error is the right answer only when the edit would change money on an expense
                // with later payments. That text holds neither "not " nor "failed", so the run
                // goes on; any other error ends it.
                if (e.paymentsOnPayable > 0 && moves)
                    return QStringLiteral("expense edit refused");
                return QStringLiteral("expense edit failed: ") + QString::fromUtf8(error.what());
            }
            // Only the note may have changed here, so the model's balances and amounts stay as
            // they are.
            if (e.paymentsOnPayable > 0) {
                if (moves)
                    return QStringLiteral("expense edit with payments on its payable was not refused");
                return QStringLiteral("expense note edited");
            }
            // The old payment is put back in full before the new one is taken. Going from 4,000
            // out of pm_cash to 6,000 out of pm_bank adds 4,000 to cash and takes 6,000 from the
            // bank; within one account the net effect is -2,000.
            if (!e.account.isEmpty())
                m.balance[e.account] += e.paid;
            if (!account.isEmpty())
                m.balance[account] -= paid;
            e.amount = cost;
            e.account = account;
            e.paid = paid;
            return QStringLiteral("expense edited");
        }
        case 6: { // an expense deleted
            if (m.expenses.empty())
                return QStringLiteral("nothing");
            const size_t i = size_t(pick(int(m.expenses.size())));
            // A copy, because the entry is erased below.
            const Spent e = m.expenses[i];
            try {
                await(expenses->remove(e.id, QStringLiteral("u1")));
            } catch (const std::exception& error) {
                // Later payments on the payable make a refusal the expected result, and the
                // expense stays in the model unchanged.
                if (e.paymentsOnPayable > 0)
                    return QStringLiteral("expense deletion refused");
                return QStringLiteral("expense deletion failed: ") + QString::fromUtf8(error.what());
            }
            if (e.paymentsOnPayable > 0)
                return QStringLiteral("expense deletion with payments on its payable was not refused");
            if (!e.account.isEmpty())
                m.balance[e.account] += e.paid;
            m.expenses.erase(m.expenses.begin() + qsizetype(i));
            return QStringLiteral("expense deleted");
        }
        case 7: { // a payment on what an expense owes
            // The pointers refer to entries of m.expenses and hold only while nothing is added to
            // or erased from that vector, which is true until this step returns.
            std::vector<Spent*> owing;
            for (Spent& e : m.expenses)
                if (e.amount - e.paid - e.paymentsOnPayable >= 500)
                    owing.push_back(&e);
            if (owing.empty())
                return QStringLiteral("nothing");
            Spent& e = *owing[size_t(pick(int(owing.size())))];
            // Pays between 500 and the whole debt: with 4,500 owed, pick(9) gives 0 to 8, so 500
            // to 4,500. The filter above keeps the argument of pick at 1 or more.
            const double part = 500 * (1 + pick(int((e.amount - e.paid - e.paymentsOnPayable) / 500)));
            const QString a = anyAccount();
            DebtPaymentOperation op;
            await(op.record({ .debtId = e.id, .amount = part, .accountId = a, .accountName = a.mid(3) },
                ledgerContext()));
            e.paymentsOnPayable += part;
            m.balance[a] -= part;
            return QStringLiteral("payable paid");
        }
        case 12: { // a payment on what a sale's customer still owes
            // The model keeps no figure for what customers owe, so the open debts are read from
            // the database. At least 500 must remain, for the same reason as with payables.
            const auto owing = run([](Connection& c) {
                std::vector<std::tuple<QString, double, QString>> out;
                c.query(QStringLiteral("SELECT id, original_amount - paid_amount, invoice_ref FROM debts "
                                       "WHERE type = 'receivable' AND is_deleted = 0 AND "
                                       "original_amount - paid_amount >= 500"),
                    {}, [&out](const Row& row) {
                        out.emplace_back(row.value(0).toText(), row.value(1).toReal(), row.value(2).toText());
                    });
                return out;
            });
            if (owing.empty())
                return QStringLiteral("nothing");
            const auto& [debtId, owed, number] = owing[size_t(pick(int(owing.size())))];
            const double part = 500 * (1 + pick(int(owed / 500)));
            const QString a = anyAccount();
            DebtPaymentOperation op;
            await(op.record({ .debtId = debtId, .amount = part, .accountId = a, .accountName = a.mid(3) },
                ledgerContext()));
            m.balance[a] += part;
            // The debt names its sale by invoice number. Adding the payment to that sale means a
            // later deletion also takes this money back out of the account that received it.
            for (Sale& sale : m.sales)
                if (sale.number == number)
                    sale.paidInto[a] += part;
            return QStringLiteral("receivable paid");
        }
        case 8: { // a cash entry or a transfer
            const double money = amount();
            const QString from = anyAccount();
            QString to = anyAccount();
            const int kind = pick(3);
            // A transfer needs two different accounts, so a repeated draw is replaced: pm_cash
            // gets pm_mpesa as its target, the others get pm_cash.
            if (kind == 2 && to == from)
                to = from == kAccounts[0] ? kAccounts[1] : kAccounts[0];
            const QString type = kind == 0 ? CashTransactionType::deposit
                : kind == 1                ? CashTransactionType::withdrawal
                                           : CashTransactionType::transfer;
            // A deposit has no source account and a withdrawal has no target; only a transfer
            // names both.
            await(cash->addTransaction(transaction(type, money, kind == 0 ? QString() : from,
                kind == 1 ? QString() : to)));
            // A transfer passes both conditions, taking and adding the same sum, so the total over
            // all accounts stays the same.
            if (kind != 0)
                m.balance[from] -= money;
            if (kind != 1)
                m.balance[to] += money;
            return QStringLiteral("cash entry");
        }
        case 9: { // a restock bought now, part on credit or on credit
            const QString product = products[pick(3)];
            const double quantity = 1 + pick(20);
            ProductFormInput in;
            // The current item is loaded because the restock form starts from it. Its own name and
            // selling price are sent back below, so only stock and payment change.
            in.restockItem = run([this, product](Connection& c) {
                return *inventory->local().getById(c, product);
            });
            in.name = in.restockItem->name();
            in.sellText = QString::number(in.restockItem->unitPrice());
            in.stockText = QString::number(quantity);
            in.stockOrigin = QStringLiteral("purchase");
            in.buyText = QStringLiteral("800");
            const QString a = anyAccount();
            in.paymentAccountId = a;
            const int how = pick(3);
            in.onCredit = how != 0;
            // The smallest purchase is one unit at 800, so a part payment of 400 always leaves
            // something owed to the supplier.
            in.supplierPaidText = how == 1 ? QStringLiteral("400") : QStringLiteral("0");
            if (in.onCredit)
                in.supplier = Customer(Customer::Fields { .id = QString(),
                    .name = QStringLiteral("Mill"), .phone = QStringLiteral("0713000000") });
            ProductSaveContext c;
            c.inventory = inventory;
            c.can = [](AppPermission) { return true; };
            c.uid = QStringLiteral("u1");
            c.businessId = kShop;
            c.businessType = QStringLiteral("retail");
            c.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(11, 0)); };
            const ProductSaveOutcome out = await(ProductSave().save(in, c));
            if (out.kind != ProductSaveOutcome::Kind::Restocked)
                return QStringLiteral("restock not recorded: ") + out.message;
            m.stock[product] += quantity;
            // Stock rises by the full quantity however it is paid, but the account loses only what
            // is paid now. Five units cost 4,000 when bought outright, 400 with part payment and
            // nothing on credit.
            m.balance[a] -= how == 0 ? 800 * quantity : how == 1 ? std::min(400.0, 800 * quantity) : 0;
            return QStringLiteral("restock");
        }
        default: { // a production run
            ProductionPlan plan;
            plan.productId = products[3];
            plan.name = QStringLiteral("Bread");
            // Each run makes 10 to 19 loaves from 1 to 5 units of flour, with overheads of 500 to
            // 3,000.
            plan.batchYield = 10 + pick(10);
            ProductionPlan::Ingredient flour;
            flour.name = QStringLiteral("Flour");
            flour.matId = products[2];
            flour.qty = 1 + pick(5);
            flour.costPer = 2'000;
            plan.ingredients = { flour };
            plan.overheads = { double(500 * (1 + pick(6))) };
            plan.stockByMaterial = { { products[2], m.stock.value(products[2]) } };
            const QString a = anyAccount();
            ProductionContext c;
            c.inventory = inventory;
            c.can = [](AppPermission) { return true; };
            c.uid = QStringLiteral("u1");
            c.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(12, 0)); };
            // Counted before the run so that the code below can tell whether production also wrote
            // an expense.
            const qint64 before = count(QStringLiteral("expenses"));
            const ProductionOutcome out = await(ProductionRun().record(plan, a, c));
            if (out.kind != ProductionOutcome::Kind::Recorded)
                return QStringLiteral("production not recorded: ") + out.message;
            m.stock[products[2]] -= flour.qty;
            m.stock[products[3]] += plan.batchYield;
            m.balance[a] -= plan.bookedCost();
            // The newest row is the expense this run has just added. It enters the model as paid
            // in full, so it owes nothing and later steps may edit or delete it. Deleting it gives
            // back the money but not the flour or the bread.
            if (count(QStringLiteral("expenses")) > before) {
                const QString id = run([](Connection& conn) {
                    return conn.scalar(QStringLiteral("SELECT id FROM expenses ORDER BY rowid DESC LIMIT 1"))
                        .toText();
                });
                m.expenses.push_back({ id, plan.bookedCost(), a, plan.bookedCost() });
            }
            return QStringLiteral("production");
        }
        }
    }

    ExpenseSaveInput expenseInput(double amount, const QString& accountId, double paidNow, bool onCredit)
    {
        ExpenseSaveInput in;
        in.categoryId = QStringLiteral("utilities");
        in.categoryLabel = QStringLiteral("Utilities");
        in.amountText = QString::number(amount, 'f', 0);
        in.amount = amount;
        in.onCredit = onCredit;
        in.paidNow = paidNow;
        // An empty id leaves the account unset, which the steps above read as nothing paid or, in
        // an edit, as a sign to look at the stored expense.
        if (!accountId.isEmpty())
            in.account = await(cash->getAccountById(accountId));
        in.date = QDate(2026, 3, 7);
        in.recipientName = QStringLiteral("Supplier");
        return in;
    }

    // Runs `steps` operations from `seed`; the first finding, with where it came, or empty.
    QString runModel(unsigned seed, int steps)
    {
        std::mt19937 rng(seed);
        Model m;
        // Call this once per fixture. Products are appended to a member list, so a second call
        // would leave positions 0 to 3 pointing at the first shop's items.
        openShop(m);
        QStringList done;
        for (int i = 0; i < steps; ++i) {
            const QString what = step(m, rng);
            done.append(what);
            // The space in "not " matters: without it, "nothing" and "expense note edited" would
            // count as failures.
            if (what.contains(QLatin1String("not ")) || what.contains(QLatin1String("failed")))
                return QStringLiteral("step %1 (%2)").arg(i).arg(what);
            // Checking after every step names the operation that broke the books, not one that
            // merely ran later.
            const QString found = findings(m);
            if (!found.isEmpty())
                return QStringLiteral("step %1 after %2: %3").arg(i).arg(what, found);
        }
        return {};
    }

    std::shared_ptr<SyncExpenseRepository> expenses;
    std::shared_ptr<SyncInventoryRepository> inventory;
    std::shared_ptr<SyncCustomerRepository> customers;
    std::shared_ptr<SyncDebtRepository> debts;
    QStringList products;
};

// The seeds kept here; KIVORA_LEDGER_SEEDS ("1,2,3") runs others instead.
std::vector<unsigned> seeds()
{
    // Read when the test cases are generated, so it has to be set before the program starts. Empty
    // parts are skipped and spaces trimmed: "1,, 2" gives seeds 1 and 2. A part that is not a
    // number becomes seed 0.
    const QString asked = qEnvironmentVariable("KIVORA_LEDGER_SEEDS");
    if (asked.isEmpty())
        return { 11u, 2026u, 90125u };
    std::vector<unsigned> out;
    for (const QString& s : asked.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.push_back(s.trimmed().toUInt());
    return out;
}

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring that base in a second time.
class LedgerModelSeeds : public LedgerModelTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(LedgerModelSeeds, EveryOperationKeepsTheLedgersInStep)
{
    // An empty string means no finding. Otherwise the comparison prints the step and what did not
    // add up.
    EXPECT_EQ(runModel(GetParam(), 300), QString());
}

INSTANTIATE_TEST_SUITE_P(Seeds, LedgerModelSeeds, ::testing::ValuesIn(seeds()));

} // namespace
