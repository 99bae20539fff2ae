/*
 * Converts one account's daily reconciliation to and from a document map, and builds the id that
 * ties it to its account and day. The totals and balances are carried as given: nothing here
 * checks that opening plus deposits less withdrawals equals closing.
 */
#include "ledger/models/daily_reconciliation.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

DailyReconciliation::DailyReconciliation(Fields fields)
    : f_(std::move(fields))
{
}

DailyReconciliation DailyReconciliation::fromFirestore(
    const QVariantMap& data, const QString& documentId)
{
    using V = CloudValue;
    Fields f;
    // The id comes from the caller and is not rebuilt from accountId and date, so the two are not
    // compared here.
    f.id = documentId;
    f.accountId = V::textOf(data, { "accountId" });
    f.date = V::textOf(data, { "date" });
    // Each of the four amounts falls back to 0 when its key is missing.
    f.openingBalance = V::strictNumber(data, "openingBalance").value_or(0.0);
    f.closingBalance = V::strictNumber(data, "closingBalance").value_or(0.0);
    f.totalDeposits = V::strictNumber(data, "totalDeposits").value_or(0.0);
    f.totalWithdrawals = V::strictNumber(data, "totalWithdrawals").value_or(0.0);
    f.notes = V::textOf(data, { "notes" });
    f.reconciledBy = V::textOf(data, { "reconciledBy" });
    f.isReconciled = V::strictBool(data, "isReconciled", false);
    return DailyReconciliation(std::move(f));
}

OrderedMap DailyReconciliation::toFirestore() const
{
    // The id is not among the keys, so whoever saves the map must supply it as the document id.
    return OrderedMap {
        { u"accountId"_s, f_.accountId },
        { u"date"_s, f_.date },
        { u"openingBalance"_s, Money::finiteOr(f_.openingBalance) },
        { u"closingBalance"_s, Money::finiteOr(f_.closingBalance) },
        { u"totalDeposits"_s, Money::finiteOr(f_.totalDeposits) },
        { u"totalWithdrawals"_s, Money::finiteOr(f_.totalWithdrawals) },
        { u"notes"_s, f_.notes },
        { u"reconciledBy"_s, f_.reconciledBy },
        { u"isReconciled"_s, f_.isReconciled },
    };
}

QString DailyReconciliation::deterministicId(const QString& accountId, const QString& date)
{
    return accountId + u'_' + date;
}

} // namespace kivora
