/*
 * Implements the customer record as a handle on a shared, constant block of fields, so copying a
 * Customer is cheap and a change means building a new block. fromFirestore accepts missing or
 * oddly typed values and falls back to defaults, while toFirestore writes the profile without id,
 * balance, or creation and update times. The balance is kept as text and parsed when an amount is
 * needed; the credit methods are computed from it and the limit on each call.
 */
#include "features/customer/domain/models/customer.h"

#include "core/platform/cloud_timestamp.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

#include <algorithm>
#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString balanceText(const QVariant& value)
{
    if (!CloudValue::isPresent(value))
        return QStringLiteral("0");
    // A stored NaN or infinity would not parse back; it carries nothing owed.
    if (CloudValue::isNumber(value) && !std::isfinite(value.toDouble()))
        return QStringLiteral("0");
    return CloudValue::text(value);
}

QString lastTransactionText(const QVariant& value)
{
    // A time value becomes ISO text in local time, while a text is kept exactly as it stands, even
    // if it is no date. Anything else gives empty text.
    if (const auto dt = CloudTime::fromTimeValue(value))
        return CloudTime::isoText(dt->toLocalTime());
    if (CloudValue::isText(value))
        return value.toString();
    return {};
}

double creditLimitValue(const QVariant& value)
{
    // The limit may arrive as a number or as text; text that cannot be parsed, like any other
    // type, counts as 0, which means no credit limit.
    if (CloudValue::isNumber(value))
        return CloudValue::number(value);
    if (CloudValue::isText(value))
        return Money::parseOr(value.toString(), 0.0);
    return 0.0;
}

std::optional<QString> optionalText(const QVariant& value)
{
    if (!CloudValue::isPresent(value))
        return std::nullopt;
    return CloudValue::text(value);
}

} // namespace

Customer::Customer(Fields fields)
    : f_(std::make_shared<const Fields>(std::move(fields)))
{
}

const std::shared_ptr<const Customer::Fields>& Customer::empty()
{
    // The default fields are built once, on first use, and shared from then on; C++ makes this
    // initialisation safe across threads.
    static const std::shared_ptr<const Fields> none = std::make_shared<const Fields>();
    return none;
}

Customer Customer::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    using V = CloudValue;
    Fields f;
    // The id comes from the document's name, not from its data.
    f.id = documentId;
    f.name = V::textOf(data, { "name" });
    f.phone = V::textOf(data, { "phone" });
    f.email = V::textOf(data, { "email" });
    f.balance = balanceText(data.value(QStringLiteral("balance")));
    f.lastTransactionDate = lastTransactionText(data.value(QStringLiteral("lastTransactionDate")));
    // Absent entries are skipped and other types turned into text, so one odd tag does not cost
    // the rest, unlike in CustomerMapper::decodeTags.
    for (const QVariant& tag : V::toList(data.value(QStringLiteral("tags"))))
        if (V::isPresent(tag))
            f.tags.append(V::text(tag));
    const QVariant organisation = data.value(QStringLiteral("isOrganisation"));
    // Only a real boolean counts: 1 or "true" reads as false.
    f.isOrganisation = V::isBool(organisation) && organisation.toBool();
    f.tinNumber = V::textOf(data, { "tinNumber" });
    f.address = V::textOf(data, { "address" });
    f.creditLimit = creditLimitValue(data.value(QStringLiteral("creditLimit")));
    f.createdByUserId = optionalText(data.value(QStringLiteral("createdByUserId")));
    f.assignedToUserId = optionalText(data.value(QStringLiteral("assignedToUserId")));
    f.createdAt = CloudTime::fromTimeValue(data.value(QStringLiteral("createdAt")));
    f.updatedAt = CloudTime::fromTimeValue(data.value(QStringLiteral("updatedAt")));
    return Customer(std::move(f));
}

OrderedMap Customer::toFirestore() const
{
    OrderedMap map {
        { u"name"_s, f_->name },
        { u"phone"_s, f_->phone },
        { u"email"_s, f_->email },
        { u"lastTransactionDate"_s, f_->lastTransactionDate },
        { u"tags"_s, f_->tags },
        { u"isOrganisation"_s, f_->isOrganisation },
    };
    // From here on, fields without a value are left out of the map instead of being written empty;
    // fromFirestore reads a missing limit as 0 and a missing user id as none.
    if (!f_->tinNumber.isEmpty())
        map.insert(QStringLiteral("tinNumber"), f_->tinNumber);
    if (!f_->address.isEmpty())
        map.insert(QStringLiteral("address"), f_->address);
    if (Money::finiteOr(f_->creditLimit) > 0)
        map.insert(QStringLiteral("creditLimit"), f_->creditLimit);
    if (f_->createdByUserId)
        map.insert(QStringLiteral("createdByUserId"), *f_->createdByUserId);
    if (f_->assignedToUserId)
        map.insert(QStringLiteral("assignedToUserId"), *f_->assignedToUserId);
    return map;
}

Customer Customer::copyWith(const Changes& c) const
{
    // An unset change keeps the current value, whereas a set but empty text clears it. A user id
    // can be replaced but not returned to none, and balance and transaction date cannot be changed
    // this way; saveStep edits the Fields for that.
    Fields f = *f_;
    if (c.id)
        f.id = *c.id;
    if (c.name)
        f.name = *c.name;
    if (c.phone)
        f.phone = *c.phone;
    if (c.email)
        f.email = *c.email;
    if (c.tags)
        f.tags = *c.tags;
    if (c.isOrganisation)
        f.isOrganisation = *c.isOrganisation;
    if (c.tinNumber)
        f.tinNumber = *c.tinNumber;
    if (c.address)
        f.address = *c.address;
    if (c.creditLimit)
        f.creditLimit = *c.creditLimit;
    if (c.createdByUserId)
        f.createdByUserId = *c.createdByUserId;
    if (c.assignedToUserId)
        f.assignedToUserId = *c.assignedToUserId;
    return Customer(std::move(f));
}

double Customer::balanceAmount() const
{
    return Money::parseOr(f_->balance, 0.0);
}

bool Customer::isOverCreditLimit() const
{
    // Without a limit nobody is over it, and reaching it exactly is still allowed: with a limit of
    // 1000, a balance of 1000 gives false and 1000.01 gives true.
    return f_->creditLimit > 0 && balanceAmount() > f_->creditLimit;
}

double Customer::availableCredit() const
{
    // Written as a negation so that a NaN limit also ends here; std::clamp needs a lower bound
    // that is not above the upper one.
    if (!(f_->creditLimit > 0))
        return 0.0;
    // With a limit of 1000, a balance of 300 leaves 700, 1200 leaves 0, and a customer in credit
    // at -50 still gets 1000, not 1050.
    return std::clamp(f_->creditLimit - balanceAmount(), 0.0, f_->creditLimit);
}

double Customer::creditUtilization() const
{
    if (!(f_->creditLimit > 0))
        return 0.0;
    // The guard above prevents a division by zero. At a limit of 1000, a balance of 250 gives 0.25
    // and 1200 gives 1.0.
    return std::clamp(balanceAmount() / f_->creditLimit, 0.0, 1.0);
}

QString Customer::displaySubtitle() const
{
    // An organisation shows its TIN when it has one; otherwise the phone comes first, then the
    // email, which may be empty.
    if (f_->isOrganisation && !f_->tinNumber.isEmpty())
        return QStringLiteral("TIN: ") + f_->tinNumber;
    if (!f_->phone.isEmpty())
        return f_->phone;
    return f_->email;
}

std::optional<QDateTime> Customer::lastPurchaseAt() const
{
    return CloudTime::parseIsoText(f_->lastTransactionDate);
}

bool Customer::isVisibleTo(const QString& uid) const
{
    // Without this test an empty uid would match a customer whose stored user id is empty text. A
    // user id that is none equals no uid in the comparison below.
    if (uid.isEmpty())
        return false;
    return f_->createdByUserId == uid || f_->assignedToUserId == uid;
}

} // namespace kivora
