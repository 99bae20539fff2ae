/*
 * Supplies the product name and version as fixed texts.
 */
#include "core/constants/app_info.h"

namespace kivora {

QString AppInfo::productName()
{
    return QStringLiteral("Kivora");
}

QString AppInfo::version()
{
    return QStringLiteral("1.3.2+10");
}

} // namespace kivora
