/*
 * Keeps the process-wide language in two notifiers built on first use and mirrors it into the
 * generated text table. Start-up reads the stored choice; later changes go to the store first and
 * then through apply, where the table and the language notifier move together.
 */
#include "core/services/localization_service.h"

#include "core/data/preferences_store.h"
#include "i18n/gen/locale_settings.h"

namespace kivora {

ValueNotifier<AppLanguage>& LocalizationService::languageNotifier()
{
    static ValueNotifier<AppLanguage> notifier(AppLanguage::english);
    return notifier;
}

ValueNotifier<bool>& LocalizationService::languageSelectedNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

const Translations& LocalizationService::t()
{
    return LocaleSettings::t();
}

QCoro::Task<> LocalizationService::initializeWithPrefs(PreferencesStore& prefs)
{
    // A missing flag counts as not chosen.
    languageSelectedNotifier().setValue(prefs.getBool(languageSelectedKey).value_or(false));
    const QString code = prefs.getString(languageKey).value_or(QStringLiteral("en"));
    apply(appLanguageFromCode(code));
    co_return;
}

QCoro::Task<> LocalizationService::setLanguage(AppLanguage language)
{
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setString(languageKey, appLanguageCode(language));
    prefs.setBool(languageSelectedKey, true);
    // Set before apply runs, so the language is still the old one at this point.
    languageSelectedNotifier().setValue(true);
    // The class name is needed because the parameter hides the method; an unchanged language skips
    // the table switch.
    if (language != LocalizationService::language())
        apply(language);
    co_return;
}

QCoro::Task<> LocalizationService::changeLanguage(AppLanguage language)
{
    PreferencesStore::instance().setString(languageKey, appLanguageCode(language));
    if (language != LocalizationService::language())
        apply(language);
    co_return;
}

void LocalizationService::resetForTesting()
{
    // Only memory is reset; the stored keys keep their values.
    apply(AppLanguage::english);
    languageSelectedNotifier().setValue(false);
}

// The table switches first, so observers of the notifier already read texts of the new language.
void LocalizationService::apply(AppLanguage language)
{
    LocaleSettings::setLocaleSync(language == AppLanguage::swahili ? AppLocale::sw : AppLocale::en);
    languageNotifier().setValue(language);
}

} // namespace kivora
