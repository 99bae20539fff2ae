#pragma once

#include "core/session/app_permission.h"
#include "core/session/data_scope.h"

#include <QString>
#include <QVariantMap>

namespace kivora {

// A role defined by the business, in businesses/{businessId}/customRoles/{id}.
class CustomRole {
public:
    struct Fields {
        QString id {};
        QString name {};
        PermissionSet permissions {};
        DataScope dataScope = DataScope::all;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    CustomRole() = default;
    explicit CustomRole(Fields fields);

    // A "name" or "dataScope" that is not a text, or "permissions" that is not a list, throws
    // DocumentFormatError.
    static CustomRole fromFirestore(const QVariantMap& data, const QString& documentId);

    const QString& id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const PermissionSet& permissions() const { return f_.permissions; }
    DataScope dataScope() const { return f_.dataScope; }

    friend bool operator==(const CustomRole&, const CustomRole&) = default;

private:
    Fields f_;
};

} // namespace kivora
