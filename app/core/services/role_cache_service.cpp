/*
 * Keeps a user's role and resolved business id as text entries in secure storage and gives them
 * back only when the stored uid equals the one asked for. The public methods just start free
 * coroutines, handing each its own copy of the storage client. Role and business id are saved
 * separately but share the one uid entry. Saving and loading absorb standard exceptions, while
 * clearing passes the first failure on.
 */
#include "core/services/role_cache_service.h"

#include "core/utils/path_segment.h"

#include <QDebug>

#include <vector>

namespace kivora {

namespace {

// A missing or null field becomes an empty text, so a member's three entries are written even when
// the profile lacks some of them.
QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

QCoro::Task<> saveProfile(SecureStorageClient storage, QString uid, QVariantMap profile)
{
    try {
        const QVariant member = profile.value(QStringLiteral("isTeamMember"));
        // Only a real boolean counts: a profile holding the text "true" is saved as a non-member.
        const bool isTeamMember = member.typeId() == QMetaType::Bool && member.toBool();
        co_await storage.write(RoleCacheService::uidKey, uid);
        co_await storage.write(RoleCacheService::isTeamMemberKey,
            isTeamMember ? QStringLiteral("true") : QStringLiteral("false"));
        if (isTeamMember) {
            co_await storage.write(
                RoleCacheService::ownerUidKey, textOf(profile.value(QStringLiteral("ownerUid"))));
            co_await storage.write(RoleCacheService::businessIdKey,
                textOf(profile.value(QStringLiteral("businessId"))));
            co_await storage.write(
                RoleCacheService::memberIdKey, textOf(profile.value(QStringLiteral("memberId"))));
        } else {
            // A former member's ids must not stay behind once the role says non-member.
            co_await storage.remove(RoleCacheService::ownerUidKey);
            co_await storage.remove(RoleCacheService::businessIdKey);
            co_await storage.remove(RoleCacheService::memberIdKey);
        }
    } catch (const std::exception&) {
        // The cache only speeds up an offline start; the cloud copy stays the truth.
    }
}

QCoro::Task<std::optional<QVariantMap>> loadProfile(SecureStorageClient storage, QString uid)
{
    try {
        const std::optional<QString> stored = co_await storage.read(RoleCacheService::uidKey);
        // An absent uid entry also differs from uid, so an empty cache ends here like one of
        // another user.
        if (stored != uid)
            co_return std::nullopt;
        const std::optional<QString> member
            = co_await storage.read(RoleCacheService::isTeamMemberKey);
        // The uid can be present without a role, because saveBusiness writes it too; that is not
        // the same as a stored "false".
        if (!member)
            co_return std::nullopt;
        QVariantMap profile;
        const bool isTeamMember = *member == QLatin1String("true");
        profile.insert(QStringLiteral("isTeamMember"), isTeamMember);
        if (isTeamMember) {
            const std::optional<QString> owner
                = co_await storage.read(RoleCacheService::ownerUidKey);
            const std::optional<QString> business
                = co_await storage.read(RoleCacheService::businessIdKey);
            const std::optional<QString> memberId
                = co_await storage.read(RoleCacheService::memberIdKey);
            // A member's missing id is returned as an empty text and does not reject the profile;
            // callers have to expect empty values.
            profile.insert(QStringLiteral("ownerUid"), owner.value_or(QString()));
            profile.insert(QStringLiteral("businessId"), business.value_or(QString()));
            profile.insert(QStringLiteral("memberId"), memberId.value_or(QString()));
        }
        co_return profile;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> saveBusiness(SecureStorageClient storage, QString uid, QString businessId)
{
    try {
        co_await storage.write(RoleCacheService::uidKey, uid);
        co_await storage.write(RoleCacheService::resolvedBusinessIdKey, businessId);
    } catch (const std::exception&) {
    }
}

QCoro::Task<std::optional<QString>> loadBusiness(SecureStorageClient storage, QString uid)
{
    try {
        const std::optional<QString> stored = co_await storage.read(RoleCacheService::uidKey);
        if (stored != uid)
            co_return std::nullopt;
        const std::optional<QString> id
            = co_await storage.read(RoleCacheService::resolvedBusinessIdKey);
        if (!id)
            co_return std::nullopt;
        // The stored id goes through PathSegment::valid again on the way out, so a value that is
        // not a usable path segment is not handed to callers as it stands.
        co_return PathSegment::valid(*id);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// QCoro tasks begin running when they are created, so the first loop starts all the deletions and
// the second only collects their results.
QCoro::Task<> clearAll(SecureStorageClient storage)
{
    std::vector<QCoro::Task<>> deletes;
    for (const QString& key : RoleCacheService::allKeys())
        deletes.push_back(storage.remove(key));
    std::exception_ptr first;
    for (auto& d : deletes) {
        try {
            co_await std::move(d);
        } catch (...) {
            // Kept until the loop is over: throwing here would leave the remaining deletions
            // unawaited and their failures unseen.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace

QStringList RoleCacheService::allKeys()
{
    return { uidKey, isTeamMemberKey, ownerUidKey, businessIdKey, memberIdKey,
        resolvedBusinessIdKey };
}

// Not a coroutine itself: the storage client is copied into the one it starts, so the returned
// task does not depend on this object staying alive.
QCoro::Task<> RoleCacheService::save(QString uid, QVariantMap profile) const
{
    return saveProfile(storage_, std::move(uid), std::move(profile));
}

QCoro::Task<std::optional<QVariantMap>> RoleCacheService::load(QString uid) const
{
    return loadProfile(storage_, std::move(uid));
}

QCoro::Task<> RoleCacheService::saveBusinessId(QString uid, QString businessId) const
{
    return saveBusiness(storage_, std::move(uid), std::move(businessId));
}

QCoro::Task<std::optional<QString>> RoleCacheService::loadBusinessId(QString uid) const
{
    return loadBusiness(storage_, std::move(uid));
}

QCoro::Task<> RoleCacheService::clear() const
{
    return clearAll(storage_);
}

} // namespace kivora
