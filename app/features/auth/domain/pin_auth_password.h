#pragma once

#include "features/auth/domain/pin_auth_secrets.h"

#include <QString>

namespace kivora {

// The password of a phone's sign-in account: the affix, then the URL-safe Base64 (without "=")
// of HMAC-SHA256 over "<canonical digits>:<pin>" keyed with the pepper; 47 characters. The
// phone is reduced to its canonical form first, so every way of writing one number gives one
// password. Validate the PIN before; any text is accepted here.
QString buildAuthPasswordFromPin(
    const QString& phone, const QString& pin, const PinAuthSecrets& secrets);

// The same with the configured secrets; throws PinAuthConfigError when the build has none.
QString buildAuthPasswordFromPin(const QString& phone, const QString& pin);

} // namespace kivora
