/*
 * Writes the PIN reset outcomes as type name, dot, value name. Each overload hands its enum's
 * number and a space-separated list of names to one helper.
 */
#include "features/onboarding/domain/models/pin_reset_results.h"

#include <QStringList>

namespace kivora {

namespace {

QString named(const char* type, int value, const char* names)
{
    // Value 1 with "used expired invalid error" picks "expired". value() gives an empty string for
    // an index outside the list.
    return QLatin1String(type) + QLatin1Char('.')
        + QString::fromLatin1(names).split(QLatin1Char(' ')).value(value);
}

} // namespace

// The names must keep the enum's order, here and in the overloads below; the compiler checks
// nothing inside the string.
QString toString(PinResetCodeRequestStatus value)
{
    return named("PinResetCodeRequestStatus", int(value), "sent notFound rateLimited failed");
}

QString toString(PinResetCodeConfirmStatus value)
{
    return named(
        "PinResetCodeConfirmStatus", int(value), "ok wrongCode expired tooManyAttempts failed");
}

QString toString(PinResetTokenProblem value)
{
    return named("PinResetTokenProblem", int(value), "used expired invalid error");
}

QString toString(PinResetConfirmResult value)
{
    return named(
        "PinResetConfirmResult", int(value), "ok linkNoLongerValid tooManyAttempts failed");
}

QString toString(PinResetLinkStatus value)
{
    return named("PinResetLinkStatus", int(value), "sent noEmail notFound rateLimited failed");
}

} // namespace kivora
