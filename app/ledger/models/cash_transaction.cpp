/*
 * Turns a cash transaction into a document map and back, and works out which account balances it
 * moves. Reading fills a plain set of fields and wraps it in an object that offers no setters, so
 * a change goes through a copy that builds a new object. The balance effects are computed from the
 * type and the two account ids on each call and are not stored.
 */
#include "ledger/models/cash_transaction.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

CashTransaction::CashTransaction(Fields fields)
    : f_(std::move(fields))
{
}

CashTransaction CashTransaction::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    using V = CloudValue;
    Fields f;
    f.id = documentId;
    f.type = V::textOf(data, { "type" }, CashTransactionType::deposit);
    // A missing amount reads as 0; only one that is present but not a number is refused.
    f.amount = V::strictNumber(data, "amount").value_or(0.0);
    f.fromAccountId = V::textOf(data, { "fromAccountId" });
    f.toAccountId = V::textOf(data, { "toAccountId" });
    f.description = V::textOf(data, { "description" });
    f.date = V::textOf(data, { "date" });
    f.reference = V::textOf(data, { "reference" });
    f.activityCategory = V::textOf(data, { "activityCategory" }, QStringLiteral("operating"));
    f.createdBy = V::textOf(data, { "createdBy" });
    return CashTransaction(std::move(f));
}

OrderedMap CashTransaction::toFirestore() const
{
    // The id is left out because it is the document's own name, which fromFirestore takes as a
    // separate argument.
    return OrderedMap {
        { u"type"_s, f_.type },
        { u"amount"_s, Money::finiteOr(f_.amount) },
        { u"fromAccountId"_s, f_.fromAccountId },
        { u"toAccountId"_s, f_.toAccountId },
        { u"description"_s, f_.description },
        { u"date"_s, f_.date },
        { u"reference"_s, f_.reference },
        { u"activityCategory"_s, f_.activityCategory },
        { u"createdBy"_s, f_.createdBy },
    };
}

CashTransaction CashTransaction::copyWith(const Changes& c) const
{
    // An engaged optional replaces the field even when it holds an empty string or 0; only a
    // disengaged one keeps the old value.
    Fields f = f_;
    if (c.id)
        f.id = *c.id;
    if (c.type)
        f.type = *c.type;
    if (c.amount)
        f.amount = *c.amount;
    if (c.fromAccountId)
        f.fromAccountId = *c.fromAccountId;
    if (c.toAccountId)
        f.toAccountId = *c.toAccountId;
    if (c.description)
        f.description = *c.description;
    if (c.date)
        f.date = *c.date;
    if (c.reference)
        f.reference = *c.reference;
    if (c.activityCategory)
        f.activityCategory = *c.activityCategory;
    if (c.createdBy)
        f.createdBy = *c.createdBy;
    return CashTransaction(std::move(f));
}

QList<CashTransaction::BalanceEffect> CashTransaction::balanceEffects() const
{
    // A transfer of 500 from pm_cash to pm_bank gives pm_cash -500, then pm_bank +500. A deposit
    // looks only at toAccountId and a withdrawal only at fromAccountId, so an id in the other
    // field has no effect.
    const double amount = Money::finiteOr(f_.amount);
    QList<BalanceEffect> out;
    const bool debits = isWithdrawal() || isTransfer();
    const bool credits = isDeposit() || isTransfer();
    if (debits && !f_.fromAccountId.isEmpty())
        out.append({ f_.fromAccountId, -amount });
    if (credits && !f_.toAccountId.isEmpty())
        out.append({ f_.toAccountId, amount });
    return out;
}

} // namespace kivora
