/*
 * Maps debts and their payments between records and local table rows, without running any query of
 * its own. A debt can be read in two ways: from a full row, or from a narrower query that selects
 * just the record columns, and both must yield the same fields. Writing combines the record with
 * the sync values the caller passes, whereas a payment is always written as a new local row. A
 * field added to the debt record has to be added to the writer, both readers and the column list
 * together.
 */
#include "ledger/debt_mapper.h"

#include "core/utils/money.h"

#include <QDateTime>
#include <QUuid>

namespace kivora {

DebtsTableCompanion DebtMapper::toCompanion(const Debt& debt, const QString& businessId,
    qint64 createdAtMs, qint64 localVersion, std::optional<qint64> serverUpdatedAtMs,
    const QString& syncStatus, std::optional<qint64> writeTimeMs)
{
    const Debt::Fields& f = debt.fields();
    DebtsTableCompanion c;
    // An id made here is not written back to the debt. DebtStep therefore sets the id first, so
    // that the row and the queued document share it.
    c.id = f.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : f.id;
    c.businessId = businessId;
    c.partyName = f.partyName;
    c.partyPhone = f.partyPhone;
    c.partyId = f.partyId;
    c.type = f.type;
    c.originalAmount = Money::finiteOr(f.originalAmount);
    c.paidAmount = Money::finiteOr(f.paidAmount);
    c.dueDate = f.dueDate;
    c.status = f.status;
    c.invoiceRef = f.invoiceRef;
    c.note = f.note;
    c.createdBy = f.createdBy;
    // Two creation times exist side by side: the record's own goes to debtCreatedAt, and the time
    // given for the row goes to createdAt further down. Both readers take the record's value from
    // debtCreatedAt, so swapping them would change the debt's date on a round trip.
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
    // The caller's time is preferred so that rows written in one transaction carry the same time;
    // the clock fills in when none is given.
    c.updatedAt = writeTimeMs.value_or(QDateTime::currentMSecsSinceEpoch());
    c.serverUpdatedAt = serverUpdatedAtMs;
    c.syncStatus = syncStatus;
    c.localVersion = localVersion;
    c.isDeleted = qint64(0);
    return c;
}

Debt DebtMapper::fromRow(const DebtsTableData& row)
{
    Debt::Fields f;
    f.id = row.id;
    f.partyName = row.partyName;
    f.partyPhone = row.partyPhone;
    f.partyId = row.partyId;
    f.type = row.type;
    f.originalAmount = row.originalAmount;
    f.paidAmount = row.paidAmount;
    f.dueDate = row.dueDate;
    f.status = row.status;
    f.invoiceRef = row.invoiceRef;
    f.note = row.note;
    f.createdBy = row.createdBy;
    f.createdAt = row.debtCreatedAt;
    // Any value other than 1 reads as not written off, and fieldsOf applies the same test.
    f.isWrittenOff = row.isWrittenOff == 1;
    f.writeOffReason = row.writeOffReason;
    f.writtenOffBy = row.writtenOffBy;
    f.writtenOffAt = row.writtenOffAt;
    f.interestRatePercent = row.interestRatePercent;
    f.interestPeriod = row.interestPeriod;
    f.interestType = row.interestType;
    f.loanDate = row.loanDate;
    return Debt(f);
}

const QString& DebtMapper::recordColumns()
{
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid. The list must name each of the 21 columns that fieldsOf reads.
    static const QString columns = QStringLiteral(
        "id, party_name, party_phone, party_id, type, original_amount, paid_amount, due_date, "
        "status, invoice_ref, note, created_by, debt_created_at, is_written_off, "
        "write_off_reason, written_off_by, written_off_at, interest_rate_percent, "
        "interest_period, interest_type, loan_date");
    return columns;
}

Debt::Fields DebtMapper::fieldsOf(const Row& row)
{
    using T = DebtsTableTable;
    const TableSchema& schema = DebtsTableSchema();
    const Statement& st = row.statement();
    // `at` is indexed by the schema's column number and gives the position to read in this
    // statement's result. Cells are thus found by column and not by their order in the SELECT.
    const std::vector<int>& at = st.columnsFor(schema, {});
    // The output is a generic reference, so one lambda fills fields of different types, with the
    // type of the field choosing how the cell is read.
    const auto read = [&](int column, auto& out) {
        detail::readCell(st, at[size_t(column)], schema, schema.column(column), out);
    };
    Debt::Fields f;
    read(T::col_id, f.id);
    read(T::col_partyName, f.partyName);
    read(T::col_partyPhone, f.partyPhone);
    read(T::col_partyId, f.partyId);
    read(T::col_type, f.type);
    read(T::col_originalAmount, f.originalAmount);
    read(T::col_paidAmount, f.paidAmount);
    read(T::col_dueDate, f.dueDate);
    read(T::col_status, f.status);
    read(T::col_invoiceRef, f.invoiceRef);
    read(T::col_note, f.note);
    read(T::col_createdBy, f.createdBy);
    read(T::col_debtCreatedAt, f.createdAt);
    // The column is an integer while the field is a bool, so the value goes through a local and is
    // compared with 1 as in fromRow.
    qint64 writtenOff = 0;
    read(T::col_isWrittenOff, writtenOff);
    f.isWrittenOff = writtenOff == 1;
    read(T::col_writeOffReason, f.writeOffReason);
    read(T::col_writtenOffBy, f.writtenOffBy);
    read(T::col_writtenOffAt, f.writtenOffAt);
    read(T::col_interestRatePercent, f.interestRatePercent);
    read(T::col_interestPeriod, f.interestPeriod);
    read(T::col_interestType, f.interestType);
    read(T::col_loanDate, f.loanDate);
    return f;
}

// The debt id is a separate argument because it is not among the fields copied from the payment,
// and fromRow does not return it either. The status is fixed, so using this for a payment that
// came from the cloud would mark it as waiting for upload.
DebtPaymentsTableCompanion DebtPaymentMapper::toCompanion(const DebtPayment& payment,
    const QString& businessId, qint64 createdAtMs, const QString& debtId,
    std::optional<qint64> writeTimeMs)
{
    const DebtPayment::Fields& f = payment.fields();
    DebtPaymentsTableCompanion c;
    c.id = f.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : f.id;
    c.debtId = debtId;
    c.businessId = businessId;
    c.amount = Money::finiteOr(f.amount);
    c.date = f.date;
    c.method = f.method;
    c.note = f.note;
    c.recordedBy = f.recordedBy;
    c.accountId = f.accountId;
    c.createdAt = createdAtMs;
    c.updatedAt = writeTimeMs.value_or(QDateTime::currentMSecsSinceEpoch());
    // There is no cloud time for a payment that has just been made here, so the column is set to
    // an empty value.
    c.serverUpdatedAt = std::optional<qint64>();
    c.syncStatus = QStringLiteral("pending_create");
    c.isDeleted = qint64(0);
    return c;
}

DebtPayment DebtPaymentMapper::fromRow(const DebtPaymentsTableData& row)
{
    DebtPayment::Fields f;
    f.id = row.id;
    f.amount = row.amount;
    f.date = row.date;
    f.method = row.method;
    f.note = row.note;
    f.recordedBy = row.recordedBy;
    f.accountId = row.accountId;
    return DebtPayment(f);
}

} // namespace kivora
