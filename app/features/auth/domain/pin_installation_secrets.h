#pragma once

#include "features/auth/domain/pin_auth_secrets.h"

#include <QString>

namespace kivora {

// The pepper and affix of one installation on the embedded stand-in, whose accounts live on
// this machine only: made once, kept in an owner-only file in the stand-in's data folder and
// read back on every later run. A damaged file is an error, never replaced: the accounts made
// with the old values would stop signing in.
class PinInstallationSecrets {
public:
    static constexpr const char* kFileName = "kivora_pin_secrets.json";

    // The secrets kept in `folder`, made and stored there first when the file is missing.
    // Throws PinAuthConfigError naming the file (never its content) when it cannot be read,
    // parsed or written, or holds values of the wrong form.
    static PinAuthSecrets loadOrCreate(const QString& folder);

    // Fresh values of the forms PinAuthSecrets::problem accepts, from the system's secure
    // random source.
    static PinAuthSecrets generate();
};

} // namespace kivora
