/*
 * Reduces the differing value types that sale documents hold to plain numbers and ISO-8601 texts,
 * falling back to 0 or an empty text instead of throwing.
 */
#include "ledger/models/invoice_document_values.h"

#include "core/platform/cloud_timestamp.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

#include <QDateTime>

namespace kivora {

double InvoiceDocumentValues::readNum(const QVariant& value)
{
    if (CloudValue::isNumber(value))
        return CloudValue::number(value);
    if (CloudValue::isText(value))
        return Money::parseOr(value.toString(), 0.0);
    return 0.0;
}

QString InvoiceDocumentValues::readDate(const QVariant& value)
{
    if (const auto ts = CloudTimestamp::fromVariant(value))
        return CloudTime::isoLocalText(*ts);
    // The exact type is tested because a QVariant holding a text can also convert to a date-time,
    // and texts must be kept as written.
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? CloudTime::isoText(dt) : QString();
    }
    if (CloudValue::isText(value))
        return value.toString();
    return {};
}

QVariant InvoiceDocumentValues::firstPresent(
    const QVariantMap& map, std::initializer_list<const char*> keys)
{
    return CloudValue::first(map, keys);
}

} // namespace kivora
