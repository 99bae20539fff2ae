#pragma once

#include "core/platform/secure_storage_client.h"

#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// The last known role and business of the signed-in user, kept in the device's secure store
// so that a start without a network knows them. Every entry is valid only for the uid stored
// with it. Reads and writes swallow store failures (a read then gives none); clear reports
// them.
class RoleCacheService {
public:
    inline static const QString uidKey = QStringLiteral("vyra_role_uid");
    inline static const QString isTeamMemberKey = QStringLiteral("vyra_role_isTeamMember");
    inline static const QString ownerUidKey = QStringLiteral("vyra_role_ownerUid");
    inline static const QString businessIdKey = QStringLiteral("vyra_role_businessId");
    inline static const QString memberIdKey = QStringLiteral("vyra_role_memberId");
    inline static const QString resolvedBusinessIdKey = QStringLiteral("vyra_resolved_business_id");
    static QStringList allKeys();

    explicit RoleCacheService(SecureStorageClient storage = SecureStorageClient())
        : storage_(std::move(storage))
    {
    }

    // Keeps the profile's team-member fields for uid (or removes them for a non-member).
    QCoro::Task<> save(QString uid, QVariantMap profile) const;
    // {isTeamMember, and for a member ownerUid, businessId, memberId}; none when the cache
    // belongs to another uid, is incomplete or cannot be read.
    QCoro::Task<std::optional<QVariantMap>> load(QString uid) const;
    QCoro::Task<> saveBusinessId(QString uid, QString businessId) const;
    // The last resolved business of uid; none for another uid, an empty or invalid id, or a
    // failed read.
    QCoro::Task<std::optional<QString>> loadBusinessId(QString uid) const;
    // Deletes all six entries at once and waits for all; the first failure is rethrown.
    QCoro::Task<> clear() const;

private:
    SecureStorageClient storage_;
};

} // namespace kivora
