/*
 * Converts data scopes to their stored text and back.
 */
#include "core/session/data_scope.h"

#include "core/utils/cloud_value.h"
#include "core/utils/document_format_error.h"

namespace kivora {

QString DataScopes::name(DataScope scope)
{
    return scope == DataScope::own ? QStringLiteral("own") : QStringLiteral("all");
}

DataScope DataScopes::fromString(const QString& text)
{
    // The comparison is case-sensitive, so "All" reads as own.
    if (text.isEmpty() || text == QLatin1String("all"))
        return DataScope::all;
    return DataScope::own;
}

DataScope DataScopes::fromStored(const QVariant& value, const QString& key)
{
    // Presence is tested before the type, so that an absent value takes the default and does not
    // reach the throw.
    if (!CloudValue::isPresent(value))
        return DataScope::all;
    if (!CloudValue::isText(value))
        throw DocumentFormatError(key, QStringLiteral("a text"));
    return fromString(value.toString());
}

} // namespace kivora
