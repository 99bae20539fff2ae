#pragma once

#include "core/platform/cloud_documents.h"
#include "core/services/app_functions.h"
#include "features/onboarding/domain/models/onboarding_state.h"
#include "features/onboarding/domain/models/pin_reset_results.h"
#include "features/onboarding/domain/models/user_lookup_result.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

class CloudAuth;

// The sign-in account a registration or set-up ended in, and whether this call made it.
struct AccountEntry {
    QString uid;
    // True only when the account did not exist before this call: only such an account may be
    // deleted again when a later step fails.
    bool createdNow = false;
};

// Cloud side of onboarding: the phone look-up, the sign-in accounts, the documents written at
// registration and member set-up, and the verification and PIN-reset functions. Operations
// raise the clients' errors (CloudException, CallableFunctionException) for the caller to map,
// except the PIN-reset ones, which answer with a status. Nothing here reads users,
// pendingInvites or staff before sign-in: the server decides the look-up.
class OnboardingRepository {
public:
    OnboardingRepository(CloudDocuments documents, CloudAuth* auth, AppFunctions functions);
    virtual ~OnboardingRepository() = default;

    // Which road the number takes: returning user, invited member or new owner (the server
    // function lookupPhone, with or without a signed-in user).
    virtual QCoro::Task<UserLookupResult> lookupByPhone(QString phone) const;

    // Creates the phone's account after its verification, or enters the existing one;
    // `pinId` names the code request that verified the phone.
    virtual QCoro::Task<AccountEntry> createNewUserAccount(
        QString phone, QString pin, QString pinId = QString()) const;
    // The user document's non-empty "selectedBusinessId", else none; never fails.
    virtual QCoro::Task<std::optional<QString>> getExistingBusinessId(QString uid) const;
    // The business and the user document of a new owner in one batch; the new business's id.
    virtual QCoro::Task<QString> saveNewOwner(OnboardingState state, QString uid) const;
    // Deletes the signed-in account; never fails.
    virtual QCoro::Task<> deleteCurrentAuthUser() const;
    virtual QCoro::Task<> signOut() const;

    struct TeamMemberSetup {
        QString businessId;
        QString inviteId;
        QString memberId;
        QString name;
        QString ownerUid;
        QString phone;
        QString pin;
        QString email;
        QString role;
        QString pinId; // the code request that verified the phone
    };
    // Account, then users, workers, the member record's activation and the invitation's
    // acceptance in one batch, then the staff pointer from the server. A failed batch deletes
    // an account this call created.
    virtual QCoro::Task<> createTeamMemberAccount(TeamMemberSetup setup) const;

    // Signs in to the phone's account with the PIN-derived password.
    virtual QCoro::Task<> loginWithPin(QString phone, QString pin) const;
    // Side writes after a sign-in; both swallow their errors.
    virtual QCoro::Task<> setSelectedBusiness(QString uid, QString businessId) const;
    virtual QCoro::Task<> touchLastActive(QString uid) const;

    // Verification by SMS code.
    struct OtpRequest {
        bool bypassed = false;
        QString pinId;
    };
    virtual QCoro::Task<OtpRequest> sendOtp(QString phone) const;
    virtual QCoro::Task<bool> verifyOtp(QString code, QString phone, QString pinId) const;
    // True when an account already existed for the phone. Without the phone's own session the
    // server wants the id of the code request that verified it.
    virtual QCoro::Task<bool> consumeOtpVerification(QString phone,
        std::optional<QString> newPassword = std::nullopt, QString pinId = QString()) const;

    // PIN reset: never fail, every failure is a status.
    virtual QCoro::Task<PinResetCodeRequestResult> requestPinResetCode(
        QString language, QString phone) const;
    virtual QCoro::Task<PinResetCodeConfirmResult> confirmPinResetCode(
        QString code, QString newPin, QString phone) const;
    virtual QCoro::Task<PinResetTokenInfo> validatePinResetToken(QString token) const;
    virtual QCoro::Task<PinResetConfirmResult> confirmPinReset(
        QString newPin, QString phone, QString token) const;
    // The e-mailed reset link of the alternate sign-in.
    virtual QCoro::Task<PinResetLinkRequestResult> requestPinReset(
        QString phone, QString language) const;

    // Reads a lookupPhone reply; throws std::invalid_argument for an unknown shape.
    static UserLookupResult lookupResultFrom(const QVariantMap& reply);

private:
    QCoro::Task<QVariantMap> call(QString name, QVariantMap data) const;
    QCoro::Task<AccountEntry> createAuthAccountAfterOtp(
        QString phone, QString password, QString pinId) const;
    QCoro::Task<QString> signExistingAccount(QString email, QString password) const;

    CloudDocuments documents_;
    CloudAuth* auth_;
    AppFunctions functions_;
};

} // namespace kivora
