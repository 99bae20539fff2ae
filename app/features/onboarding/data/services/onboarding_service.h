#pragma once

#include "core/services/audit_log_service.h"
#include "features/onboarding/data/repositories/onboarding_repository.h"
#include "features/onboarding/domain/models/onboarding_draft.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kivora {

class PreferencesStore;

// Between the onboarding notifier and the repository: the draft of an unfinished registration
// and the onboarding-complete flag on the device, and the three flows that end onboarding.
// Every other call passes straight through. Virtual so tests can stand in for it.
class OnboardingService {
public:
    inline static const QString completeKey = QStringLiteral("vyra_onboarding_complete");
    inline static const QString draftStepKey = QStringLiteral("vyra_ob_draft_step");
    // The fourteen draft keys, the step's last.
    static const QStringList& draftKeys();

    // `prefs` returns the store at each use (the process-wide one in the program).
    OnboardingService(std::shared_ptr<OnboardingRepository> repository,
        std::function<PreferencesStore&()> prefs, AuditLogService audit);
    virtual ~OnboardingService() = default;

    // The saved draft, or none when no known step is stored.
    static std::optional<OnboardingDraft> loadDraft(const PreferencesStore& prefs);

    virtual QCoro::Task<> saveDraft(OnboardingState state);
    virtual QCoro::Task<> clearDraft();
    virtual QCoro::Task<> completeOnboarding();

    // Registers a new owner; the business id. A failure after the account step deletes an
    // account this call created (only before the user document is written) and rethrows.
    virtual QCoro::Task<QString> saveAndCompleteNewUser(OnboardingState state);
    // Signs a returning user in; with `consumeVerification` the server's phone verification is
    // used up right after the sign-in, and a failure there signs out again and rethrows. Side
    // writes, the completion flag and the audit entry never fail a successful sign-in.
    virtual QCoro::Task<> loginWithPin(QString businessId, QString fullName, QString phone,
        QString pin, QString userId, bool consumeVerification);
    virtual QCoro::Task<> setupTeamMemberPin(OnboardingRepository::TeamMemberSetup setup);

    virtual QCoro::Task<UserLookupResult> lookupPhone(QString phone);
    virtual QCoro::Task<OnboardingRepository::OtpRequest> sendOtp(QString phone);
    virtual QCoro::Task<bool> verifyOtp(QString code, QString phone, QString pinId);
    virtual QCoro::Task<PinResetCodeRequestResult> requestPinResetCode(
        QString language, QString phone);
    virtual QCoro::Task<PinResetCodeConfirmResult> confirmPinResetCode(
        QString code, QString newPin, QString phone);
    virtual QCoro::Task<PinResetTokenInfo> validatePinResetToken(QString token);
    virtual QCoro::Task<PinResetConfirmResult> confirmPinReset(
        QString newPin, QString phone, QString token);

    const std::shared_ptr<OnboardingRepository>& repository() const { return repository_; }

private:
    // Completion flag and draft clearing after a commit: retried once, then only logged.
    QCoro::Task<> finishQuietly(bool clearTheDraft);

    std::shared_ptr<OnboardingRepository> repository_;
    std::function<PreferencesStore&()> prefs_;
    AuditLogService audit_;
};

} // namespace kivora
