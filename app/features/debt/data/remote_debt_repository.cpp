/*
 * Turns debts and their payments into set-and-merge or remove entries of a cloud WriteBatch. The
 * methods ending in Into only add to the caller's batch and commit nothing, so several changes can
 * go out together. The two that return a timestamp open a batch of their own, fill it through the
 * same Into methods and then commit it.
 */
#include "features/debt/data/remote_debt_repository.h"

#include "core/platform/cloud_field_value.h"

namespace kivora {

namespace {

// Keys the debt's document carries only when they have a value.
const QStringList& optionalDebtKeys()
{
    // A key that toFirestore() may leave out has to be listed here as well, or its old value would
    // survive the merge in saveInto.
    static const QStringList keys { QStringLiteral("partyPhone"), QStringLiteral("partyId"),
        QStringLiteral("invoiceRef"), QStringLiteral("note"), QStringLiteral("isWrittenOff"),
        QStringLiteral("writeOffReason"), QStringLiteral("writtenOffBy"),
        QStringLiteral("writtenOffAt"), QStringLiteral("interestRatePercent"),
        QStringLiteral("interestPeriod"), QStringLiteral("interestType"),
        QStringLiteral("loanDate") };
    return keys;
}

} // namespace

RemoteDebtRepository::RemoteDebtRepository(CloudDocuments cloud, QString businessId)
    : BusinessCollection(std::move(cloud), std::move(businessId), QStringLiteral("debts"))
{
}

void RemoteDebtRepository::saveInto(WriteBatch& batch, const Debt& debt) const
{
    QVariantMap data = debt.toFirestore().toVariantMap();
    for (const QString& key : optionalDebtKeys()) {
        if (!data.contains(key)) {
            data.insert(key, CloudFieldValue::deleteField());
        }
    }
    batch.set(document(debt.id()), stamped(data), true);
}

QCoro::Task<qint64> RemoteDebtRepository::saveAndGetTimestamp(Debt debt) const
{
    WriteBatch batch = cloud_.batch();
    saveInto(batch, debt);
    co_return co_await remote::commitAndGetTime(batch, document(debt.id()));
}

DocumentReference RemoteDebtRepository::paymentDocument(
    const QString& debtId, const QString& paymentId) const
{
    // For debt "d1" and payment "p1" the path below the business is debts/d1/payments/p1. Saving,
    // reading the time and deleting all build it here, so they address the same document.
    return businessDocument({ collection_, debtId, QStringLiteral("payments"), paymentId });
}

void RemoteDebtRepository::savePaymentInto(
    WriteBatch& batch, const QString& debtId, const DebtPayment& payment) const
{
    batch.set(paymentDocument(debtId, payment.id()),
        stamped(payment.toFirestore().toVariantMap(), { QStringLiteral("createdAt") }), true);
}

QCoro::Task<qint64> RemoteDebtRepository::savePaymentAndGetTimestamp(
    QString debtId, DebtPayment payment) const
{
    WriteBatch batch = cloud_.batch();
    savePaymentInto(batch, debtId, payment);
    co_return co_await remote::commitAndGetTime(
        batch, paymentDocument(debtId, payment.id()), true);
}

void RemoteDebtRepository::deletePaymentInto(
    WriteBatch& batch, const QString& debtId, const QString& paymentId) const
{
    // The debt's own document is not touched; a caller that must change both adds saveInto to the
    // same batch.
    batch.remove(paymentDocument(debtId, paymentId));
}

QCoro::Task<std::vector<RemoteDocument>> RemoteDebtRepository::fetchUpdatedSince(
    qint64 sinceMs) const
{
    // The base class must be named, since a plain call would find this method again and recurse.
    co_return co_await BusinessCollection::fetchUpdatedSince(sinceMs);
}

} // namespace kivora
