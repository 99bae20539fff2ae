#pragma once

#include "core/services/app_language.h"
#include "core/utils/value_notifier.h"
#include "i18n/gen/translations.h"

#include <QCoroTask>
#include <QString>

namespace kivora {

class PreferencesStore;

// The language of the whole process. Every visible text is picked here from its English and
// Swahili pair; the choice is kept in the preferences store under "app_language" (and
// "language_selected" once the user has chosen). Runs on the UI thread only.
class LocalizationService {
public:
    LocalizationService() = delete;

    inline static const QString languageKey = QStringLiteral("app_language");
    inline static const QString languageSelectedKey = QStringLiteral("language_selected");

    // The current language; English until initializeWithPrefs has run. Observers are told only
    // when the language actually changes.
    static ValueNotifier<AppLanguage>& languageNotifier();
    // Whether the user has chosen a language at least once.
    static ValueNotifier<bool>& languageSelectedNotifier();

    static AppLanguage language() { return languageNotifier().value(); }
    static bool isSwahili() { return language() == AppLanguage::swahili; }
    static QString tr(const QString& english, const QString& swahili)
    {
        return isSwahili() ? swahili : english;
    }

    // The generated table of the current language.
    static const Translations& t();

    // Reads the stored choice and applies it, English included, so the generated table is set.
    static QCoro::Task<> initializeWithPrefs(PreferencesStore& prefs);
    // The first choice (onboarding): stores the language and "language_selected", then applies.
    static QCoro::Task<> setLanguage(AppLanguage language);
    // A later change (settings): stores the language, then applies; "language_selected" stays.
    // Both throw the store's error before anything changes in memory.
    static QCoro::Task<> changeLanguage(AppLanguage language);

    // Back to the state of a fresh process: English, nothing selected. For tests.
    static void resetForTesting();

private:
    static void apply(AppLanguage language);
};

// The text of the current language, from two UTF-8 literals.
inline QString tr2(const char* english, const char* swahili)
{
    return LocalizationService::tr(QString::fromUtf8(english), QString::fromUtf8(swahili));
}

} // namespace kivora
