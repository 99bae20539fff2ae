/*
 * Builds a role from a stored document, taking its id from the `documentId` argument and not from
 * the data.
 */
#include "core/session/custom_role.h"

#include "core/utils/cloud_value.h"
#include "core/session/team_document_values.h"

namespace kivora {

CustomRole::CustomRole(Fields fields)
    : f_(std::move(fields))
{
}

CustomRole CustomRole::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    Fields f;
    f.id = documentId;
    // Trimming follows the type check, so a name of spaces only becomes empty.
    f.name = CloudValue::strictText(data, "name").trimmed();
    f.permissions = TeamDocumentValues::permissions(data, "permissions");
    f.dataScope = DataScopes::fromStored(
        data.value(QStringLiteral("dataScope")), QStringLiteral("dataScope"));
    return CustomRole(std::move(f));
}

} // namespace kivora
