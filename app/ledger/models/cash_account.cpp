/*
 * Converts a cash account to and from its cloud document and makes changed copies of it. Reading
 * tolerates missing or oddly typed values by falling back to defaults. The id travels outside the
 * document: it comes in as the document id and is not among the keys written.
 */
#include "ledger/models/cash_account.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

CashAccount::CashAccount(Fields fields)
    : f_(std::move(fields))
{
}

CashAccount CashAccount::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    using V = CloudValue;
    Fields f;
    f.id = documentId;
    const QVariant balance = data.value(QStringLiteral("balance"));
    // A balance saved as text is still parsed; a missing or unreadable one counts as 0.
    f.balance = V::isNumber(balance) ? V::number(balance) : Money::parseOr(V::text(balance), 0.0);
    f.name = V::textOf(data, { "name" });
    f.type = V::textOf(data, { "type" }, QStringLiteral("Cash"));
    f.currency = V::textOf(data, { "currency" }, QStringLiteral("TZS"));
    f.lastReconciled = V::textOf(data, { "lastReconciled" });
    const QVariant number = data.value(QStringLiteral("accountNumber"));
    // The account number stays unset when the document has none, unlike the other texts, which get
    // a default.
    if (V::isPresent(number))
        f.accountNumber = V::text(number);
    return CashAccount(std::move(f));
}

OrderedMap CashAccount::toFirestore() const
{
    OrderedMap map {
        { u"name"_s, f_.name },
        { u"type"_s, f_.type },
        { u"balance"_s, Money::finiteOr(f_.balance) },
        { u"currency"_s, f_.currency },
        { u"lastReconciled"_s, f_.lastReconciled },
    };
    // An empty account number is left out just like an unset one, so the key appears only with a
    // value.
    if (f_.accountNumber && !f_.accountNumber->isEmpty())
        map.insert(QStringLiteral("accountNumber"), *f_.accountNumber);
    return map;
}

// What counts is whether a change is set, not what it holds: a balance of 0 or an empty name still
// replaces the old value, and unset fields keep theirs.
CashAccount CashAccount::copyWith(const Changes& c) const
{
    Fields f = f_;
    if (c.id)
        f.id = *c.id;
    if (c.name)
        f.name = *c.name;
    if (c.type)
        f.type = *c.type;
    if (c.balance)
        f.balance = *c.balance;
    if (c.accountNumber)
        f.accountNumber = *c.accountNumber;
    if (c.currency)
        f.currency = *c.currency;
    if (c.lastReconciled)
        f.lastReconciled = *c.lastReconciled;
    return CashAccount(std::move(f));
}

} // namespace kivora
