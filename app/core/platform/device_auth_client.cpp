/*
 * Forwards device authentication questions to a method channel and converts the CBOR replies to Qt
 * types. Each call is a coroutine that suspends until its reply arrives, and an exception thrown
 * by the channel call passes on to the awaiting caller.
 */
#include "core/platform/device_auth_client.h"

#include <QCborArray>
#include <QCborMap>

namespace kivora {

DeviceAuthClient::DeviceAuthClient(engine::AppMessenger* messenger)
    : channel_(QString::fromLatin1("kivora/device_auth"), messenger)
{
}

QCoro::Task<bool> DeviceAuthClient::isDeviceSupported() const
{
    // A reply that is not a CBOR boolean reads as false, so an unexpected answer counts as
    // unsupported.
    co_return (co_await channel_.invoke(QString::fromLatin1("isDeviceSupported"))).toBool();
}

QCoro::Task<bool> DeviceAuthClient::canCheckBiometrics() const
{
    co_return (co_await channel_.invoke(QString::fromLatin1("canCheckBiometrics"))).toBool();
}

QCoro::Task<QStringList> DeviceAuthClient::availableBiometrics() const
{
    const QCborValue kinds
        = co_await channel_.invoke(QString::fromLatin1("getAvailableBiometrics"));
    QStringList result;
    // A reply that is not an array gives an empty list.
    const QCborArray array = kinds.toArray();
    for (const QCborValue& kind : array) {
        result << kind.toString();
    }
    co_return result;
}

// The reason is taken by value so that the coroutine owns its text for as long as it is suspended.
QCoro::Task<bool> DeviceAuthClient::authenticate(
    QString reason, bool biometricOnly, bool sticky) const
{
    const QCborMap arguments { { QString::fromLatin1("localizedReason"), reason },
        { QString::fromLatin1("biometricOnly"), biometricOnly },
        { QString::fromLatin1("stickyAuth"), sticky } };
    const QCborValue result
        = co_await channel_.invoke(QString::fromLatin1("authenticate"), arguments);
    co_return result.toBool();
}

} // namespace kivora
