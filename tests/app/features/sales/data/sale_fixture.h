/*
 * Provides the shop that the sale tests run against, with builders for drafts and contexts and
 * with readers for the resulting rows. SetUp seeds an account, a customer and two stock items and
 * then empties the outbox, so what a test finds queued comes from its own actions. Tests build a
 * draft, run it with context(), and compare balances or a whole Footprint before and after. The
 * expected numbers in those tests rest on the seed values here, so a change to one has to be
 * carried to the other.
 */
#pragma once

#include "inventory_fixture.h"

#include "features/sales/data/sale_recorder.h"

namespace kivora::testing {

// A shop with stock, a customer on account and an activated cash account.
class SaleTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, "
             "updated_at) VALUES ('pm_cash', ?, 'Cash', 'cash', 10000, 0, 0)",
            { QString(kShop) });
        exec("INSERT INTO customers (id, business_id, name, phone, balance, created_at, "
             "updated_at) VALUES ('c-1', ?, 'Asha', '0712000000', 500, 0, 0)",
            { QString(kShop) });
        // The ids come from the repository, so they are kept for the drafts. Sugar starts at 5 and
        // Soap at 10.
        sugar = await(repo->save(item("Sugar", 5))).id;
        soap = await(repo->save(item("Soap", 10))).id;
        exec("DELETE FROM sync_queue"); // the seeding's own entries
    }

    // The stock here is only what the draft claims. The default of 100 is above the seeded stock,
    // so a shortage is found from the database and not from the draft. An empty product makes a
    // free-text line.
    SaleLine line(const QString& product, const QString& name, double qty, double price,
        double stock = 100) const
    {
        SaleLine l;
        l.productId = product;
        l.name = name;
        l.quantity = qty;
        l.priceText = QString::number(price);
        l.productType = product.isEmpty() ? QString() : QStringLiteral("stock");
        l.stock = stock;
        return l;
    }

    // Comes to 2 x 1000 + 500 + 1 x 1000 = 3500. Sugar appears twice on purpose of summing: 3 of
    // its 5 are sold.
    SaleDraft paidDraft() const
    {
        SaleDraft d;
        d.lines = { line(sugar, "Sugar", 2, 1000), line(soap, "Soap", 1, 500),
            line(sugar, "Sugar", 1, 1000) };
        d.payAccount = SaleAccount { "pm_cash", "Cash" };
        return d;
    }

    // Keeps the cash account of the paid draft; an unpaid sale without one has to reset it. The
    // balance text matches the seeded 500.
    SaleDraft creditDraft(SalePayStatus status, const QString& paid = {}) const
    {
        SaleDraft d = paidDraft();
        d.payStatus = status;
        d.amountPaidText = paid;
        d.customer = SaleCustomer { .id = "c-1", .name = "Asha", .phone = "0712000000",
            .balance = "500" };
        d.dueDate = QDate(2025, 4, 1);
        return d;
    }

    // The callback holds this, so a context must not outlive the fixture.
    SaleRecordContext context()
    {
        SaleRecordContext c;
        c.database = &db();
        c.policy = policy.get();
        c.businessId = kShop;
        c.uid = "uid-1";
        c.permissions = PermissionService::owner();
        c.syncNow = [this] { ++syncRequests; };
        // A fixed sale date, which shows in the invoice number and the payment date. It stays put
        // when a test advances the separate clock below.
        c.now = [] { return QDateTime(QDate(2025, 3, 7), QTime(9, 30)); };
        c.clock = time.clock();
        return c;
    }

    double scalar(const QString& sql)
    {
        return run([sql](Connection& c) { return c.scalar(sql).toReal(); });
    }
    double stockOf(const QString& id)
    {
        return run([id](Connection& c) {
            return c.scalar("SELECT quantity FROM inventory_items WHERE id = ?", { id }).toReal();
        });
    }

    // The rows a sale writes, to tell "nothing" from "once".
    struct Footprint {
        qint64 invoices, items, queue, debts, cash;
        double sugar, soap, account, customer;
        friend bool operator==(const Footprint&, const Footprint&) = default;
    };
    Footprint footprint()
    {
        // Values are matched to members by position, so this order has to follow the declaration
        // above.
        return { count("invoices"), count("invoice_items"), count("sync_queue"), count("debts"),
            count("cash_transactions"), stockOf(sugar), stockOf(soap),
            scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'"),
            scalar("SELECT balance FROM customers WHERE id = 'c-1'") };
    }

    QString sugar;
    QString soap;
};

} // namespace kivora::testing
