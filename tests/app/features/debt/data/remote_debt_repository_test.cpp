/*
 * Checks through a device's sync engine that switching off a debt's interest also clears it from
 * the cloud document. The debt is added locally, pushed when the engine starts, saved again with a
 * zero rate and synced.
 */
#include "sync_engine_fixture.h"

#include "core/database/daos/debt_dao.h"
#include "ledger/debt_step.h"

#include <gtest/gtest.h>

namespace kivora::testing {
namespace {

// A merge keeps the keys a save leaves out: switched-off interest must not come back from the
// cloud copy.
TEST_F(SyncEngineTest, InterestSwitchedOffLeavesTheCloudDocument)
{
    Device& d = device();
    Debt::Fields f;
    f.id = QStringLiteral("d1");
    f.partyName = QStringLiteral("Juma");
    f.originalAmount = 100000;
    f.dueDate = QStringLiteral("2026-12-31");
    f.interestRatePercent = 10;
    f.interestPeriod = QStringLiteral("weekly");
    f.interestType = QStringLiteral("compound");
    f.loanDate = QStringLiteral("2026-01-01");
    const QString business = this->business();
    d.write([&](OutboxWriteScope& s) { DebtStep::addNew(s, d.db().debtDao(), business, Debt(f)); });
    d.startEngine(business);
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("debts/d1")).value("interestRatePercent").toDouble(), 10);

    // Period, type and loan date stay set, so the zero rate alone has to drop all four interest
    // keys.
    f.interestRatePercent = 0;
    d.write([&](OutboxWriteScope& s) { DebtStep::save(s, d.db().debtDao(), business, Debt(f)); });
    d.sync();
    const QVariantMap doc = cloudDoc(QStringLiteral("debts/d1"));
    for (const char* key : { "interestRatePercent", "interestPeriod", "interestType", "loanDate",
             "isWrittenOff", "writeOffReason", "writtenOffBy", "writtenOffAt" })
        EXPECT_FALSE(doc.contains(QString::fromLatin1(key))) << key;
    // An empty document would pass the checks above; the name shows that the debt is still there.
    EXPECT_EQ(doc.value("partyName").toString(), QStringLiteral("Juma"));
}

} // namespace
} // namespace kivora::testing
