#pragma once

#include "core/session/app_permission.h"

#include <QVariantMap>

namespace kivora {

// Readers shared by the member and custom-role documents.
struct TeamDocumentValues {
    // Known permission names of a list; missing gives none; a value that is not a list throws
    // DocumentFormatError.
    static PermissionSet permissions(const QVariantMap& data, const char* key);
};

} // namespace kivora
