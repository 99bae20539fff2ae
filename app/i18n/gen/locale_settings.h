#pragma once

#include "i18n/gen/app_locale.h"
#include "i18n/gen/translations.h"

namespace kivora {

// Process-wide holder of the current locale of the generated table and its texts. The tables
// are immutable and live for the whole process, so a reference taken from `t` stays valid
// across a switch (it keeps showing the language it was taken in).
class LocaleSettings {
public:
    static AppLocale currentLocale();
    static void setLocaleSync(AppLocale locale);
    static const Translations& t();

    // The table of a locale (English for `en`, Swahili for `sw`).
    static const Translations& buildSync(AppLocale locale);
};

} // namespace kivora
