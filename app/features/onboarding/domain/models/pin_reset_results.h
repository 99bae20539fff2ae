#pragma once

#include <QString>

#include <optional>

namespace kivora {

enum class PinResetCodeRequestStatus { sent, notFound, rateLimited, failed };
enum class PinResetCodeConfirmStatus { ok, wrongCode, expired, tooManyAttempts, failed };
enum class PinResetTokenProblem { used, expired, invalid, error };
enum class PinResetConfirmResult { ok, linkNoLongerValid, tooManyAttempts, failed };
// The e-mailed reset link: sent, no address on the account, or the request failed.
enum class PinResetLinkStatus { sent, noEmail, notFound, rateLimited, failed };

// A reset code asked for by SMS; only `sent` carries the server's masked values.
struct PinResetCodeRequestResult {
    PinResetCodeRequestStatus status = PinResetCodeRequestStatus::failed;
    std::optional<QString> maskedPhone;
    std::optional<QString> maskedEmail;
    friend bool operator==(const PinResetCodeRequestResult&, const PinResetCodeRequestResult&)
        = default;
};

struct PinResetCodeConfirmResult {
    PinResetCodeConfirmStatus status = PinResetCodeConfirmStatus::failed;
    // With `wrongCode`, when the server tells it.
    std::optional<int> remainingAttempts;
    friend bool operator==(const PinResetCodeConfirmResult&, const PinResetCodeConfirmResult&)
        = default;
};

// What the server says of an e-mailed reset link: valid with its phone and masked address, or
// not valid with the reason.
struct PinResetTokenInfo {
    bool valid = false;
    std::optional<PinResetTokenProblem> problem;
    std::optional<QString> phone;
    std::optional<QString> maskedEmail;
    friend bool operator==(const PinResetTokenInfo&, const PinResetTokenInfo&) = default;
};

struct PinResetLinkRequestResult {
    PinResetLinkStatus status = PinResetLinkStatus::failed;
    std::optional<QString> maskedEmail;
    friend bool operator==(const PinResetLinkRequestResult&, const PinResetLinkRequestResult&)
        = default;
};

// "PinResetCodeConfirmStatus.wrongCode" and so on.
QString toString(PinResetCodeRequestStatus value);
QString toString(PinResetCodeConfirmStatus value);
QString toString(PinResetTokenProblem value);
QString toString(PinResetConfirmResult value);
QString toString(PinResetLinkStatus value);

} // namespace kivora
