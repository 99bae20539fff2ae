/*
 * Gives report tests a container of the real providers over a test database, with the clock, the
 * business and the rights under the test's control. SetUp builds the container on top of
 * FinanceTest, tests insert rows through the add helpers, and TearDown drops the container before
 * the base cleans up. The business and the rights are state providers, so a test can change them
 * while a report is open and the change reaches the providers that watch them.
 */
#pragma once

#include "finance_fixture.h"

#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"

#include <QDateTime>

namespace kivora::testing {

// Starts empty; SetUp selects the shop once the container exists, because the value is set through
// a container.
inline const StateProvider<QString> reportsBusiness(
    QStringLiteral("reportsBusiness"), [](Ref) { return QString(); });
// Starts with the owner's rights, so a test needs to set this only when it wants fewer.
inline const StateProvider<PermissionService> reportsRights(
    QStringLiteral("reportsRights"), [](Ref) { return PermissionService::owner(); });

// A shop's sales and expenses on a fresh database, read through the real report providers. The
// device clock stands at 15 March 2026, local noon.
class ReportsProviderTest : public FinanceTest {
protected:
    void SetUp() override
    {
        // The base must run first, since the database and the clock used below come from it. The
        // clock counts microseconds, hence the factor of 1000 on the milliseconds.
        FinanceTest::SetUp();
        *time.micros = QDateTime(QDate(2026, 3, 15), QTime(12, 0)).toMSecsSinceEpoch() * 1000;
        AppDatabase* database = &db();
        const MicrosClock clock = time.clock();
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(clock),
            currentBusinessIdProvider.overrideWith(
                [](Ref ref, StreamSink<QString> sink) { sink.add(ref.watch(reportsBusiness)); }),
            permissionServiceProvider.overrideWith([](Ref ref) { return ref.watch(reportsRights); }),
            cloudAuthProvider.overrideWithValue(nullptr),
            userProfileStreamProvider.overrideWithValue(std::nullopt),
            tenantOwnerUidProvider.overrideWithValue(std::nullopt),
        });
        reportsBusiness.set(c(), QString::fromLatin1(kShop));
        settle();
    }
    void TearDown() override
    {
        // The providers were given a plain pointer to the base's database, so they have to go
        // before the base tears down.
        container_.reset();
        FinanceTest::TearDown();
    }

    ProviderContainer& c() { return *container_; }

    // The total includes the tax: 10000 with a tax of 1800 stores a subtotal of 8200. Only the
    // exact status "paid" fills amount_paid and books a deposit; "completed" and "unpaid" leave
    // the amount paid at 0 and the ledger untouched. The row belongs to kShop whichever business
    // is selected.
    void addSale(const QString& id, const QString& date, const QString& status, double total,
        double tax = 0, const QString& customer = QStringLiteral("Asha"))
    {
        exec(QStringLiteral("INSERT INTO invoices (id, business_id, customer_id, customer_name, "
                            "invoice_number, date, due_date, status, doc_type, subtotal, tax, total, "
                            "amount_paid, payment_method, returned_amount, created_at, updated_at, "
                            "is_deleted) VALUES (?, ?, 'c1', ?, ?, ?, ?, ?, 'invoice', ?, ?, ?, ?, "
                            "'cash', 0, 1, 1, 0)"),
            { id, QString::fromLatin1(kShop), customer, QStringLiteral("INV-") + id, date, date,
                status, total - tax, tax, total, status == QLatin1String("paid") ? total : 0.0 });
        // A paid sale's money in the cash ledger, as the sale step books it.
        if (status == QLatin1String("paid"))
            addCashMove(QStringLiteral("t-") + id, QStringLiteral("deposit"), total, {}, QStringLiteral("pm_cash"),
                date.left(10), QStringLiteral("Sale INV-") + id);
    }

    void addCashMove(const QString& id, const QString& type, double amount, const QString& from, const QString& to,
        const QString& day, const QString& description)
    {
        exec(QStringLiteral("INSERT INTO cash_transactions (id, business_id, type, amount, from_account_id, "
                            "to_account_id, description, date, created_at, updated_at) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1)"),
            { id, QString::fromLatin1(kShop), type, amount, from, to, description, day });
    }

    // Each status except "rejected" also books a withdrawal from the cash account. Ledger ids are
    // "t-" plus the id, as for sales, so a sale and an expense in the same test need different
    // ids.
    void addExpense(const QString& id, const QString& date, const QString& category, double amount,
        const QString& note = {}, const QString& recipient = QStringLiteral("Vendor"),
        const QString& status = QStringLiteral("approved"))
    {
        exec(QStringLiteral("INSERT INTO expenses (id, business_id, category, amount, date, note, "
                            "recipient, payment_method, status, created_at, updated_at, is_deleted) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, 'cash', ?, 1, 1, 0)"),
            { id, QString::fromLatin1(kShop), category, amount, date, note,
                recipient, status });
        if (status != QLatin1String("rejected"))
            addCashMove(QStringLiteral("t-") + id, QStringLiteral("withdrawal"), amount, QStringLiteral("pm_cash"), {},
                date.left(10), category + QStringLiteral(": ") + recipient);
    }

    std::unique_ptr<ProviderContainer> container_;
};

} // namespace kivora::testing
