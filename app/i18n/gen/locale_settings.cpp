/*
 * Holds the one current locale, starting at the base locale, and picks the matching text table.
 * Nothing announces a switch, so texts already on display have to be fetched again through `t`.
 */
#include "i18n/gen/locale_settings.h"

#include "i18n/gen/translations_sw.h"

namespace kivora {

namespace {

AppLocale& current()
{
    static AppLocale locale = AppLocaleUtils::baseLocale();
    return locale;
}

} // namespace

AppLocale LocaleSettings::currentLocale()
{
    return current();
}

void LocaleSettings::setLocaleSync(AppLocale locale)
{
    current() = locale;
}

const Translations& LocaleSettings::t()
{
    return buildSync(current());
}

const Translations& LocaleSettings::buildSync(AppLocale locale)
{
    static const Translations english;
    static const TranslationsSw swahili;
    // The cast gives both branches one type, so the result is a reference to a table and not a
    // copy, which Translations forbids.
    return locale == AppLocale::sw ? static_cast<const Translations&>(swahili) : english;
}

} // namespace kivora
