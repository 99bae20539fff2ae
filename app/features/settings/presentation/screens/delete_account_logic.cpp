/*
 * Builds the English and Swahili texts that the account deletion page shows: failures, changes
 * still unsent and the rights note. The functions keep no state and take the language as a flag,
 * so a caller can read it once and hold it for a whole deletion run. Local steps without a phrase
 * of their own fall back to the general failure text.
 */
#include "features/settings/presentation/screens/delete_account_logic.h"

namespace kivora {

namespace {
QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}
} // namespace

QString DeleteAccountLogic::failureMessage(bool callableError, const QString& code, bool sw)
{
    // Must come before the general cloud branch, which would catch this code too and blame the
    // connection.
    if (callableError && code == QLatin1String("unauthenticated"))
        return pick(sw, "Please sign in again before deleting your account.", "Tafadhali ingia tena kabla ya kufuta akaunti yako.");
    if (callableError) {
        return pick(sw, "Account deletion could not be completed. Check your connection and try again.",
            "Ufutaji wa akaunti haujakamilika. Angalia mtandao kisha ujaribu tena.");
    }
    return pick(sw, "Account deletion could not be completed. Please try again.",
        "Ufutaji wa akaunti haujakamilika. Tafadhali jaribu tena.");
}

QString DeleteAccountLogic::stepFailureMessage(AccountDeletion::Step step, bool sw)
{
    using Step = AccountDeletion::Step;
    QString what;
    switch (step) {
    case Step::localData:
        what = pick(sw, "this device's data could not be cleared", "taarifa za kifaa hiki hazikuweza kufutwa");
        break;
    case Step::appLock:
        what = pick(sw, "the app lock could not be reset", "kufuli la programu halikuweza kuondolewa");
        break;
    case Step::roleCache:
        what = pick(sw, "the saved role could not be cleared", "jukumu lililohifadhiwa halikuweza kufutwa");
        break;
    case Step::signOut:
        what = pick(sw, "signing out failed", "kutoka kwenye akaunti kumeshindikana");
        break;
    // A step without a phrase here gets the text that doesn't claim the account is gone.
    default:
        return failureMessage(false, QString(), sw);
    }
    // For signOut in English: "Your account was deleted, but signing out failed. Tap Delete My
    // Account again to finish." The quoted label has to match the button's.
    return pick(sw, "Your account was deleted, but ", "Akaunti yako imefutwa, lakini ") + what
        + pick(sw, ". Tap Delete My Account again to finish.", ". Bonyeza Futa Akaunti Yangu tena ili kumaliza.");
}

QString DeleteAccountLogic::unsentWarning(qint64 count, bool sw)
{
    if (sw) {
        return QStringLiteral("Mabadiliko %1 bado hayajafika kwenye wingu, yakiwemo mauzo ya wafanyakazi wako. "
                              "Ukifuta sasa yatapotea.")
            .arg(count);
    }
    // English needs its own singular: 1 gives "1 change has not", 3 gives "3 changes have not".
    return (count == 1 ? QStringLiteral("1 change has not reached the cloud yet")
                       : QStringLiteral("%1 changes have not reached the cloud yet").arg(count))
        + QStringLiteral(", sales of your team included. Deleting now loses them.");
}

QString DeleteAccountLogic::rightsText(const QString& supportEmail, bool sw)
{
    return pick(sw,
               "Your request is processed immediately. You must be online and signed in. For help when you cannot sign in, email",
               "Ombi lako linashughulikiwa mara moja. Lazima uwe mtandaoni na umeingia kwenye akaunti. Kwa msaada usipoweza kuingia, tuma barua pepe kwa")
        + u' ' + supportEmail + u'.';
}

} // namespace kivora
