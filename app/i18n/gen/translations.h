#pragma once

#include "i18n/gen/app_locale.h"
#include "i18n/gen/translation_entry.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace kivora {

// English texts of the "app" group; the Swahili table overrides each member.
class TranslationsApp {
public:
    virtual ~TranslationsApp() = default;
    virtual QString name() const;
};

// English texts of the PIN reset by code screen.
class TranslationsPinResetCode {
public:
    virtual ~TranslationsPinResetCode() = default;
    virtual QString title() const;
    virtual QString sentTo(const QVariant& phone) const;
    virtual QString sentToBoth(const QVariant& phone, const QVariant& email) const;
    virtual QString sentGeneric() const;
    virtual QString codeLabel() const;
    virtual QString codeError() const;
    virtual QString newPinLabel() const;
    virtual QString confirmPinLabel() const;
    virtual QString pinMismatch() const;
    virtual QString submit() const;
    virtual QString resend() const;
    virtual QString resendIn(const QVariant& seconds) const;
    virtual QString resent() const;
    virtual QString wrongCode(const QVariant& count) const;
    virtual QString wrongCodeNoCount() const;
    virtual QString expired() const;
    virtual QString tooManyAttempts() const;
    virtual QString failed() const;
    virtual QString sendFailed() const;
    virtual QString backToLogin() const;
};

// The English translation table: typed groups plus a flat lookup by dotted key.
class Translations {
public:
    Translations();
    virtual ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    AppLocale locale() const { return locale_; }
    const TranslationsApp& app() const { return *app_; }
    const TranslationsPinResetCode& pinResetCode() const { return *pinResetCode_; }

    // The entry under a dotted key such as "pinResetCode.title"; a null entry for any other key.
    TranslationEntry operator[](const QString& key) const;

protected:
    Translations(AppLocale locale, std::unique_ptr<TranslationsApp> app,
        std::unique_ptr<TranslationsPinResetCode> pinResetCode);

private:
    AppLocale locale_;
    std::unique_ptr<TranslationsApp> app_;
    std::unique_ptr<TranslationsPinResetCode> pinResetCode_;
};

} // namespace kivora
