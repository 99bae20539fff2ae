/*
 * Declares the Swahili texts: two groups of strings, each a final class over its base group from
 * translations.h, and the table itself. The classes add no data members; each text comes from a
 * const method, and texts that embed a value take it as a QVariant, so a number or a string will
 * do.
 */
#pragma once

#include "i18n/gen/translations.h"

namespace kivora {

class TranslationsAppSw final : public TranslationsApp {
public:
    QString name() const override;
};

// Because of `override`, a changed base signature fails to compile here instead of quietly leaving
// the base text on screen.
class TranslationsPinResetCodeSw final : public TranslationsPinResetCode {
public:
    QString title() const override;
    QString sentTo(const QVariant& phone) const override;
    QString sentToBoth(const QVariant& phone, const QVariant& email) const override;
    QString sentGeneric() const override;
    QString codeLabel() const override;
    QString codeError() const override;
    QString newPinLabel() const override;
    QString confirmPinLabel() const override;
    QString pinMismatch() const override;
    QString submit() const override;
    QString resend() const override;
    QString resendIn(const QVariant& seconds) const override;
    QString resent() const override;
    QString wrongCode(const QVariant& count) const override;
    QString wrongCodeNoCount() const override;
    QString expired() const override;
    QString tooManyAttempts() const override;
    QString failed() const override;
    QString sendFailed() const override;
    QString backToLogin() const override;
};

// The Swahili table. A member it did not override answers in English.
class TranslationsSw final : public Translations {
public:
    TranslationsSw();
};

} // namespace kivora
