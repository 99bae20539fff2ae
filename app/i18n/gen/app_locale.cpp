/*
 * Gives the language code of a locale; anything but `sw` yields "en".
 */
#include "i18n/gen/app_locale.h"

namespace kivora {

QString AppLocaleUtils::languageCode(AppLocale locale)
{
    return locale == AppLocale::sw ? QStringLiteral("sw") : QStringLiteral("en");
}

} // namespace kivora
