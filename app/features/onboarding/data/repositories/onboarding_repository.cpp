/*
 * Carries phone look-up, account creation, sign-in and PIN reset over three channels: server
 * functions through call(), the auth client, and document writes. A new account first consumes its
 * phone verification, then signs in, and only then are its documents written, since they are
 * stored under the uid. PINs are turned into a password by buildAuthPasswordFromPin before they
 * are sent. Failures are treated in three ways: account and sign-in steps throw, PIN reset turns
 * them into result values, and side writes such as the last activity only log them.
 */
#include "features/onboarding/data/repositories/onboarding_repository.h"

#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/write_batch.h"
#include "core/services/callable_function_exception.h"
#include "core/utils/path_segment.h"
#include "features/auth/domain/pin_auth_password.h"
#include "phone/phone_number_utils.h"

#include <QDebug>
#include <QRandomGenerator>

#include <stdexcept>

namespace kivora {

namespace {

// Gives the text only if the value really is a string; a missing key or a number 42 both give an
// empty string, with no conversion.
QString text(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Unlike text(), keeps a missing value apart from an empty one: no key gives nullopt, while ""
// gives an empty string.
std::optional<QString> optionalText(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

// Only a real boolean true counts. A missing flag, the number 1 or the string "true" read as
// false, so a malformed reply can't pass for consent.
bool isTrue(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// The codes for an address and password that don't fit together. Others, such as a network error,
// say nothing about the password and are left to the caller.
bool isSignInMismatch(const QString& code)
{
    return code == QLatin1String("user-not-found") || code == QLatin1String("wrong-password")
        || code == QLatin1String("invalid-credential");
}

// An id placed in a document path must be one segment.
QString segment(const QString& id, const char* what)
{
    // Throws instead of returning a flag, so the check can stand inside a path expression and no
    // reference is made from a refused id.
    if (!PathSegment::isValid(id))
        throw CloudException(QStringLiteral("invalid-argument"),
            QStringLiteral("%1 is not a document id.").arg(QLatin1String(what)));
    return id;
}

// A new document id of 20 letters and digits, as the database client makes them.
QString newDocumentId()
{
    static const char alphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    // sizeof counts the closing null character, so 1 is taken off: 63 - 1 = 62, and bounded(62)
    // picks an index from 0 to 61.
    for (int i = 0; i < 20; ++i)
        id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return id;
}

} // namespace

OnboardingRepository::OnboardingRepository(
    CloudDocuments documents, CloudAuth* auth, AppFunctions functions)
    : documents_(std::move(documents))
    , auth_(auth)
    , functions_(std::move(functions))
{
}

// The common way to the server functions. The arguments are taken by value because the coroutine
// may outlive the caller's own variables.
QCoro::Task<QVariantMap> OnboardingRepository::call(QString name, QVariantMap data) const
{
    const AppCallable callable = functions_.callable(name);
    // Named first: GCC 12 mishandles a temporary built inside co_await.
    QCoro::Task<AppCallableResult<QVariant>> pending = callable.call<QVariant>(std::move(data));
    const AppCallableResult<QVariant> result = co_await std::move(pending);
    // An empty reply is accepted and becomes an empty map, in which the readers above find each
    // field missing. A list or a string is refused here, since toMap() would silently turn it into
    // an empty map too.
    if (result.data.isValid() && !result.data.isNull()
        && result.data.typeId() != QMetaType::QVariantMap)
        throw CallableFunctionException(
            QStringLiteral("internal"), QStringLiteral("The reply is not a map."));
    co_return result.data.toMap();
}

// ---- Phone look-up.

UserLookupResult OnboardingRepository::lookupResultFrom(const QVariantMap& reply)
{
    // The kind decides which variant is built. A missing kind reads as empty, matches none of the
    // three and ends in the throw below.
    const QString kind = text(reply, "kind");
    if (kind == QLatin1String("newUser"))
        return NewUser {};
    if (kind == QLatin1String("returningUser")) {
        ReturningUser r;
        r.userId = text(reply, "userId");
        r.name = text(reply, "name");
        std::tie(r.firstName, r.lastName) = splitPersonName(r.name);
        r.city = text(reply, "city");
        r.role = text(reply, "role");
        r.phoneVerified = isTrue(reply, "phoneVerified");
        for (const QVariant& entry : reply.value(QStringLiteral("businesses")).toList()) {
            const QVariantMap b = entry.toMap();
            BusinessSummary summary { text(b, "id"), text(b, "businessName"),
                text(b, "businessType"), optionalText(b, "logoUrl") };
            // An address of spaces only becomes an empty string here, not nullopt.
            if (summary.logoUrl)
                summary.logoUrl = summary.logoUrl->trimmed();
            r.businesses.append(summary);
        }
        // The first business is repeated in the flat fields as the one in use. Without businesses
        // those fields keep their defaults.
        if (!r.businesses.isEmpty()) {
            const BusinessSummary& first = r.businesses.front();
            r.businessId = first.id;
            r.businessName = first.businessName;
            r.businessType = first.businessType;
            r.logoUrl = first.logoUrl;
        }
        return r;
    }
    if (kind == QLatin1String("teamMember")) {
        TeamMemberPending m;
        m.memberId = text(reply, "memberId");
        m.name = text(reply, "name");
        m.role = text(reply, "role");
        m.businessName = text(reply, "businessName");
        m.ownerUid = text(reply, "ownerUid");
        m.businessId = text(reply, "businessId");
        m.inviteId = text(reply, "inviteId");
        m.email = text(reply, "email");
        return m;
    }
    // An unknown kind is an error and not a new user, so that an unexpected reply can't lead an
    // existing user into creating an account.
    throw std::invalid_argument("unknown look-up reply");
}

QCoro::Task<UserLookupResult> OnboardingRepository::lookupByPhone(QString phone) const
{
    QVariantMap data;
    // Sent in canonical form, so that different ways of writing one number lead to the same
    // look-up.
    data.insert(QStringLiteral("phone"), PhoneNumberUtils::canonical(phone));
    const QVariantMap reply = co_await call(QStringLiteral("lookupPhone"), std::move(data));
    co_return lookupResultFrom(reply);
}

// ---- Accounts.

QCoro::Task<QString> OnboardingRepository::signExistingAccount(
    QString email, QString password) const
{
    // A mismatch falls through to the throw at the end, where it becomes email-already-in-use;
    // other errors leave here unchanged. The caller can thus tell a different PIN from a failed
    // connection.
    try {
        const CloudUser user = co_await auth_->signInWithEmailAndPassword(email, password);
        co_return user.uid;
    } catch (const CloudException& e) {
        if (!isSignInMismatch(e.code()))
            throw;
    }
    throw CloudException(QStringLiteral("email-already-in-use"),
        QStringLiteral("Auth account exists for this phone but the PIN-derived password did not "
                       "match."));
}

QCoro::Task<AccountEntry> OnboardingRepository::createAuthAccountAfterOtp(
    QString phone, QString password, QString pinId) const
{
    // There are three ways through: without a verification only a plain sign-in is tried, an
    // account that existed is signed in, and otherwise one is created. The flag in the result says
    // whether the account was made by this call, which decides if a later failure may delete it.
    const QString email = PhoneNumberUtils::authEmail(phone);
    bool existed = false;
    // Kept for after the block, because C++ doesn't allow co_await inside a catch handler and the
    // fallback has to await a sign-in.
    std::optional<CallableFunctionException> expired;
    try {
        existed = co_await consumeOtpVerification(phone, password, pinId);
    } catch (const CallableFunctionException& e) {
        // Only this code leads to the fallback. Other failures don't say that the verification is
        // gone, so they go to the caller.
        if (e.code() != QLatin1String("failed-precondition"))
            throw;
        expired = e;
    }
    if (expired) {
        // No verification left: the account may still open with this PIN.
        std::optional<CloudUser> user;
        try {
            user = co_await auth_->signInWithEmailAndPassword(email, password);
        } catch (const CloudException&) {
        }
        // The caller gets the first error, not that of the sign-in: what has to be done is to
        // verify the phone again.
        if (!user)
            throw *expired;
        co_return AccountEntry { user->uid, false };
    }
    if (existed) {
        // The verification alone doesn't open an account that was there before; the password made
        // from the PIN has to match as well.
        const QString uid = co_await signExistingAccount(email, password);
        co_return AccountEntry { uid, false };
    }
    // The server made the account with this password when it consumed the verification; the
    // identity service refuses sign-up in the sign-in domain and reports it as existing.
    try {
        const CloudUser user = co_await auth_->createUserWithEmailAndPassword(email, password);
        co_return AccountEntry { user.uid, true };
    } catch (const CloudException& e) {
        // Existing is the expected answer for an account the server has just made, so it leads on
        // to the sign-in below. Other codes are real failures.
        if (e.code() != QLatin1String("email-already-in-use"))
            throw;
    }
    const QString uid = co_await signExistingAccount(email, password);
    // Reported as made now although sign-up was refused: the server said that no account existed
    // before, so it came from this very call and may be removed if a later step fails.
    co_return AccountEntry { uid, true };
}

QCoro::Task<AccountEntry> OnboardingRepository::createNewUserAccount(
    QString phone, QString pin, QString pinId) const
{
    const QString password = buildAuthPasswordFromPin(phone, pin);
    co_return co_await createAuthAccountAfterOtp(phone, password, pinId);
}

// No document, no selected business and a failed read all give nullopt, so the caller can't take
// nullopt as proof that the user has no business.
QCoro::Task<std::optional<QString>> OnboardingRepository::getExistingBusinessId(QString uid) const
{
    try {
        const DocumentSnapshot snap
            = co_await documents_.doc(QStringLiteral("users/") + segment(uid, "uid")).get();
        if (!snap.exists())
            co_return std::nullopt;
        const QString id = text(snap.data(), "selectedBusinessId");
        if (id.isEmpty())
            co_return std::nullopt;
        co_return id;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> OnboardingRepository::saveNewOwner(OnboardingState state, QString uid) const
{
    // A marker that the server replaces with its own time, so the dates don't depend on the
    // device's clock.
    const QVariant now = CloudFieldValue::serverTimestamp();
    // The id is made on the client, so the user's document can name the business before either of
    // them is stored.
    const DocumentReference business
        = documents_.collection(QStringLiteral("businesses")).doc(newDocumentId());
    const QString businessId = business.id();
    const QString fullName = state.fullName();
    const QVariantMap businessData {
        { QStringLiteral("ownerUid"), uid },
        { QStringLiteral("ownerName"), fullName },
        { QStringLiteral("businessName"), state.businessName },
        { QStringLiteral("businessCategory"), state.businessType },
        { QStringLiteral("city"), state.city },
        { QStringLiteral("region"), state.businessRegion },
        { QStringLiteral("district"), state.businessDistrict },
        { QStringLiteral("country"), state.businessCountry },
        { QStringLiteral("websiteUrl"), state.websiteUrl },
        { QStringLiteral("hasWebsite"), state.hasWebsite },
        { QStringLiteral("websiteInterest"), state.websiteInterest },
        { QStringLiteral("isActive"), true },
        { QStringLiteral("staffCount"), qint64(0) },
        { QStringLiteral("createdAt"), now },
        { QStringLiteral("updatedAt"), now },
    };
    const QVariantMap userData {
        { QStringLiteral("phone"), PhoneNumberUtils::canonical(state.phone) },
        { QStringLiteral("authEmail"), PhoneNumberUtils::authEmail(state.phone) },
        { QStringLiteral("name"), fullName },
        { QStringLiteral("firstName"), state.firstName },
        { QStringLiteral("lastName"), state.lastName },
        { QStringLiteral("email"), state.email },
        { QStringLiteral("language"), appLanguageCode(state.language) },
        { QStringLiteral("isTeamMember"), false },
        { QStringLiteral("selectedBusinessId"), businessId },
        { QStringLiteral("phoneVerified"), true },
        { QStringLiteral("createdAt"), now },
        { QStringLiteral("lastActiveAt"), now },
    };
    // Both documents go in one batch, so no user can be left pointing to a business that was not
    // stored. A refused uid throws while the batch is being filled, before anything is sent.
    WriteBatch batch = documents_.batch();
    batch.set(business, businessData);
    batch.set(documents_.doc(QStringLiteral("users/") + segment(uid, "uid")), userData);
    co_await batch.commit();
    co_return businessId;
}

// Used to clean up after a failed step. Its own failure is only logged, so that the error which
// led here still reaches the caller.
QCoro::Task<> OnboardingRepository::deleteCurrentAuthUser() const
{
    try {
        co_await auth_->deleteCurrentUser();
    } catch (const std::exception&) {
        qWarning().noquote() << "[Onboarding] account removal failed";
    }
}

QCoro::Task<> OnboardingRepository::signOut() const
{
    try {
        co_await auth_->signOut();
    } catch (const std::exception&) {
        qWarning().noquote() << "[Onboarding] sign-out failed";
    }
}

// Joins an invited person to a team in a fixed order: account, look-up as the signed-in user, one
// batch of documents, then the staff pointer. The setup is taken by value because its ids and role
// are overwritten on the way.
QCoro::Task<> OnboardingRepository::createTeamMemberAccount(TeamMemberSetup s) const
{
    const QString password = buildAuthPasswordFromPin(s.phone, s.pin);
    const AccountEntry account = co_await createAuthAccountAfterOtp(s.phone, password, s.pinId);
    const QString uid = account.uid;
    // Signed in as the phone's holder now: the ids that join the team come from the cloud's
    // answer to them, never from the look-up made before the code.
    std::optional<TeamMemberPending> joined;
    // Holds the look-up's error until the clean-up below, which has to await and so can't run
    // inside the handler.
    std::exception_ptr lookupFailed;
    try {
        const UserLookupResult found = co_await lookupByPhone(s.phone);
        // Another kind of reply, or an invitation without a member id, counts as not invited and
        // ends in the branch below.
        if (const auto* m = std::get_if<TeamMemberPending>(&found); m && !m->memberId.isEmpty())
            joined = *m;
    } catch (...) {
        lookupFailed = std::current_exception();
    }
    if (!joined) {
        // Only an account made by this call is removed; one that existed before belongs to the
        // user and stays.
        if (account.createdNow)
            co_await deleteCurrentAuthUser();
        // A failed look-up is passed on as it was. The general message is for a look-up that
        // worked but found no invitation.
        if (lookupFailed)
            std::rethrow_exception(lookupFailed);
        throw std::runtime_error("The invitation is no longer open.");
    }
    // These five come from the server's answer, while the name and email stay as the user entered
    // them.
    s.memberId = joined->memberId;
    s.ownerUid = joined->ownerUid;
    s.businessId = joined->businessId;
    s.inviteId = joined->inviteId;
    s.role = joined->role;
    const auto [first, last] = splitPersonName(s.name);
    const QString canonical = PhoneNumberUtils::canonical(s.phone);
    const QVariant now = CloudFieldValue::serverTimestamp();

    // Everything that makes the person a member goes in one batch, so an invitation can't be
    // marked accepted while the staff record stays inactive.
    WriteBatch batch = documents_.batch();
    batch.set(documents_.doc(QStringLiteral("users/") + segment(uid, "uid")),
        QVariantMap {
            { QStringLiteral("phone"), canonical },
            { QStringLiteral("name"), s.name },
            { QStringLiteral("firstName"), first },
            { QStringLiteral("lastName"), last },
            { QStringLiteral("email"), s.email },
            { QStringLiteral("role"), s.role },
            { QStringLiteral("isTeamMember"), true },
            { QStringLiteral("ownerUid"), s.ownerUid },
            { QStringLiteral("businessId"), s.businessId },
            { QStringLiteral("memberId"), s.memberId },
            { QStringLiteral("phoneVerified"), true },
            { QStringLiteral("createdAt"), now },
            { QStringLiteral("lastActiveAt"), now },
        });
    // The uid can be used directly, as segment() has already checked it for the users document
    // above.
    batch.set(documents_.doc(QStringLiteral("workers/") + uid),
        QVariantMap {
            { QStringLiteral("name"), s.name },
            { QStringLiteral("firstName"), first },
            { QStringLiteral("lastName"), last },
            { QStringLiteral("phone"), canonical },
            { QStringLiteral("createdAt"), now },
        });
    // The member id is known to be filled at this point, so in effect this asks whether the
    // invitation named a business.
    const bool hasMember = !s.businessId.isEmpty() && !s.memberId.isEmpty();
    if (hasMember) {
        QVariantMap activation {
            { QStringLiteral("status"), QStringLiteral("active") },
            { QStringLiteral("workerUid"), uid },
            { QStringLiteral("acceptedAt"), now },
            { QStringLiteral("updatedAt"), now },
        };
        // An empty email is left out instead of being written to the staff record as an empty
        // string.
        if (!s.email.isEmpty())
            activation.insert(QStringLiteral("email"), s.email);
        batch.set(documents_.doc(QStringLiteral("businesses/%1/staff/%2")
                                     .arg(segment(s.businessId, "business id"),
                                         segment(s.memberId, "member id"))),
            activation, true);
    }
    if (!s.inviteId.isEmpty()) {
        batch.set(documents_.doc(QStringLiteral("pendingInvites/") + segment(s.inviteId, "invite")),
            QVariantMap {
                { QStringLiteral("status"), QStringLiteral("accepted") },
                { QStringLiteral("pinCreated"), true },
                { QStringLiteral("acceptedAt"), now },
                { QStringLiteral("uid"), uid },
            },
            true);
    }
    // Again carried out of the handler, because removing the account has to be awaited.
    std::exception_ptr failed;
    try {
        co_await batch.commit();
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        // Nothing of the member was stored: an account made just now would block a retry
        // with another PIN.
        if (account.createdNow)
            co_await deleteCurrentAuthUser();
        std::rethrow_exception(failed);
    }
    // Without a business and member there is no staff record for a pointer to refer to.
    if (!hasMember)
        co_return;
    // The pointer copies the member record's permissions on the server; a failure here is
    // repaired at the next sign-in.
    try {
        QVariantMap data { { QStringLiteral("businessId"), s.businessId },
            { QStringLiteral("memberId"), s.memberId } };
        co_await call(QStringLiteral("ensureStaffPointer"), std::move(data));
    } catch (const std::exception&) {
        qWarning().noquote() << "[Onboarding] staff pointer left to the next sign-in";
    }
}

// ---- Sign-in.

QCoro::Task<> OnboardingRepository::loginWithPin(QString phone, QString pin) const
{
    // The password and the sign-in address both come from the phone, so both use its canonical
    // form; otherwise the same number typed another way would not match.
    const QString password
        = buildAuthPasswordFromPin(PhoneNumberUtils::canonical(phone), pin);
    // Only the phone's own identity: a wrong PIN then always reaches the one account the
    // identity service counts failures for.
    co_await auth_->signInWithEmailAndPassword(PhoneNumberUtils::authEmail(phone), password);
}

QCoro::Task<> OnboardingRepository::setSelectedBusiness(QString uid, QString businessId) const
{
    // With either id empty nothing is written, so a stored selection can't be replaced by an empty
    // one.
    if (uid.isEmpty() || businessId.isEmpty())
        co_return;
    try {
        // segment() is called inside the try, so a refused uid is logged like a failed write and
        // doesn't reach the caller.
        co_await documents_.doc(QStringLiteral("users/") + segment(uid, "uid"))
            .set(QVariantMap {
                     { QStringLiteral("defaultContext"), QStringLiteral("business:") + businessId },
                     { QStringLiteral("defaultAccountType"), QStringLiteral("business") },
                     { QStringLiteral("selectedBusinessId"), businessId },
                 },
                true);
    } catch (const std::exception&) {
        qWarning().noquote() << "[Onboarding] selected business not stored";
    }
}

QCoro::Task<> OnboardingRepository::touchLastActive(QString uid) const
{
    // A side note to the session: a failure is logged and never stops the flow that called it.
    try {
        co_await documents_.doc(QStringLiteral("users/") + segment(uid, "uid"))
            .update(QVariantMap {
                { QStringLiteral("lastActiveAt"), CloudFieldValue::serverTimestamp() } });
    } catch (const std::exception&) {
        qWarning().noquote() << "[Onboarding] last activity not stored";
    }
}

// ---- Verification.

QCoro::Task<OnboardingRepository::OtpRequest> OnboardingRepository::sendOtp(QString phone) const
{
    QVariantMap data { { QStringLiteral("phone"), PhoneNumberUtils::canonical(phone) } };
    const QVariantMap reply = co_await call(QStringLiteral("sendBeemOtp"), std::move(data));
    // A reply without these fields gives false and an empty pinId; consumeOtpVerification() leaves
    // an empty one out of its request.
    co_return OtpRequest { isTrue(reply, "bypassed"), text(reply, "pinId") };
}

QCoro::Task<bool> OnboardingRepository::verifyOtp(QString code, QString phone, QString pinId) const
{
    // The key "pin" carries the code the user received, not the PIN of the account.
    QVariantMap data { { QStringLiteral("phone"), PhoneNumberUtils::canonical(phone) },
        { QStringLiteral("pinId"), pinId }, { QStringLiteral("pin"), code } };
    const QVariantMap reply = co_await call(QStringLiteral("verifyBeemOtp"), std::move(data));
    // Only an explicit true counts as verified. A rejected call throws, so false means that the
    // server answered without confirming the code.
    co_return isTrue(reply, "verified");
}

QCoro::Task<bool> OnboardingRepository::consumeOtpVerification(
    QString phone, std::optional<QString> newPassword, QString pinId) const
{
    // The optional values are left out when absent instead of being sent empty, so the server sees
    // a missing key. The answer tells whether an account existed before, and a missing flag reads
    // as not.
    QVariantMap data { { QStringLiteral("phone"), PhoneNumberUtils::canonical(phone) } };
    if (newPassword)
        data.insert(QStringLiteral("newPassword"), *newPassword);
    if (!pinId.isEmpty())
        data.insert(QStringLiteral("pinId"), pinId);
    const QVariantMap reply
        = co_await call(QStringLiteral("consumeOtpVerification"), std::move(data));
    co_return isTrue(reply, "accountExisted");
}

// ---- PIN reset.

QCoro::Task<PinResetCodeRequestResult> OnboardingRepository::requestPinResetCode(
    QString language, QString phone) const
{
    try {
        QVariantMap data { { QStringLiteral("phone"), PhoneNumberUtils::canonical(phone) },
            { QStringLiteral("language"), language } };
        const QVariantMap reply
            = co_await call(QStringLiteral("requestPinResetOtp"), std::move(data));
        // A status other than "sent", a missing one included, is reported as not found.
        if (text(reply, "status") != QLatin1String("sent"))
            co_return PinResetCodeRequestResult { PinResetCodeRequestStatus::notFound, {}, {} };
        co_return PinResetCodeRequestResult { PinResetCodeRequestStatus::sent,
            optionalText(reply, "maskedPhone"), optionalText(reply, "maskedEmail") };
    } catch (const CallableFunctionException& e) {
        // Only the rate limit has a status of its own here. Other codes leave the handler and meet
        // the remaining exceptions at the final return, as failed.
        if (e.code() == QLatin1String("resource-exhausted"))
            co_return PinResetCodeRequestResult { PinResetCodeRequestStatus::rateLimited, {}, {} };
    } catch (const std::exception&) {
    }
    co_return PinResetCodeRequestResult { PinResetCodeRequestStatus::failed, {}, {} };
}

QCoro::Task<PinResetCodeConfirmResult> OnboardingRepository::confirmPinResetCode(
    QString code, QString newPin, QString phone) const
{
    try {
        // The new password is built from the same canonical phone that loginWithPin() uses, or the
        // new PIN would not open the account afterwards.
        const QString canonical = PhoneNumberUtils::canonical(phone);
        QVariantMap data { { QStringLiteral("phone"), canonical },
            { QStringLiteral("code"), code },
            { QStringLiteral("newPassword"), buildAuthPasswordFromPin(canonical, newPin) } };
        co_await call(QStringLiteral("confirmPinResetOtp"), std::move(data));
        co_return PinResetCodeConfirmResult { PinResetCodeConfirmStatus::ok, {} };
    } catch (const CallableFunctionException& e) {
        if (e.code() == QLatin1String("permission-denied")) {
            // Stays empty unless the server sent a usable number: details with remainingAttempts 2
            // give 2, while missing details or a text such as "two" give nullopt. A wrong code is
            // thus reported even without a count.
            std::optional<int> remaining;
            if (e.details().typeId() == QMetaType::QVariantMap) {
                const QVariant v = e.details().toMap().value(QStringLiteral("remainingAttempts"));
                bool ok = false;
                const int n = v.toInt(&ok);
                if (ok && v.isValid())
                    remaining = n;
            }
            co_return PinResetCodeConfirmResult { PinResetCodeConfirmStatus::wrongCode, remaining };
        }
        // On this call the code stands for an expired reset code; in createAuthAccountAfterOtp()
        // the same one means a missing phone verification. The meaning depends on the function
        // called.
        if (e.code() == QLatin1String("failed-precondition"))
            co_return PinResetCodeConfirmResult { PinResetCodeConfirmStatus::expired, {} };
        if (e.code() == QLatin1String("resource-exhausted"))
            co_return PinResetCodeConfirmResult { PinResetCodeConfirmStatus::tooManyAttempts, {} };
    } catch (const std::exception&) {
    }
    co_return PinResetCodeConfirmResult { PinResetCodeConfirmStatus::failed, {} };
}

QCoro::Task<PinResetTokenInfo> OnboardingRepository::validatePinResetToken(QString token) const
{
    try {
        QVariantMap data { { QStringLiteral("token"), token } };
        const QVariantMap reply
            = co_await call(QStringLiteral("validatePinResetToken"), std::move(data));
        if (isTrue(reply, "valid"))
            co_return PinResetTokenInfo { true, std::nullopt, text(reply, "phone"),
                text(reply, "maskedEmail") };
        // Used and expired are told apart; another reason, or none, becomes invalid.
        const QString reason = text(reply, "reason");
        const PinResetTokenProblem problem = reason == QLatin1String("used")
            ? PinResetTokenProblem::used
            : reason == QLatin1String("expired") ? PinResetTokenProblem::expired
                                                 : PinResetTokenProblem::invalid;
        co_return PinResetTokenInfo { false, problem, std::nullopt, std::nullopt };
    } catch (const std::exception&) {
    }
    // Differs from invalid: the call itself failed, so nothing is known about the token.
    co_return PinResetTokenInfo { false, PinResetTokenProblem::error, std::nullopt, std::nullopt };
}

QCoro::Task<PinResetConfirmResult> OnboardingRepository::confirmPinReset(
    QString newPin, QString phone, QString token) const
{
    try {
        QVariantMap data { { QStringLiteral("token"), token },
            { QStringLiteral("newPassword"), buildAuthPasswordFromPin(phone, newPin) } };
        // The reply is not looked at; returning without an exception is what counts as success.
        co_await call(QStringLiteral("confirmPinReset"), std::move(data));
        co_return PinResetConfirmResult::ok;
    } catch (const CallableFunctionException& e) {
        // The token was refused, so the user needs a new link. Trying again with the same one is
        // for the failed result at the end.
        if (e.code() == QLatin1String("failed-precondition"))
            co_return PinResetConfirmResult::linkNoLongerValid;
        if (e.code() == QLatin1String("resource-exhausted"))
            co_return PinResetConfirmResult::tooManyAttempts;
    } catch (const std::exception&) {
    }
    co_return PinResetConfirmResult::failed;
}

QCoro::Task<PinResetLinkRequestResult> OnboardingRepository::requestPinReset(
    QString phone, QString language) const
{
    try {
        QVariantMap data { { QStringLiteral("phone"), PhoneNumberUtils::canonical(phone) },
            { QStringLiteral("language"), language } };
        const QVariantMap reply = co_await call(QStringLiteral("requestPinReset"), std::move(data));
        const QString status = text(reply, "status");
        if (status == QLatin1String("sent"))
            co_return PinResetLinkRequestResult { PinResetLinkStatus::sent,
                optionalText(reply, "maskedEmail") };
        // Kept apart from not found: the account is there but has no address to send a link to, so
        // the user can be shown another way. An unknown status falls to not found.
        if (status == QLatin1String("no_email"))
            co_return PinResetLinkRequestResult { PinResetLinkStatus::noEmail, {} };
        co_return PinResetLinkRequestResult { PinResetLinkStatus::notFound, {} };
    } catch (const CallableFunctionException& e) {
        if (e.code() == QLatin1String("resource-exhausted"))
            co_return PinResetLinkRequestResult { PinResetLinkStatus::rateLimited, {} };
    } catch (const std::exception&) {
    }
    co_return PinResetLinkRequestResult { PinResetLinkStatus::failed, {} };
}

} // namespace kivora
