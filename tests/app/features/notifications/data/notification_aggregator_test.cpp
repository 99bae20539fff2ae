/*
 * Runs the aggregator against a test database and checks its two results: the notice rows left in
 * the notification log and the notifications handed to a callback. A pass goes through the
 * fixture's reconcile(), the rows come back through notices(), and the callback appends to the
 * shared list shown. The aggregator reads its time from the shared now, so a test moves the clock
 * by writing to *now between passes. restart() swaps in a new aggregator while the database, the
 * list and the clock stay as they are.
 */
#include "dao_fixture.h"

#include "core/database/daos/notification_log_dao.h"
#include "core/services/localization_service.h"
#include "features/notifications/data/notification_aggregator.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

struct Shown {
    int id;
    QString title;
    QString body;
    QString payload;
};

class NotificationAggregatorTest : public DaoTest {
public:
    void SetUp() override
    {
        DaoTest::SetUp();
        restart();
    }
    void TearDown() override
    {
        // The language belongs to the process, not to the fixture, so a test that switched to
        // Swahili would change the texts the next test sees.
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        DaoTest::TearDown();
    }

    // A fresh process: the memory of what was shown is empty.
    void restart()
    {
        // The lambdas hold copies of the shared pointers, not the fixture itself. Change the
        // pointed-to values to reach a running aggregator; giving now or shown a new pointer would
        // leave it with the old one.
        auto record = shown;
        auto clock = now;
        aggregator = std::make_shared<NotificationAggregator>(
            [record](int id, const QString& t, const QString& b, const QString& p) {
                record->push_back({ id, t, b, p });
            },
            [clock] { return *clock; });
    }

    void reconcile(const AlertCandidates& c)
    {
        await(aggregator->reconcile(db(), QString::fromLatin1(kShop), c));
    }

    std::vector<NotificationLogTableData> notices()
    {
        // The tests pick rows by index, so the order must be fixed: low_stock, overdue_debt,
        // overdue_invoice, sync_failure, then by entity id within a kind.
        const auto* t = &db().notificationLogTable();
        return run([t](Connection& c) { return c.select(*t, QStringLiteral("ORDER BY type, entity_id")); });
    }

    // The due date counts back from a fixed 10 March 2025, not from *now: 3 days gives 2025-03-07
    // even after a test has moved the clock. The party id is "c-" plus the debt id, which is the
    // key to use in the names map.
    static Debt overdue(const QString& id, double owed, int days, const QString& type = DebtType::receivable)
    {
        Debt::Fields f;
        f.id = id;
        f.partyId = QStringLiteral("c-") + id;
        f.type = type;
        f.originalAmount = owed;
        f.dueDate = QDate(2025, 3, 10).addDays(-days).toString(Qt::ISODate);
        return Debt(f);
    }

    // Fills in the debts and leaves the other kinds unset, so a pass does not touch their notices.
    // An empty list still counts as set: it says that no debt is overdue, and the debt notices are
    // removed.
    AlertCandidates debtsOnly(std::vector<Debt> debts, QHash<QString, QString> names = {})
    {
        AlertCandidates c;
        c.overdueDebts = std::move(debts);
        c.customerNames = std::move(names);
        return c;
    }

    std::shared_ptr<QDateTime> now
        = std::make_shared<QDateTime>(QDate(2025, 3, 10), QTime(9, 0));
    std::shared_ptr<std::vector<Shown>> shown = std::make_shared<std::vector<Shown>>();
    std::shared_ptr<NotificationAggregator> aggregator;
};

TEST_F(NotificationAggregatorTest, OverdueDebtTexts)
{
    Debt::Fields z = overdue("d1", 2345678, 3).fields();
    // The spaces around the reference must be gone in the notice body. The second debt has neither
    // a reference nor a name in the map, so its body starts with the days and its title falls back
    // to a general word for the party.
    z.invoiceRef = QStringLiteral(" INV-12 ");
    Debt::Fields p = overdue("d2", 950, 1, DebtType::payable).fields();
    reconcile(debtsOnly({ Debt(z), Debt(p) }, { { "c-d1", "Zawadi" } }));
    auto rows = notices();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Zawadi owes you TZS 2.3M"));
    EXPECT_EQ(rows[0].body, QStringLiteral("INV-12 — Overdue by 3 days"));
    EXPECT_EQ(rows[1].title, QStringLiteral("You owe A customer TZS 950"));
    EXPECT_EQ(rows[1].body, QStringLiteral("Overdue by 1 days"));
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ(shown->front().payload, QStringLiteral("overdue_debt:d1"));

    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    // The debts are the same, but the second pass rewrites the stored texts in the language now
    // set.
    reconcile(debtsOnly({ Debt(z), Debt(p) }, { { "c-d1", "Zawadi" } }));
    rows = notices();
    EXPECT_EQ(rows[0].body, QStringLiteral("INV-12 — Imechelewa kwa siku 3"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Unadaiwa na Mteja TZS 950"));
}

TEST_F(NotificationAggregatorTest, AmountsAndQuantities)
{
    struct Case {
        double amount;
        const char* text;
    };
    // The unit is chosen before rounding: 999999 is below a million, so it stays in thousands and
    // rounds to 1000K. Thousands drop a zero decimal, millions keep it (1.0M), and 1.25 million
    // rounds up to 1.3M.
    for (const Case& c : { Case { 12400, "TZS 12.4K" }, Case { 999999, "TZS 1000K" },
             Case { 1000000, "TZS 1.0M" }, Case { 999, "TZS 999" }, Case { 2500, "TZS 2.5K" },
             Case { 1250000, "TZS 1.3M" } })
        EXPECT_EQ(NotificationAggregator::fmtAmount(c.amount), QString::fromLatin1(c.text)) << c.amount;
    EXPECT_EQ(NotificationAggregator::fmtQty(1.26), QStringLiteral("1.3"));
    EXPECT_EQ(NotificationAggregator::fmtQty(7), QStringLiteral("7"));
}

TEST_F(NotificationAggregatorTest, StockInvoiceAndSyncNotices)
{
    const auto item = [](const char* id, double stock, const char* type) {
        InventoryItem::Fields f;
        f.id = QString::fromLatin1(id);
        f.name = QStringLiteral("Item ") + f.id;
        f.currentStock = stock;
        f.unit = QStringLiteral("pcs");
        f.productType = QString::fromLatin1(type);
        return InventoryItem(f);
    };
    const auto inv = [](const char* id, double total, double returned, double paid) {
        Invoice::Fields f;
        f.id = QString::fromLatin1(id);
        f.invoiceNumber = QStringLiteral("INV-") + f.id;
        f.customerName = QStringLiteral("Baraka");
        f.total = total;
        f.returnedAmount = returned;
        f.amountPaid = paid;
        return Invoice(f);
    };
    AlertCandidates c;
    // Two items have zero stock, but the service is titled as low stock, not as out of stock.
    c.lowStockItems = std::vector<InventoryItem> { item("a", 0, "stock"), item("b", 1.26, "stock"),
        item("s", 0, "service") };
    // The amount due is total less returns less payments: 50000 - 10000 - 15000 = 25000. The
    // second invoice comes to 100 - 80 - 50 = -30, which is shown as 0.
    c.overdueInvoices = std::vector<Invoice> { inv("1", 50000, 10000, 15000), inv("2", 100, 80, 50) };
    c.syncHasProblems = true;
    reconcile(c);
    const auto rows = notices();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Out of stock: Item a"));
    EXPECT_EQ(rows[0].body, QStringLiteral("Only 0 pcs left — restock soon"));
    EXPECT_EQ(rows[1].body, QStringLiteral("Only 1.3 pcs left — restock soon"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Low stock: Item s"));
    EXPECT_EQ(rows[3].body, QStringLiteral("Baraka — TZS 25K due"));
    EXPECT_EQ(rows[4].body, QStringLiteral("Baraka — TZS 0 due"));
    EXPECT_EQ(rows[5].type, QStringLiteral("sync_failure"));
    // A sync problem concerns no single record, so the row has no entity id and the payload is the
    // bare type, without the ":id" part the debts have.
    EXPECT_FALSE(rows[5].entityId.has_value());
    EXPECT_EQ(shown->back().payload, QStringLiteral("sync_failure"));

    // Still loading: the kind is left alone. No problem any more: the sync notice goes.
    AlertCandidates loading;
    reconcile(loading);
    // The three item notices and the two invoice notices remain.
    EXPECT_EQ(notices().size(), 5u);
}

// A notice lasts while its problem does; a notification is shown for a new notice at most
// once a day while the process runs.
TEST_F(NotificationAggregatorTest, OneNotificationPerDayAndPerStart)
{
    const Debt d = overdue("d1", 5000, 2);
    reconcile(debtsOnly({ d }));
    exec("UPDATE notification_log SET is_read = 1");
    *now = now->addSecs(3600);
    // Same debt id, one day later: the existing row gets the new text, keeps its read mark and
    // causes no second notification.
    reconcile(debtsOnly({ overdue("d1", 5000, 3) }));
    auto rows = notices();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].isRead, 1);
    EXPECT_EQ(rows[0].body, QStringLiteral("Overdue by 3 days"));
    EXPECT_EQ(shown->size(), 1u);

    reconcile(debtsOnly({})); // paid: the notice goes
    EXPECT_TRUE(notices().empty());
    *now = now->addSecs(3600);
    reconcile(debtsOnly({ d })); // overdue again within a day: a notice, no notification
    EXPECT_EQ(notices().size(), 1u);
    // The earlier row was deleted along with its read mark, so the returning debt starts as
    // unread.
    EXPECT_EQ(notices()[0].isRead, 0);
    EXPECT_EQ(shown->size(), 1u);

    reconcile(debtsOnly({}));
    *now = now->addSecs(24 * 3600);
    reconcile(debtsOnly({ d }));
    // By now 1 + 1 + 24 = 26 hours have passed since the first notification, so the day is over
    // and the new notice is shown.
    EXPECT_EQ(shown->size(), 2u);

    reconcile(debtsOnly({}));
    // The clock has not moved since the last notification. What lets the third one through is the
    // empty memory of the new aggregator.
    restart();
    reconcile(debtsOnly({ d }));
    EXPECT_EQ(shown->size(), 3u);
}

TEST_F(NotificationAggregatorTest, SwitchesTurnKindsOff)
{
    InventoryItem::Fields item;
    item.id = QStringLiteral("i1");
    item.name = QStringLiteral("Rice");
    Invoice::Fields inv;
    inv.id = QStringLiteral("v1");
    const std::vector<InventoryItem> low { InventoryItem(item) };
    const std::vector<Invoice> invoices { Invoice(inv) };
    // The second debt has nothing left to pay. It must give no notice, or overdue_debt would
    // appear twice in the lists below.
    const std::vector<Debt> debts { overdue("d1", 5000, 2), overdue("paid", 0, 2) };
    const auto pass = [&](NotificationPrefs prefs) {
        reconcile(AlertCandidates::from(prefs, low, debts, invoices, true, {}, *now));
        QStringList types;
        for (const auto& r : notices())
            types << r.type;
        return types;
    };
    EXPECT_EQ(pass({}), (QStringList { "low_stock", "overdue_debt", "overdue_invoice", "sync_failure" }));
    // A kind that is switched off loses the notice it got in the pass before; it is not left alone
    // like a kind that is still loading.
    EXPECT_EQ(pass({ .overdueInvoiceEnabled = false }),
        (QStringList { "low_stock", "overdue_debt", "sync_failure" }));
    // The master switch overrides the four others, which are still on here.
    EXPECT_EQ(pass({ .masterEnabled = false }), QStringList());
    EXPECT_EQ(pass({}), (QStringList { "low_stock", "overdue_debt", "overdue_invoice", "sync_failure" }));
}

} // namespace
