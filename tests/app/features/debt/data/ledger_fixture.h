/*
 * Gives ledger tests a debt repository and an audit logger over the database, policy and clock of
 * CustomersTest, plus helpers that build, write and read back debts. Operations under test receive
 * these through context(), and what they record lands in the shared lists auditEntries and
 * paymentDocuments, where a test can read it. SetUp has to run before context() or storedDebt(),
 * because debts and audit are null until then.
 */
#pragma once

#include "customers_fixture.h"

#include "features/debt/data/debt_operations.h"
#include "features/debt/data/sync_debt_repository.h"

#include <QVariantMap>

#include <map>
#include <utility>

namespace kivora::testing {

// Customers, debts and two payment accounts of one business, with the context the
// operations are given: every right, signed in as uid-1, audit entries and payment documents
// recorded.
class LedgerTest : public CustomersTest {
public:
    void SetUp() override
    {
        CustomersTest::SetUp();
        debts = std::make_shared<SyncDebtRepository>(kShop, db(), *policy, time.clock());
        // Dropping the "pm_" prefix gives the names "cash" and "bank". Both accounts start at
        // zero, so a later balance is the net money moved through them.
        for (const char* id : { "pm_cash", "pm_bank" })
            exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, "
                 "updated_at) VALUES (?, ?, ?, 'Cash', 0, 0, 0)",
                { QString::fromLatin1(id), QString::fromLatin1(kShop),
                    QString::fromLatin1(id).mid(3) });
        // The lambda holds its own pointer to the list, so the list lives as long as the logger
        // does.
        auto sink = auditEntries;
        audit = std::make_shared<CustomerAuditLogger>(
            [sink](const CustomerAuditEntry& e) { sink->push_back(e); },
            QStringLiteral("owner-1"), QString::fromLatin1(kShop), QStringLiteral("uid-1"));
    }

    LedgerContext context()
    {
        LedgerContext c;
        c.customers = customers;
        c.debts = debts;
        // The set of denied rights is shared, not copied, so a right denied after this call also
        // counts for contexts already handed out.
        auto denied = deniedRights;
        c.can = [denied](AppPermission p) { return !denied->contains(p); };
        c.uid = QStringLiteral("uid-1");
        c.audit = audit;
        auto docs = paymentDocuments;
        c.addPaymentDocument = [docs](const QString& id, const QVariantMap& doc) {
            docs->emplace_back(id, doc);
        };
        return c;
    }

    // The result carries no id; creditSale() fills one in before storing. A loan date is set only
    // when there is an interest rate.
    static Debt receivable(const QString& customerId, double original, const QString& due,
        double paid = 0, double rate = 0)
    {
        Debt::Fields f;
        f.partyId = customerId;
        f.partyName = customerId.mid(2);
        f.originalAmount = original;
        f.paidAmount = paid;
        f.dueDate = due;
        f.interestRatePercent = rate;
        f.loanDate = rate > 0 ? QStringLiteral("2025-03-10") : QString();
        f.createdAt = QStringLiteral("2025-03-10T09:00:00.000");
        return Debt(f);
    }

    // What a sale on credit writes: the customer's balance rises by what is still owed and
    // the receivable is stored, in one transaction.
    QString creditSale(const QString& customerId, double total, double paid, const QString& due)
    {
        const QString id = newUuid();
        Debt::Fields f = receivable(customerId, total, due, paid).fields();
        f.id = id;
        f.invoiceRef = QStringLiteral("INV-") + id.left(4);
        const Debt debt(f);
        // The step captures its own copies of the repository and the debt. A total of 1000 with
        // 250 paid raises the balance by 750, while the debt stores both figures.
        const SyncCustomerRepository repo = *customers;
        const DebtDao* dao = &db().debtDao();
        OfflineFirstWriter writer(db(), *policy, time.clock());
        await(writer.write([repo, dao, debt, customerId, total, paid](OutboxWriteScope& scope) {
            repo.adjustBalanceStep(scope, customerId, total - paid);
            DebtStep::addNew(scope, *dao, QString::fromLatin1(kShop), debt);
        }));
        return id;
    }

    // A missing id marks the test as failed but does not stop it: the caller gets a default Debt.
    Debt storedDebt(const QString& id)
    {
        const auto d = await(debts->getById(id));
        if (!d)
            ADD_FAILURE() << "no debt " << id.toStdString();
        return d.value_or(Debt());
    }

    // Reads the column directly, so the figure does not depend on any repository.
    double account(const QString& id)
    {
        return run([id](Connection& c) {
            return c.scalar(QStringLiteral("SELECT balance FROM cash_accounts WHERE id = ?"), { id })
                .toReal();
        });
    }

    std::shared_ptr<SyncDebtRepository> debts;
    std::shared_ptr<CustomerAuditLogger> audit;
    std::shared_ptr<std::vector<CustomerAuditEntry>> auditEntries
        = std::make_shared<std::vector<CustomerAuditEntry>>();
    std::shared_ptr<std::vector<std::pair<QString, QVariantMap>>> paymentDocuments
        = std::make_shared<std::vector<std::pair<QString, QVariantMap>>>();
};

} // namespace kivora::testing
