/*
 * Turns a language into its stored code and back, so that either language survives saving and
 * loading.
 */
#include "core/services/app_language.h"

namespace kivora {

QString appLanguageCode(AppLanguage language)
{
    return language == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
}

AppLanguage appLanguageFromCode(const QString& code)
{
    return code == QLatin1String("sw") ? AppLanguage::swahili : AppLanguage::english;
}

} // namespace kivora
