#pragma once

#include <QList>
#include <QString>

namespace kivora {

// Locales of the generated translation table.
enum class AppLocale { en, sw };

struct AppLocaleUtils {
    static QString languageCode(AppLocale locale);
    static AppLocale baseLocale() { return AppLocale::en; }
    static QList<AppLocale> supportedLocales() { return { AppLocale::en, AppLocale::sw }; }
};

} // namespace kivora
