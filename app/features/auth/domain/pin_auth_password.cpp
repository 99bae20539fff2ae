/*
 * Derives an account password from a phone number and a PIN with a keyed hash. The two-argument
 * form only fetches the configured secrets and passes them on.
 */
#include "features/auth/domain/pin_auth_password.h"

#include "phone/phone_number_utils.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace kivora {

QString buildAuthPasswordFromPin(
    const QString& phone, const QString& pin, const PinAuthSecrets& secrets)
{
    const QString digits = PhoneNumberUtils::canonical(phone);
    // The canonical phone holds digits only, so the first colon always marks where the PIN begins.
    const QByteArray message = (digits + QLatin1Char(':') + pin).toUtf8();
    const QByteArray digest = QMessageAuthenticationCode::hash(
        message, secrets.pepper.toUtf8(), QCryptographicHash::Sha256);
    // The 32 digest bytes encode to 43 characters once the padding is dropped.
    const QByteArray encoded
        = digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return secrets.affix + QString::fromLatin1(encoded);
}

QString buildAuthPasswordFromPin(const QString& phone, const QString& pin)
{
    return buildAuthPasswordFromPin(phone, pin, PinAuthSecrets::configured());
}

} // namespace kivora
