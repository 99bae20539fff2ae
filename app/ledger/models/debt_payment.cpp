/*
 * Converts a debt payment between its cloud document and the value the ledger works with. Both
 * directions use the same keys, while the id comes from the document's name and is not written
 * into the map.
 */
#include "ledger/models/debt_payment.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

DebtPayment::DebtPayment(Fields fields)
    : f_(std::move(fields))
{
}

DebtPayment DebtPayment::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    using V = CloudValue;
    Fields f;
    f.id = documentId;
    // An absent amount reads as 0, whereas one of the wrong type stops the whole read.
    f.amount = V::strictNumber(data, "amount").value_or(0.0);
    f.date = V::textOf(data, { "date" });
    f.method = V::textOf(data, { "method" }, QStringLiteral("cash"));
    f.note = V::textOf(data, { "note" });
    f.recordedBy = V::textOf(data, { "recordedBy" });
    f.accountId = V::textOf(data, { "accountId" });
    return DebtPayment(std::move(f));
}

OrderedMap DebtPayment::toFirestore() const
{
    OrderedMap map {
        { u"amount"_s, Money::finiteOr(f_.amount) },
        { u"date"_s, f_.date },
        { u"method"_s, f_.method },
    };
    // These three texts are left out when empty, so the key's absence stands for "none recorded".
    if (!f_.note.isEmpty())
        map.insert(QStringLiteral("note"), f_.note);
    if (!f_.recordedBy.isEmpty())
        map.insert(QStringLiteral("recordedBy"), f_.recordedBy);
    if (!f_.accountId.isEmpty())
        map.insert(QStringLiteral("accountId"), f_.accountId);
    return map;
}

} // namespace kivora
