/*
 * Writes a new debt row and its queue entry inside the transaction the caller has open, so that
 * both are kept or both are undone.
 */
#include "features/debt/data/debt_step.h"

#include "core/database/daos/debt_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"

namespace kivora {

QString DebtStep::addNew(
    OutboxWriteScope& scope, const DebtDao& dao, const QString& businessId, const Debt& debt)
{
    Connection& c = scope.connection();
    Debt::Fields f = debt.fields();
    if (f.id.isEmpty())
        f.id = newUuid();
    // A caller that wants its retries recognised must pass the same id again; an empty one gets a
    // fresh id and so a second debt. The stored debt is not compared with the new values.
    if (dao.getById(c, f.id))
        return f.id;
    // Built after the id is settled, so the queued document and the row carry the same one.
    const Debt saved(f);
    DebtsTableCompanion row;
    row.id = f.id;
    row.businessId = businessId;
    row.partyName = f.partyName;
    row.partyPhone = f.partyPhone;
    row.partyId = f.partyId;
    row.type = f.type;
    row.originalAmount = f.originalAmount;
    row.paidAmount = f.paidAmount;
    row.dueDate = f.dueDate;
    row.status = f.status;
    row.invoiceRef = f.invoiceRef;
    row.note = f.note;
    row.createdBy = f.createdBy;
    row.debtCreatedAt = f.createdAt;
    row.isWrittenOff = qint64(f.isWrittenOff ? 1 : 0);
    row.writeOffReason = f.writeOffReason;
    row.writtenOffBy = f.writtenOffBy;
    row.writtenOffAt = f.writtenOffAt;
    row.interestRatePercent = f.interestRatePercent;
    row.interestPeriod = f.interestPeriod;
    row.interestType = f.interestType;
    row.loanDate = f.loanDate;
    row.createdAt = scope.now();
    row.updatedAt = scope.now();
    // Set to null explicitly: the server has not confirmed this debt yet.
    row.serverUpdatedAt = std::optional<qint64>();
    row.syncStatus = outbox::rowStatus::pendingCreate;
    row.localVersion = qint64(1);
    row.isDeleted = qint64(0);
    dao.upsert(c, row);
    // The closing 1 repeats the row's localVersion, tying the entry to the version it sends.
    scope.enqueue(outbox::entity::debt, f.id, outbox::op::create,
        QString::fromUtf8(OrderedJson::write(saved.toFirestore())), 1);
    return f.id;
}

} // namespace kivora
