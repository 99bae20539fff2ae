#pragma once

#include "sign_in_limits.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace kivora::cloud {

struct CallContext;
class CloudSwitches;
class DevOutbox;
class FunctionRegistry;

struct SignInSettings {
    QByteArray secret; // the server's own secret; codes are kept as HMACs under it
    std::shared_ptr<DevOutbox> outbox; // none: nothing can be sent (failed-precondition)
    QString resetLinkScheme = QStringLiteral("kivora");
    SignInLimits limits;
};

// The server side of phone sign-in: the look-up that picks the road before sign-in, SMS
// codes and the verifications they leave, and both PIN resets.
// - lookupPhone {phone} -> {kind: "returningUser"|"teamMember"|"newUser", ...}: only shown
//   fields and the ids the flow writes with, never an e-mail address.
// - sendBeemOtp {phone} -> {pinId, bypassed}: a new 6-digit code for 10 minutes and 5 tries,
//   replacing an older one; bypassed only for the phone's own signed-in account while an
//   unused verification exists.
// - verifyBeemOtp {phone, pinId, pin} -> {verified}: the right code leaves a verification for
//   15 minutes, tied to that pinId; the fifth wrong try drops the code (resource-exhausted).
// - consumeOtpVerification {phone, pinId?, newPassword?} -> {accountExisted}: uses the
//   verification up; makes the phone's account when there is none and a password is given
//   (never changes one). A signed-in caller must be the phone's identity; any other caller
//   must give the pinId the verification answered (else failed-precondition, as if none).
// - Reset links end when the account's password changes by any road.
// - requestPinResetOtp {phone, language} -> {status: "sent"|"not_found", maskedPhone,
//   maskedEmail?}; confirmPinResetOtp {phone, code, newPassword}: a 15-minute code, 5 tries.
// - requestPinReset {phone, language} -> {status: "sent"|"no_email", maskedEmail}: a 30-minute
//   link token by e-mail; validatePinResetToken {token}; confirmPinReset {token, newPassword}.
// Codes are compared in constant time; tokens are 32 random bytes kept only as SHA-256. No
// code, token or password is in a reply, a log or an error. A malformed phone or token is
// invalid-argument; a limit passed is resource-exhausted with details {retryAfterSeconds}.
// Each address and each signed-in account has its own budget; everybody together one far
// larger, which a message sent to a phone does not pass through.
class SignInFunctions {
public:
    SignInFunctions(SQLite::Database& db, SignInSettings settings, const CloudSwitches& switches);
    ~SignInFunctions();

    void registerIn(FunctionRegistry& registry);
    static void unregisterFrom(FunctionRegistry& registry);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kivora::cloud
