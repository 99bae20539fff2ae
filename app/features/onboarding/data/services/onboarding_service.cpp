/*
 * Carries a user from phone entry to a finished registration, sign-in or member set-up, joining
 * the cloud repository to locally stored preferences. A draft of the form is saved and reloaded
 * under fixed keys, and its step key decides whether a draft exists. The three account flows do
 * their cloud work first and then record completion locally through a helper that tolerates failed
 * writes. Registration undoes a newly made account when its documents cannot be saved, and sign-in
 * ends the session when the requested verification cannot be consumed. The remaining calls hand
 * straight over to the repository.
 */
#include "features/onboarding/data/services/onboarding_service.h"

#include "core/data/preferences_store.h"

#include <QDebug>

namespace kivora {

namespace {

// These strings are the stored format: after a rename, drafts already saved under the old key are
// neither read nor cleared.
const QString kPhone = QStringLiteral("vyra_ob_draft_phone");
const QString kFirstName = QStringLiteral("vyra_ob_draft_first_name");
const QString kLastName = QStringLiteral("vyra_ob_draft_last_name");
const QString kEmail = QStringLiteral("vyra_ob_draft_email");
const QString kCity = QStringLiteral("vyra_ob_draft_city");
const QString kBizName = QStringLiteral("vyra_ob_draft_biz_name");
const QString kBizType = QStringLiteral("vyra_ob_draft_biz_type");
const QString kBizCountry = QStringLiteral("vyra_ob_draft_biz_country");
const QString kBizRegion = QStringLiteral("vyra_ob_draft_biz_region");
const QString kBizDistrict = QStringLiteral("vyra_ob_draft_biz_district");
const QString kWebsiteUrl = QStringLiteral("vyra_ob_draft_website_url");
const QString kHasWebsite = QStringLiteral("vyra_ob_draft_has_website");
const QString kWebsiteInterest = QStringLiteral("vyra_ob_draft_website_interest");

// Runs one local write; its failure is logged by key and retried once.
bool writeWithRetry(const char* what, const std::function<void()>& write)
{
    // Two attempts at most, and only std::exception counts as a failed one; anything else thrown
    // passes through to the caller.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            write();
            return true;
        } catch (const std::exception&) {
        }
    }
    qWarning().noquote() << "[Onboarding]" << what << "not stored";
    return false;
}

} // namespace

// Both clearing paths loop over this list, so a new draft field needs its key here as well as in
// loadDraft and saveDraft, or its value outlives the draft.
const QStringList& OnboardingService::draftKeys()
{
    static const QStringList keys { kPhone, kFirstName, kLastName, kEmail, kCity, kBizName,
        kBizType, kBizCountry, kBizRegion, kBizDistrict, kWebsiteUrl, kHasWebsite,
        kWebsiteInterest, draftStepKey };
    return keys;
}

OnboardingService::OnboardingService(std::shared_ptr<OnboardingRepository> repository,
    std::function<PreferencesStore&()> prefs, AuditLogService audit)
    : repository_(std::move(repository))
    , prefs_(std::move(prefs))
    , audit_(std::move(audit))
{
}

std::optional<OnboardingDraft> OnboardingService::loadDraft(const PreferencesStore& prefs)
{
    const std::optional<QString> stepName = prefs.getString(draftStepKey);
    if (!stepName)
        return std::nullopt;
    // A step name that no longer maps to a step is treated like a missing draft; the other stored
    // fields are left untouched.
    const std::optional<OnboardingStep> step = onboardingStepFromName(*stepName);
    if (!step)
        return std::nullopt;
    OnboardingDraft d;
    d.step = *step;
    d.phone = prefs.getString(kPhone).value_or(QString());
    d.firstName = prefs.getString(kFirstName).value_or(QString());
    d.lastName = prefs.getString(kLastName).value_or(QString());
    d.email = prefs.getString(kEmail).value_or(QString());
    d.city = prefs.getString(kCity).value_or(QString());
    d.businessName = prefs.getString(kBizName).value_or(QString());
    d.businessType = prefs.getString(kBizType).value_or(QString());
    // The one text field with a non-empty default: "TZ" applies when no country is stored.
    d.businessCountry = prefs.getString(kBizCountry).value_or(QStringLiteral("TZ"));
    d.businessRegion = prefs.getString(kBizRegion).value_or(QString());
    d.businessDistrict = prefs.getString(kBizDistrict).value_or(QString());
    d.websiteUrl = prefs.getString(kWebsiteUrl).value_or(QString());
    d.hasWebsite = prefs.getBool(kHasWebsite).value_or(false);
    d.websiteInterest = prefs.getBool(kWebsiteInterest).value_or(false);
    return d;
}

// Writes every field without a retry, so a throwing write reaches the awaiter. The state's PIN and
// otpPinId are not stored, and a reloaded draft lacks them.
QCoro::Task<> OnboardingService::saveDraft(OnboardingState s)
{
    PreferencesStore& prefs = prefs_();
    prefs.setString(kPhone, s.phone);
    prefs.setString(kFirstName, s.firstName);
    prefs.setString(kLastName, s.lastName);
    prefs.setString(kEmail, s.email);
    prefs.setString(kCity, s.city);
    prefs.setString(kBizName, s.businessName);
    prefs.setString(kBizType, s.businessType);
    prefs.setString(kBizCountry, s.businessCountry);
    prefs.setString(kBizRegion, s.businessRegion);
    prefs.setString(kBizDistrict, s.businessDistrict);
    prefs.setString(kWebsiteUrl, s.websiteUrl);
    prefs.setBool(kHasWebsite, s.hasWebsite);
    prefs.setBool(kWebsiteInterest, s.websiteInterest);
    // Written last because loadDraft requires it: if a first save breaks off earlier, the partial
    // fields are not taken for a draft.
    prefs.setString(draftStepKey, onboardingStepName(s.currentStep));
    // With no co_await in the body, this statement is what makes the function a coroutine.
    co_return;
}

// Stops at the first remove that throws and passes the error on, unlike the clearing in
// finishQuietly.
QCoro::Task<> OnboardingService::clearDraft()
{
    PreferencesStore& prefs = prefs_();
    for (const QString& key : draftKeys())
        prefs.remove(key);
    co_return;
}

QCoro::Task<> OnboardingService::completeOnboarding()
{
    prefs_().setBool(completeKey, true);
    co_return;
}

// Each write gets its own retry, so one failing key does not keep the rest from being handled.
// With clearing that is 15 writes: the completion flag and 14 draft keys.
QCoro::Task<> OnboardingService::finishQuietly(bool clearTheDraft)
{
    PreferencesStore& prefs = prefs_();
    writeWithRetry("vyra_onboarding_complete", [&] { prefs.setBool(completeKey, true); });
    if (clearTheDraft) {
        for (const QString& key : draftKeys())
            writeWithRetry(qPrintable(key), [&] { prefs.remove(key); });
    }
    co_return;
}

QCoro::Task<QString> OnboardingService::saveAndCompleteNewUser(OnboardingState state)
{
    const AccountEntry account
        = co_await repository_->createNewUserAccount(state.phone, state.pin, state.otpPinId);
    // The phone may belong to an account that already has a business. That id is then returned and
    // the form's business is not saved, which avoids creating a second one.
    const std::optional<QString> existing
        = co_await repository_->getExistingBusinessId(account.uid);
    if (existing) {
        co_await finishQuietly(true);
        co_return *existing;
    }
    QString businessId;
    // C++ forbids co_await inside a catch handler, so the exception is carried out of it before
    // the clean-up is awaited.
    std::exception_ptr failed;
    try {
        businessId = co_await repository_->saveNewOwner(state, account.uid);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        // Business and user are one batch: nothing was stored, so an account this call made
        // goes again; an older one keeps its data.
        if (account.createdNow)
            co_await repository_->deleteCurrentAuthUser();
        std::rethrow_exception(failed);
    }
    // After the commit the registration has happened: local bookkeeping cannot undo it.
    co_await finishQuietly(true);
    co_return businessId;
}

// Signs in first, since the later steps act for that account; a wrong PIN therefore throws before
// anything is consumed or recorded.
QCoro::Task<> OnboardingService::loginWithPin(QString businessId, QString fullName,
    QString phone, QString pin, QString userId, bool consumeVerification)
{
    co_await repository_->loginWithPin(phone, pin);
    if (consumeVerification) {
        std::exception_ptr failed;
        try {
            // The session opened above stands in for the code request's id, so no pinId is passed.
            // Whether an account existed is already settled, and the result is ignored.
            co_await repository_->consumeOtpVerification(phone);
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) {
            // A sign-in that skipped its SMS check must not stay signed in.
            co_await repository_->signOut();
            std::rethrow_exception(failed);
        }
    }
    // QCoro tasks start when called, so these three overlap instead of running one after another;
    // the awaits below only collect them.
    QCoro::Task<> touch = repository_->touchLastActive(userId);
    QCoro::Task<> select = repository_->setSelectedBusiness(userId, businessId);
    QCoro::Task<> log = audit_.logSignIn(businessId, fullName, userId);
    co_await touch;
    co_await select;
    co_await finishQuietly(false);
    // Awaited last so that an error from the audit entry can surface only after the completion
    // flag has been attempted.
    co_await log;
}

// If account creation throws, the completion flag stays unset. A stored draft is kept either way.
QCoro::Task<> OnboardingService::setupTeamMemberPin(OnboardingRepository::TeamMemberSetup setup)
{
    co_await repository_->createTeamMemberAccount(std::move(setup));
    co_await finishQuietly(false);
}

QCoro::Task<UserLookupResult> OnboardingService::lookupPhone(QString phone)
{
    co_return co_await repository_->lookupByPhone(phone);
}

// The pinId in the result must be kept by the caller: verifyOtp takes it, and registration passes
// it on as the state's otpPinId.
QCoro::Task<OnboardingRepository::OtpRequest> OnboardingService::sendOtp(QString phone)
{
    co_return co_await repository_->sendOtp(phone);
}

QCoro::Task<bool> OnboardingService::verifyOtp(QString code, QString phone, QString pinId)
{
    co_return co_await repository_->verifyOtp(code, phone, pinId);
}

QCoro::Task<PinResetCodeRequestResult> OnboardingService::requestPinResetCode(
    QString language, QString phone)
{
    co_return co_await repository_->requestPinResetCode(language, phone);
}

// All arguments are QStrings, so a swapped pair still compiles; note that confirmPinReset orders
// its own differently, with the new PIN first.
QCoro::Task<PinResetCodeConfirmResult> OnboardingService::confirmPinResetCode(
    QString code, QString newPin, QString phone)
{
    co_return co_await repository_->confirmPinResetCode(code, newPin, phone);
}

QCoro::Task<PinResetTokenInfo> OnboardingService::validatePinResetToken(QString token)
{
    co_return co_await repository_->validatePinResetToken(token);
}

QCoro::Task<PinResetConfirmResult> OnboardingService::confirmPinReset(
    QString newPin, QString phone, QString token)
{
    co_return co_await repository_->confirmPinReset(newPin, phone, token);
}

} // namespace kivora
