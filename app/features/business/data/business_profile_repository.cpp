/*
 * Builds one profile map per user: the fields of users/{uid} plus a "businesses" list read from
 * the businesses collection. fetchForShell and fetchForManaging check the id, read, store the
 * result through BusinessProfileService and, when something throws, log it and turn to the copy
 * stored earlier. fetchOrThrow neither stores nor falls back, so its exceptions reach the caller.
 * Every business document read here passes through businessMap, which gives each entry an id.
 */
#include "features/business/data/business_profile_repository.h"

#include "core/platform/cloud_query.h"
#include "core/services/business_profile_service.h"
#include "core/utils/path_segment.h"

#include <QLoggingCategory>

#include <stdexcept>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcProfile, "kivora.business.profile")

} // namespace

// A stored "id" field wins; the document id fills in only when that field is absent. Document b1
// holding "id": "x" keeps "x".
QVariantMap BusinessProfileRepository::businessMap(const QString& id, const QVariantMap& fields)
{
    QVariantMap map = fields;
    if (!map.contains(QStringLiteral("id")))
        map.insert(QStringLiteral("id"), id);
    return map;
}

QCoro::Task<QVariantList> BusinessProfileRepository::ownedBusinesses(QString uid) const
{
    const QuerySnapshot owned = co_await documents_.collection(QStringLiteral("businesses"))
                                    .whereEqualTo(QStringLiteral("ownerUid"), uid)
                                    .get();
    // Without a match the list stays empty, so an owner with no business gets an empty
    // "businesses" rather than a missing one.
    QVariantList list;
    for (const DocumentSnapshot& d : owned.docs())
        list.append(businessMap(d.id(), d.data()));
    co_return list;
}

QCoro::Task<std::optional<QVariantMap>> BusinessProfileRepository::cached(QString uid)
{
    const std::optional<OrderedMap> copy = co_await BusinessProfileService::loadCachedProfile(uid);
    if (!copy)
        co_return std::nullopt;
    co_return copy->toVariantMap();
}

QCoro::Task<std::optional<QVariantMap>> BusinessProfileRepository::fetchForShell(QString uid) const
{
    // The uid becomes part of a document path, so one that PathSegment rejects ends here, before
    // any read, the cache included.
    if (!PathSegment::isValid(uid))
        co_return std::nullopt;
    try {
        const DocumentSnapshot user = co_await documents_.doc(QStringLiteral("users/") + uid).get();
        // A missing user document is an answer, not a failure: the result is none, and the cached
        // copy is neither used nor replaced.
        if (!user.exists())
            co_return std::nullopt;
        QVariantMap profile = user.data();
        if (profile.value(QStringLiteral("isTeamMember")).toBool()) {
            const QString businessId = profile.value(QStringLiteral("businessId")).toString().trimmed();
            // With an unusable businessId or a missing business document nothing is inserted, and
            // "businesses" stays as the user document had it, or absent.
            if (PathSegment::isValid(businessId)) {
                const DocumentSnapshot business
                    = co_await documents_.doc(QStringLiteral("businesses/") + businessId).get();
                if (business.exists()) {
                    profile.insert(QStringLiteral("businesses"),
                        QVariantList { businessMap(businessId, business.data()) });
                }
            }
        } else {
            profile.insert(QStringLiteral("businesses"), co_await ownedBusinesses(uid));
        }
        co_await BusinessProfileService::cacheProfile(uid, profile);
        co_return profile;
    } catch (const std::exception& e) {
        qCInfo(lcProfile, "Profile read failed, using the cached copy: %s", e.what());
    }
    // Stands after the handler because C++ forbids co_await inside a catch block.
    co_return co_await cached(uid);
}

QCoro::Task<QVariantMap> BusinessProfileRepository::fetchOrThrow(QString uid) const
{
    if (!PathSegment::isValid(uid))
        throw std::invalid_argument("not a user id");
    const DocumentSnapshot user = co_await documents_.doc(QStringLiteral("users/") + uid).get();
    // An empty map has no "isTeamMember", so a missing user document takes the owner branch below.
    QVariantMap profile = user.exists() ? user.data() : QVariantMap();
    if (profile.value(QStringLiteral("isTeamMember")).toBool()) {
        const QString businessId = profile.value(QStringLiteral("businessId")).toString().trimmed();
        if (PathSegment::isValid(businessId)) {
            const DocumentSnapshot business
                = co_await documents_.doc(QStringLiteral("businesses/") + businessId).get();
            if (business.exists()) {
                profile.insert(QStringLiteral("businesses"),
                    QVariantList { businessMap(businessId, business.data()) });
            }
        }
    } else {
        profile.insert(QStringLiteral("businesses"), co_await ownedBusinesses(uid));
    }
    co_return profile;
}

QCoro::Task<std::optional<QVariantMap>> BusinessProfileRepository::fetchForManaging(
    QString uid) const
{
    if (!PathSegment::isValid(uid))
        co_return std::nullopt;
    try {
        // QCoro tasks start when called, so both reads are under way before the first co_await and
        // the wait is about the longer of the two, not their sum.
        auto userRead = documents_.doc(QStringLiteral("users/") + uid).get();
        auto businessesRead = ownedBusinesses(uid);
        const DocumentSnapshot user = co_await std::move(userRead);
        QVariantMap profile = user.exists() ? user.data() : QVariantMap();
        // Set whatever "isTeamMember" says, replacing any "businesses" in the user document.
        profile.insert(QStringLiteral("businesses"), co_await std::move(businessesRead));
        co_await BusinessProfileService::cacheProfile(uid, profile);
        co_return profile;
    } catch (const std::exception& e) {
        qCInfo(lcProfile, "Profile read failed, using the cached copy: %s", e.what());
    }
    co_return co_await cached(uid);
}

} // namespace kivora
