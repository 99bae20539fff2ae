/*
 * Proves the signed-in user again with a password derived from the current PIN, then sets the one
 * derived from the new PIN. Both derivations take the same phone text, so the caller must pass the
 * phone the account's password was built from. A standard exception on the way ends as a Result
 * with a code, not as a throw.
 */
#include "features/settings/data/pin_change_service.h"

#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_exception.h"
#include "features/auth/domain/pin_auth_password.h"

#include <QLoggingCategory>

namespace kivora {

namespace {
Q_LOGGING_CATEGORY(lcPinChange, "kivora.settings.pin")
}

PinChangeService::PinChangeService(CloudAuth* auth, Derive derive)
    : auth_(auth)
    , derive_(derive ? std::move(derive) : Derive([](const QString& phone, const QString& pin) {
        return buildAuthPasswordFromPin(phone, pin);
    }))
{
}

bool PinChangeService::hasAccount() const
{
    return auth_ && auth_->currentUser() && !auth_->currentUser()->email.isEmpty();
}

QCoro::Task<PinChangeService::Result> PinChangeService::change(
    QString phone, QString currentPin, QString newPin) const
{
    if (!hasAccount())
        co_return Result { Outcome::noAccount, {} };
    // The members are copied before the first suspension, so nothing after it reads this object.
    // The guarded pointer turns null if the auth object is destroyed meanwhile, which is why it is
    // tested again between the two calls.
    const QPointer<CloudAuth> auth = auth_;
    const QString email = auth->currentUser()->email;
    const Derive derive = derive_;
    try {
        const QString currentPassword = derive(phone, currentPin);
        const QString newPassword = derive(phone, newPin);
        co_await auth->reauthenticate(email, currentPassword);
        if (!auth)
            co_return Result { Outcome::failed, QStringLiteral("cancelled") };
        co_await auth->updatePassword(newPassword);
    } catch (const CloudException& e) {
        qCWarning(lcPinChange, "The PIN change was refused (%s).", qPrintable(e.code()));
        co_return Result { Outcome::failed, e.code() };
    } catch (const std::exception&) {
        qCWarning(lcPinChange, "The PIN change failed.");
        co_return Result { Outcome::failed, QStringLiteral("internal-error") };
    }
    co_return Result { Outcome::changed, {} };
}

} // namespace kivora
