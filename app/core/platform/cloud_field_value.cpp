/*
 * Wraps each server-side operation in a QVariant, with an amount only for increments.
 */
#include "core/platform/cloud_field_value.h"

namespace kivora {

QVariant CloudFieldValue::serverTimestamp()
{
    return QVariant::fromValue(CloudFieldValue(Kind::ServerTimestamp, {}));
}

// An int argument is ambiguous between the two overloads: pass a qint64 or a double.
QVariant CloudFieldValue::increment(qint64 amount)
{
    return QVariant::fromValue(CloudFieldValue(Kind::Increment, QVariant::fromValue(amount)));
}

QVariant CloudFieldValue::increment(double amount)
{
    return QVariant::fromValue(CloudFieldValue(Kind::Increment, QVariant(amount)));
}

QVariant CloudFieldValue::deleteField()
{
    return QVariant::fromValue(CloudFieldValue(Kind::Delete, {}));
}

} // namespace kivora
