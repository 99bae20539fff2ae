/*
 * Works out what the sign-in screen shows from plain values: the view, the busy state, the
 * greeting and the business cards. Each function depends on its arguments and keeps no state, so
 * the screen can ask again at every refresh.
 */
#include "features/onboarding/presentation/screens/pin_login_logic.h"

#include "core/constants/app_info.h"

namespace kivora {

PinLoginLogic::View PinLoginLogic::viewFor(bool otpRequiredForLogin, bool otpVerified)
{
    return otpRequiredForLogin && !otpVerified ? View::code : View::pin;
}

bool PinLoginLogic::isBusy(bool isLoading, bool isComplete, bool permissionsLoaded)
{
    // A finished sign-in with the rights still on their way (false, true, false) is busy; it ends
    // once permissionsLoaded turns true.
    return isLoading || (isComplete && !permissionsLoaded);
}

QString PinLoginLogic::greeting(const QString& firstName, bool swahili)
{
    const QString wave = QStringLiteral(" \U0001F44B");
    if (firstName.isEmpty())
        return (swahili ? QStringLiteral("Karibu tena") : QStringLiteral("Welcome back")) + wave;
    return (swahili ? QStringLiteral("Karibu tena, ") : QStringLiteral("Welcome back, "))
        + firstName + wave;
}

QString PinLoginLogic::initialFor(const QString& businessName)
{
    const QString trimmed = businessName.trimmed();
    if (trimmed.isEmpty())
        return AppInfo::productName().left(1).toUpper();
    // A whole character: a surrogate pair stays together.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QList<BusinessCardModel> PinLoginLogic::cards(const QList<LoginBusiness>& owned,
    const QString& businessId, const QString& businessName, const QString& businessType,
    const QString& businessLogo, const QString& role, bool busy)
{
    QList<BusinessCardModel> out;
    if (owned.size() >= 2) {
        for (const LoginBusiness& b : owned) {
            // The id match marks the current business, so with an unknown businessId no card is
            // selected. The one role passed in goes on every card.
            out.append({ b.id, b.name, b.type, b.logoUrl, role, initialFor(b.name),
                b.id == businessId, !busy });
        }
        return out;
    }
    // An owner of exactly one business also lands here, and the card is filled from the current
    // business, not from the list.
    if (!businessName.isEmpty())
        out.append({ businessId, businessName, businessType, businessLogo, role,
            initialFor(businessName), false, false });
    return out;
}

} // namespace kivora
