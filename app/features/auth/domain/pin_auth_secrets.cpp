/*
 * Finds the pepper and affix that PIN passwords are derived from and checks their form before
 * anyone can use them. configured gathers the build values, the environment values and the choice
 * of back end, and passes them to the longer resolve. That one either loads the installation's own
 * secrets or falls through to the shorter resolve, which merges the sources and throws when
 * problem reports a reason. Nothing is cached here, so each call to configured reads the
 * environment again.
 */
#include "features/auth/domain/pin_auth_secrets.h"

#include "core/database/app_database_factory.h"
#include "core/platform/cloud_app.h"
#include "features/auth/domain/pin_installation_secrets.h"
#include "pin_secret_settings.h"

#include <QRegularExpression>
#include <QStringList>

namespace kivora {

namespace {

bool isPrintableAscii(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() < 0x7f;
}

// Whatever printable ASCII is left after the space, digits and letters are taken out.
bool isAsciiSymbol(QChar c)
{
    return isPrintableAscii(c) && c != QLatin1Char(' ')
        && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        && !(c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool pepperHasForm(const QString& pepper)
{
    // The four separators take 8 characters and the last three parts 2, 4 and 16, so the first two
    // parts share the remaining 11. Rejecting unprintable characters here also rules out a final
    // newline, which "$" in the patterns below would tolerate.
    if (pepper.size() != 41 || !std::all_of(pepper.cbegin(), pepper.cend(), isPrintableAscii))
        return false;
    const QStringList parts = pepper.split(QStringLiteral("::"));
    // Exactly five parts are needed before at(2) to at(4) may be read. A further "::" inside a
    // part makes a sixth and fails.
    if (parts.size() != 5 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return false;
    static const QRegularExpression version(QStringLiteral("^v[0-9]$"));
    static const QRegularExpression year(QStringLiteral("^[0-9]{4}$"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16}$"));
    return version.match(parts.at(2)).hasMatch() && year.match(parts.at(3)).hasMatch()
        && hex.match(parts.at(4)).hasMatch();
}

bool affixHasForm(const QString& affix)
{
    // The size test comes first because at() requires an index within the string.
    return affix.size() == 4 && affix.at(0) >= QLatin1Char('A') && affix.at(0) <= QLatin1Char('Z')
        && affix.at(1) >= QLatin1Char('a') && affix.at(1) <= QLatin1Char('z')
        && affix.at(2) >= QLatin1Char('0') && affix.at(2) <= QLatin1Char('9')
        && isAsciiSymbol(affix.at(3));
}

} // namespace

std::optional<QString> PinAuthSecrets::problem(const QString& pepper, const QString& affix)
{
    // One missing value is reported like two, before the form checks, so that an absent setting is
    // not called malformed.
    if (pepper.isEmpty() || affix.isEmpty())
        return QStringLiteral("Sign-in is not configured: this build has no PIN pepper and affix. "
                              "Set KIVORA_PIN_PEPPER and KIVORA_PIN_AFFIX (see README).");
    if (!pepperHasForm(pepper))
        return QStringLiteral("Sign-in is misconfigured: KIVORA_PIN_PEPPER is not in its form.");
    if (!affixHasForm(affix))
        return QStringLiteral("Sign-in is misconfigured: KIVORA_PIN_AFFIX is not in its form.");
    return std::nullopt;
}

PinAuthSecrets PinAuthSecrets::resolve(const QString& buildPepper, const QString& buildAffix,
    const QString& environmentPepper, const QString& environmentAffix)
{
    // Each value picks its source separately, so a pepper from the build can be paired with an
    // affix from the environment.
    PinAuthSecrets secrets { buildPepper.isEmpty() ? environmentPepper : buildPepper,
        buildAffix.isEmpty() ? environmentAffix : buildAffix };
    if (const auto why = problem(secrets.pepper, secrets.affix))
        throw PinAuthConfigError(why->toStdString());
    return secrets;
}

PinAuthSecrets PinAuthSecrets::resolve(const QString& buildPepper, const QString& buildAffix,
    const QString& environmentPepper, const QString& environmentAffix, bool embeddedBackEnd,
    const QString& embeddedDataFolder)
{
    // A single value from either source makes this false. A half-finished configuration then ends
    // in the error from the shorter resolve instead of quietly switching to the installation's own
    // secrets.
    const bool nothingConfigured = buildPepper.isEmpty() && buildAffix.isEmpty()
        && environmentPepper.isEmpty() && environmentAffix.isEmpty();
    if (nothingConfigured && embeddedBackEnd) {
        return PinInstallationSecrets::loadOrCreate(embeddedDataFolder);
    }
    return resolve(buildPepper, buildAffix, environmentPepper, environmentAffix);
}

bool PinAuthSecrets::embeddedBackEndSelected()
{
    // The same choice the cloud core plugin makes: emulators named by the environment first,
    // then a hosted project, else the embedded stand-in.
    for (const char* name :
        { "FIRESTORE_EMULATOR_HOST", "FIREBASE_AUTH_EMULATOR_HOST", "FUNCTIONS_EMULATOR_HOST" }) {
        // A variable that is set but empty counts as not set.
        if (!qEnvironmentVariable(name).isEmpty()) {
            return false;
        }
    }
    const CloudAppOptions options = CloudAppOptions::fromBuildSettings();
    return options.projectId.isEmpty() || options.apiKey.isEmpty();
}

PinAuthSecrets PinAuthSecrets::configured()
{
    // The embedded stand-in keeps its data beside the local database.
    return resolve(QString::fromUtf8(build::pinPepper), QString::fromUtf8(build::pinAffix),
        qEnvironmentVariable("KIVORA_PIN_PEPPER"), qEnvironmentVariable("KIVORA_PIN_AFFIX"),
        embeddedBackEndSelected(), defaultDatabaseFolder());
}

} // namespace kivora
