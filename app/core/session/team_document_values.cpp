/*
 * Turns one field of a stored document into a permission set, testing presence before kind so that
 * an absent value never counts as a wrong one.
 */
#include "core/session/team_document_values.h"

#include "core/utils/cloud_value.h"
#include "core/utils/document_format_error.h"

namespace kivora {

PermissionSet TeamDocumentValues::permissions(const QVariantMap& data, const char* key)
{
    const QVariant value = data.value(QLatin1String(key));
    if (!CloudValue::isPresent(value))
        return {};
    if (!CloudValue::isList(value))
        throw DocumentFormatError(QLatin1String(key), QStringLiteral("a list"));
    return AppPermissionX::fromNames(CloudValue::toList(value));
}

} // namespace kivora
