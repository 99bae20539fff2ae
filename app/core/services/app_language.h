#pragma once

#include <QString>

namespace kivora {

// The two languages of the application, in this order.
enum class AppLanguage { english, swahili };

// The stored code of a language: "en" or "sw".
QString appLanguageCode(AppLanguage language);
// The language of a stored code: exactly "sw" is Swahili, anything else (absent, "SW", "fr")
// is English.
AppLanguage appLanguageFromCode(const QString& code);

} // namespace kivora
