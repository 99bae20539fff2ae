#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace kivora {

// Sign-in cannot derive passwords: the pepper or affix is missing or malformed. The message
// names the settings, never their values.
class PinAuthConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pepper and the affix of the PIN-derived password. Every installation sharing one back end
// must use the same two values, so they come from the build (KIVORA_PIN_PEPPER, KIVORA_PIN_AFFIX)
// or, for a build without them, from environment variables of the same names at run time; never
// from the source. On the embedded stand-in alone, whose accounts never leave this machine, an
// installation without them makes its own (PinInstallationSecrets).
struct PinAuthSecrets {
    QString pepper;
    QString affix;

    // The configured values; throws PinAuthConfigError when they are absent or malformed.
    static PinAuthSecrets configured();
    // The same rule over given sources: each value from the build, else from the environment.
    static PinAuthSecrets resolve(const QString& buildPepper, const QString& buildAffix,
        const QString& environmentPepper, const QString& environmentAffix);
    // As resolve, but when neither source gives a value and the back end is the embedded
    // stand-in, the installation's own secrets kept in `embeddedDataFolder`.
    static PinAuthSecrets resolve(const QString& buildPepper, const QString& buildAffix,
        const QString& environmentPepper, const QString& environmentAffix, bool embeddedBackEnd,
        const QString& embeddedDataFolder);
    // Whether this build and environment select the embedded stand-in: no hosted project in the
    // build settings and no emulator named by the environment.
    static bool embeddedBackEndSelected();
    // Why the values cannot be used, or none. The pepper is 41 ASCII characters in five parts
    // joined by "::" (name, purpose, "v" and a digit, a year, 16 lower-case hex digits); the
    // affix is an upper-case letter, a lower-case letter, a digit and a symbol.
    static std::optional<QString> problem(const QString& pepper, const QString& affix);
};

} // namespace kivora
