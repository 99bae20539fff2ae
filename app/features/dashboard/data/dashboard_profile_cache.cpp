/*
 * Keeps a few profile values in the preferences store and decides when the profile has to be
 * fetched again. save() takes the values out of a fetched profile through the static readers, and
 * cachedProfile() rebuilds a small map of the same shape from them. save() doesn't record the
 * time, so a caller must also call stampFetched(), or needsFetch() goes on using the earlier
 * stamp.
 */
#include "features/dashboard/data/dashboard_profile_cache.h"

#include "core/data/preferences_store.h"

#include <QLoggingCategory>
#include <QVariantList>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcDashProfile, "kivora.dashboard.profile")

bool present(const QVariantMap& map, const QString& key)
{
    // A key that is there but holds null counts as absent.
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

QVariant orNull(const std::optional<QString>& text)
{
    // A missing text becomes a null value, so the key itself stays in the map.
    return text ? QVariant(*text) : QVariant();
}

} // namespace

DashboardProfileCache::DashboardProfileCache(PreferencesStore& store)
    : store_(&store)
{
}

// True only when both users are known and differ: with "u1" stored, "u2" gives true, while an
// empty uid or no stored holder gives false. needsFetch() handles the unknown holder separately.
bool DashboardProfileCache::heldForOther(const QString& uid) const
{
    const std::optional<QString> holder = store_->getString(profileUidKey);
    return !uid.isEmpty() && holder && !holder->isEmpty() && *holder != uid;
}

QVariantMap DashboardProfileCache::cachedProfile(const QString& uid) const
{
    const QVariantMap business { { QStringLiteral("businessName"), orNull(store_->getString(businessNameKey)) },
        { QStringLiteral("logoUrl"), orNull(store_->getString(logoUrlKey)) } };
    // Only the name depends on the user; the business name and logo are returned for any uid.
    const std::optional<QString> name = heldForOther(uid) ? std::nullopt : store_->getString(displayNameKey);
    return { { QStringLiteral("displayName"), orNull(name) },
        { QStringLiteral("businesses"), QVariantList { business } } };
}

void DashboardProfileCache::write(const QString& key, const QVariant& value)
{
    // Only a refused write is swallowed; other exceptions reach the caller.
    try {
        store_->setValue(key, value);
    } catch (const PreferencesWriteError& e) {
        qCInfo(lcDashProfile, "Profile cache not written: %s", e.what());
    }
}

void DashboardProfileCache::save(const QVariantMap& profile, const QString& uid)
{
    const auto writeText = [this](const QString& key, const std::optional<QString>& text) {
        if (text && !text->isEmpty())
            write(key, *text);
    };
    writeText(displayNameKey, storedDisplayName(profile));
    writeText(businessNameKey, businessName(profile));
    // A missing id turns into an empty text, which writeText skips.
    const QString selected = profile.value(QStringLiteral("selectedBusinessId")).toString();
    writeText(businessIdKey, selected);
    writeText(logoUrlKey, businessLogoUrl(profile));
    writeText(profileUidKey, uid);
}

qint64 DashboardProfileCache::fetchedAt() const
{
    return store_->getInt(fetchedAtKey).value_or(0);
}

void DashboardProfileCache::stampFetched(qint64 nowMs)
{
    write(fetchedAtKey, nowMs);
}

bool DashboardProfileCache::needsFetch(bool force, const QString& currentBusinessId, qint64 nowMs, const QString& uid) const
{
    if (force || heldForOther(uid))
        return true;
    // A copy of unknown holder is made the signed-in user's by a fetch.
    if (!uid.isEmpty() && fetchedAt() > 0 && store_->getString(profileUidKey).value_or(QString()).isEmpty())
        return true;
    // The businesses are compared only when both ids are known, so a missing one doesn't force a
    // fetch by itself.
    const std::optional<QString> cachedId = store_->getString(businessIdKey);
    if (!currentBusinessId.isEmpty() && cachedId && *cachedId != currentBusinessId)
        return true;
    // The limit is inclusive: 86400000 ms after the last fetch one is due, a millisecond earlier
    // it isn't. No stamp reads as 0 and is due at once.
    const qint64 last = fetchedAt();
    return last <= 0 || nowMs - last >= kFreshForMs;
}

bool DashboardProfileCache::rewardSeen() const
{
    return store_->getBool(rewardSeenKey).value_or(false);
}

void DashboardProfileCache::markRewardSeen()
{
    write(rewardSeenKey, true);
}

// With entries "b1" and "b2", a selected "b2" gives the second, while "b9" or no selection gives
// the first. The first entry is returned without a check of its type, so callers must test that it
// is a map.
std::optional<QVariant> DashboardProfileCache::selectedBusiness(const std::optional<QVariantMap>& profile)
{
    if (!profile)
        return std::nullopt;
    const QVariant list = profile->value(QStringLiteral("businesses"));
    if (list.typeId() != QMetaType::QVariantList || list.toList().isEmpty())
        return std::nullopt;
    const QVariantList businesses = list.toList();
    if (!present(*profile, QStringLiteral("selectedBusinessId")))
        return businesses.first();
    const QVariant selected = profile->value(QStringLiteral("selectedBusinessId"));
    for (const QVariant& entry : businesses) {
        if (entry.typeId() == QMetaType::QVariantMap
            && entry.toMap().value(QStringLiteral("id")) == selected)
            return entry;
    }
    return businesses.first();
}

std::optional<QString> DashboardProfileCache::businessName(const std::optional<QVariantMap>& profile)
{
    const std::optional<QVariant> business = selectedBusiness(profile);
    if (!business || business->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = business->toMap();
    // A businessName of blanks only is passed over in favour of "name".
    const QVariant businessName = map.value(QStringLiteral("businessName"));
    if (isText(businessName) && !businessName.toString().trimmed().isEmpty())
        return businessName.toString().trimmed();
    const QVariant name = map.value(QStringLiteral("name"));
    if (isText(name))
        return name.toString().trimmed();
    return std::nullopt;
}

std::optional<QString> DashboardProfileCache::businessLogoUrl(const std::optional<QVariantMap>& profile)
{
    const std::optional<QVariant> business = selectedBusiness(profile);
    if (!business || business->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant logo = business->toMap().value(QStringLiteral("logoUrl"));
    if (!isText(logo))
        return std::nullopt;
    // May be empty after trimming; save() then leaves the stored logo as it is.
    return logo.toString().trimmed();
}

std::optional<QString> DashboardProfileCache::storedDisplayName(const std::optional<QVariantMap>& profile)
{
    if (!profile)
        return std::nullopt;
    // A null moves on to the next key but an empty text doesn't: a null displayName with name "A"
    // gives "A", an empty displayName gives an empty text, which save() skips.
    for (const char* key : { "displayName", "name", "fullName" }) {
        const QString k = QLatin1String(key);
        if (present(*profile, k))
            return profile->value(k).toString();
    }
    return std::nullopt;
}

} // namespace kivora
