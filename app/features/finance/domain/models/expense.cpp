/*
 * Builds expense values from cloud documents, writes them back as ordered maps and derives edited
 * copies. Each path fills a plain Fields struct and hands it to the constructor, which freezes it
 * behind a shared pointer to const, so that copies of an expense share one block. The amount
 * passes through as text and is handed out as a number by amountValue.
 */
#include "features/finance/domain/models/expense.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

Expense::Expense()
{
    // Default expenses all share this one block, so after the first they cost no allocation and
    // compare equal by pointer alone.
    static const std::shared_ptr<const Fields> empty = std::make_shared<const Fields>();
    f_ = empty;
}

Expense::Expense(Fields fields)
    : f_(std::make_shared<const Fields>(std::move(fields)))
{
}

Expense Expense::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    using V = CloudValue;
    Fields f;
    f.id = documentId;
    f.category = V::textOf(data, { "category" }, QStringLiteral("other"));
    // A stored NaN or infinity has no amount to keep.
    const QVariant amount = data.value(QStringLiteral("amount"));
    // Only a numeric NaN or infinity is replaced here. An amount stored as text is kept even when
    // it is no number: "abc" stays "abc", and amountValue reads it as 0.
    f.amount = V::isNumber(amount) && !std::isfinite(amount.toDouble())
        ? QStringLiteral("0")
        : V::textOf(data, { "amount" }, QStringLiteral("0"));
    f.date = V::textOf(data, { "date" });
    f.note = V::textOf(data, { "note" });
    f.recipient = V::textOf(data, { "recipient" });
    f.isRecurring = V::strictBool(data, "isRecurring", false);
    f.recurrenceType = V::textOf(data, { "recurrenceType" });
    f.nextDueDate = V::textOf(data, { "nextDueDate" });
    f.templateId = V::textOf(data, { "templateId" });
    f.receiptUrl = V::textOf(data, { "receiptUrl" });
    f.paymentMethod = V::textOf(data, { "paymentMethod" }, QStringLiteral("cash"));
    f.paymentAccountId = V::textOf(data, { "paymentAccountId" });
    f.status = V::textOf(data, { "status" }, QStringLiteral("approved"));
    f.approvedBy = V::textOf(data, { "approvedBy" });
    f.createdBy = V::textOf(data, { "createdBy" });
    return Expense(std::move(f));
}

OrderedMap Expense::toFirestore() const
{
    // These seven keys are written even when empty, and the inserts below append after them, so
    // moving a line changes the key order. The id is not among them, since fromFirestore takes it
    // from the document's own id.
    OrderedMap map {
        { u"category"_s, f_->category },
        { u"amount"_s, f_->amount },
        { u"date"_s, f_->date },
        { u"note"_s, f_->note },
        { u"recipient"_s, f_->recipient },
        { u"isRecurring"_s, f_->isRecurring },
        { u"paymentMethod"_s, f_->paymentMethod },
    };
    if (!f_->paymentAccountId.isEmpty())
        map.insert(QStringLiteral("paymentAccountId"), f_->paymentAccountId);
    map.insert(QStringLiteral("status"), f_->status);
    map.insert(QStringLiteral("createdBy"), f_->createdBy);
    // A one-off expense drops both keys even if its fields still hold text. A recurring one writes
    // recurrenceType even when empty, but nextDueDate only when it has a value.
    if (f_->isRecurring) {
        map.insert(QStringLiteral("recurrenceType"), f_->recurrenceType);
        if (!f_->nextDueDate.isEmpty())
            map.insert(QStringLiteral("nextDueDate"), f_->nextDueDate);
    }
    if (!f_->templateId.isEmpty())
        map.insert(QStringLiteral("templateId"), f_->templateId);
    if (!f_->receiptUrl.isEmpty())
        map.insert(QStringLiteral("receiptUrl"), f_->receiptUrl);
    if (!f_->approvedBy.isEmpty())
        map.insert(QStringLiteral("approvedBy"), f_->approvedBy);
    return map;
}

Expense Expense::copyWith(const Changes& c) const
{
    // Works on a copy, so this expense and others sharing its block stay unchanged. An unset
    // optional keeps the old value, while one holding an empty text clears the field.
    Fields f = *f_;
    if (c.id)
        f.id = *c.id;
    if (c.category)
        f.category = *c.category;
    if (c.amount)
        f.amount = *c.amount;
    if (c.date)
        f.date = *c.date;
    if (c.note)
        f.note = *c.note;
    if (c.recipient)
        f.recipient = *c.recipient;
    if (c.isRecurring)
        f.isRecurring = *c.isRecurring;
    if (c.recurrenceType)
        f.recurrenceType = *c.recurrenceType;
    if (c.nextDueDate)
        f.nextDueDate = *c.nextDueDate;
    if (c.templateId)
        f.templateId = *c.templateId;
    if (c.receiptUrl)
        f.receiptUrl = *c.receiptUrl;
    if (c.paymentMethod)
        f.paymentMethod = *c.paymentMethod;
    if (c.paymentAccountId)
        f.paymentAccountId = *c.paymentAccountId;
    if (c.status)
        f.status = *c.status;
    if (c.approvedBy)
        f.approvedBy = *c.approvedBy;
    if (c.createdBy)
        f.createdBy = *c.createdBy;
    return Expense(std::move(f));
}

double Expense::amountValue() const
{
    return Money::parseOr(f_->amount, 0.0);
}

} // namespace kivora
