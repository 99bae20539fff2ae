/*
 * Copies a debt's own fields and the caller's storage facts (business, times, version, sync
 * status) into one row for the local debts table, without touching the database.
 */
#include "features/debt/data/debt_mapper.h"

#include "core/utils/money.h"

#include <QDateTime>

namespace kivora {

DebtsTableCompanion DebtMapper::toCompanion(const Debt& debt, const QString& businessId,
    qint64 createdAtMs, qint64 localVersion, std::optional<qint64> serverUpdatedAtMs,
    const QString& syncStatus, std::optional<qint64> writeTimeMs)
{
    const Debt::Fields& f = debt.fields();
    DebtsTableCompanion c;
    c.id = f.id;
    c.businessId = businessId;
    c.partyName = f.partyName;
    c.partyPhone = f.partyPhone;
    c.partyId = f.partyId;
    c.type = f.type;
    // The two amounts and the interest rate go through finiteOr on their way into the row; the
    // text and date fields are copied as they stand.
    c.originalAmount = Money::finiteOr(f.originalAmount);
    c.paidAmount = Money::finiteOr(f.paidAmount);
    c.dueDate = f.dueDate;
    c.status = f.status;
    c.invoiceRef = f.invoiceRef;
    c.note = f.note;
    c.createdBy = f.createdBy;
    c.debtCreatedAt = f.createdAt;
    c.isWrittenOff = qint64(f.isWrittenOff ? 1 : 0);
    c.writeOffReason = f.writeOffReason;
    c.writtenOffBy = f.writtenOffBy;
    c.writtenOffAt = f.writtenOffAt;
    c.interestRatePercent = Money::finiteOr(f.interestRatePercent);
    c.interestPeriod = f.interestPeriod;
    c.interestType = f.interestType;
    c.loanDate = f.loanDate;
    c.createdAt = createdAtMs;
    // Without a write time the device clock stamps the row. The sync passes its own, so rows of
    // one pull share a value.
    c.updatedAt = writeTimeMs.value_or(QDateTime::currentMSecsSinceEpoch());
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.localVersion = localVersion;
    // No argument can mark the row deleted: what is built here is a live debt.
    c.isDeleted = qint64(0);
    return c;
}

} // namespace kivora
