/*
 * Fills a database with random sales for one business and prints a line for each one recorded. The
 * product query decides whether seeding is needed: an empty result runs seed(), and the same query
 * then runs again to pick up the new rows. randomSale() turns that product list and a single
 * generator into drafts, which are recorded strictly one after another. A refused sale or an
 * exception ends the run with exit code 1, and the sales already printed stay printed.
 */
#include "sale_load.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/customer_dao.h"
#include "core/database/daos/inventory_dao.h"
#include "core/sync/offline_first_writer.h"
#include "core/sync/offline_policy_notifier.h"
#include "features/inventory/data/sync_inventory_repository.h"
#include "features/sales/data/sale_recorder.h"

#include <QRandomGenerator>

namespace kivora::tools {

using namespace Qt::Literals::StringLiterals;

namespace {

struct Product {
    QString id;
    QString name;
    double price;
};

// The position in this list sets both SKU and price, and products are read back ordered by SKU as
// text. With eight entries the two orders agree; a tenth would sort as SKU-10, ahead of SKU-2.
const char* const kItems[] = { "Sugar 1kg", "Rice 5kg", "Soap bar", "Cooking oil 1L",
    "Maize flour 2kg", "Salt", "Tea leaves", "Matches" };
// Seeding stores the entry at index n - 1 under the id "cust-n", and randomSale() rebuilds that id
// from the index, so the order must match what an existing database was seeded with.
const char* const kCustomers[] = { "Asha Juma", "Baraka Said", "Neema Mushi", "Omari Ally" };
// A sale takes at most 5 lines of 3 units, 15 in all, so one item lasts for more than 66 million
// sales.
constexpr double kOpeningStock = 1'000'000'000;

QCoro::Task<void> seed(AppDatabase& db, const OfflinePolicyNotifier& policy)
{
    const QString business = QString::fromLatin1(kLoadBusiness);
    const SyncInventoryRepository stock(business, db, [] {}, policy);
    AppDatabase* d = &db;
    OfflineFirstWriter writer(db, policy);
    co_await writer.write([stock, business, d](OutboxWriteScope& scope) {
        Connection& c = scope.connection();
        int n = 0;
        for (const char* name : kItems) {
            InventoryItem::Fields f;
            f.name = QString::fromUtf8(name);
            f.sku = u"SKU-%1"_s.arg(++n);
            f.currentStock = kOpeningStock;
            // Price and cost grow with the position: the third item sells at 1500 and costs 1200.
            f.unitPrice = 500.0 * n;
            f.costPrice = 400.0 * n;
            stock.saveStep(scope, InventorySave { .item = InventoryItem(f) });
        }
        n = 0;
        for (const char* name : kCustomers) {
            CustomersTableCompanion row;
            row.id = u"cust-%1"_s.arg(++n);
            row.businessId = business;
            row.name = QString::fromUtf8(name);
            row.phone = u"07120000%1"_s.arg(n, 2, 10, QLatin1Char('0'));
            row.balance = 0.0;
            row.createdAt = scope.now();
            row.updatedAt = scope.now();
            row.syncStatus = u"synced"_s;
            d->customerDao().upsert(c, row);
        }
        // randomSale() pays into these same two ids, so they must change together. The account
        // type is the id without its "pm_" prefix, for example "mpesa".
        for (const auto& [id, name] : { std::pair { "pm_cash", "Cash" }, { "pm_mpesa", "M-Pesa" } }) {
            CashAccountsTableCompanion row;
            row.id = QString::fromLatin1(id);
            row.businessId = business;
            row.name = QString::fromLatin1(name);
            row.type = QString::fromLatin1(id).mid(3);
            row.balance = 0.0;
            row.createdAt = scope.now();
            row.updatedAt = scope.now();
            row.syncStatus = u"synced"_s;
            d->cashFlowDao().upsertAccount(c, row);
        }
    });
}

// Needs at least four products, because picks use indexes 0 to 3. Draws come from the shared
// generator in a fixed order, so adding, removing or moving one changes every later sale for the
// same seed value.
SaleDraft randomSale(QRandomGenerator& rng, const QList<Product>& products)
{
    SaleDraft d;
    // The upper bound is exclusive: 1 to 5 lines here, and 1 to 3 units per line below.
    const int lines = int(rng.bounded(1, 6));
    for (int i = 0; i < lines; ++i) {
        // Picks from a few products, so some sales repeat one.
        const Product& p = products[int(rng.bounded(qsizetype(4)))];
        SaleLine l;
        l.productId = p.id;
        l.name = p.name;
        l.quantity = double(rng.bounded(1, 4));
        l.priceText = QString::number(p.price);
        l.productType = u"stock"_s;
        l.stock = kOpeningStock;
        d.lines.append(l);
    }
    const int kind = int(rng.bounded(3));
    d.payStatus = kind == 0 ? SalePayStatus::paid
        : kind == 1         ? SalePayStatus::partial
                            : SalePayStatus::unpaid;
    // Sales with money still owed must name a customer, while fully paid ones get one about half
    // the time. The short circuit means the extra draw happens for paid sales alone.
    if (d.payStatus != SalePayStatus::paid || rng.bounded(2) == 0) {
        const int c = int(rng.bounded(qsizetype(std::size(kCustomers)))) + 1;
        d.customer = SaleCustomer { .id = u"cust-%1"_s.arg(c),
            .name = QString::fromUtf8(kCustomers[c - 1]) };
    }
    if (d.payStatus == SalePayStatus::partial)
        d.amountPaidText = QString::number(100 * rng.bounded(1, 10));
    // An unpaid sale leaves the account unset, since no money moves.
    if (d.payStatus != SalePayStatus::unpaid)
        d.payAccount = rng.bounded(2) == 0 ? SaleAccount { u"pm_cash"_s, u"Cash"_s }
                                           : SaleAccount { u"pm_mpesa"_s, u"M-Pesa"_s };
    return d;
}

} // namespace

QCoro::Task<int> runSaleLoad(
    QString path, qint64 count, quint32 seedValue, QTextStream& out, QTextStream& err)
{
    try {
        AppDatabase db(path);
        OfflinePolicyNotifier policy(db);
        co_await policy.initialize();
        const QString business = QString::fromLatin1(kLoadBusiness);
        AppDatabase* d = &db;
        auto readProducts = [d, business](Connection& c) {
            QList<Product> products;
            for (const auto& row : c.select(d->inventoryTable(),
                     u"WHERE business_id = ? AND is_deleted = 0 ORDER BY sku"_s, { business }))
                products.append({ row.id, row.name, row.unitPrice });
            return products;
        };
        QList<Product> products = co_await db.run(readProducts);
        if (products.isEmpty()) {
            co_await seed(db, policy);
            products = co_await db.run(readProducts);
        }
        // Running again with the same seed value and products repeats the same drafts, which are
        // added as further sales.
        QRandomGenerator rng(seedValue);
        SaleRecordContext context;
        context.database = &db;
        context.policy = &policy;
        context.businessId = business;
        context.uid = u"load-user"_s;
        context.permissions = PermissionService::owner();
        for (qint64 i = 0; i < count; ++i) {
            SaleRecorder recorder;
            const SaleOutcome outcome = co_await recorder.record(randomSale(rng, products), context);
            if (!outcome.saved()) {
                err << "sale not recorded: " << outcome.message << Qt::endl;
                co_return 1;
            }
            // Qt::endl flushes, so the line has left the stream's buffer before the next sale
            // begins, even if the process is then killed.
            out << "sale " << outcome.invoiceId << ' ' << outcome.invoiceNumber << Qt::endl;
        }
        co_return 0;
    } catch (const std::exception& e) {
        err << "load failed: " << QString::fromUtf8(e.what()) << Qt::endl;
        co_return 1;
    }
}

} // namespace kivora::tools
