#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

class PreferencesStore;

// The little of the user's profile the home page keeps on the device, so that its header and
// card are drawn at once on the next start, and when it was last fetched. A value is never
// removed here, and an empty value never replaces a stored one.
class DashboardProfileCache {
public:
    inline static const QString displayNameKey = QStringLiteral("cached_profile_display_name");
    inline static const QString businessNameKey = QStringLiteral("cached_business_name");
    inline static const QString logoUrlKey = QStringLiteral("cached_business_logo_url");
    inline static const QString businessIdKey = QStringLiteral("cached_business_id");
    inline static const QString fetchedAtKey = QStringLiteral("cached_profile_fetched_at");
    inline static const QString rewardSeenKey = QStringLiteral("dashboard_first_reward_seen");
    // Whose profile the cache holds: on a till shared by several members, another member's
    // name is never the one greeted.
    inline static const QString profileUidKey = QStringLiteral("cached_profile_uid");

    static constexpr qint64 kFreshForMs = 24LL * 60 * 60 * 1000;

    explicit DashboardProfileCache(PreferencesStore& store);

    // "displayName" and a list of one business with "businessName" and "logoUrl", each null
    // when not stored; the map is made even when nothing is stored. The name is null too when
    // it was stored for a user other than `uid`.
    QVariantMap cachedProfile(const QString& uid = {}) const;
    // Writes the non-empty names, the selected business's id and logo of a fetched profile,
    // and whose it is. A write the store refuses is skipped: the cache is a convenience.
    void save(const QVariantMap& profile, const QString& uid = {});

    qint64 fetchedAt() const; // 0 when never
    void stampFetched(qint64 nowMs);
    // A fetch is due when forced, when the business differs from the cached one, when the
    // cache is another user's or of unknown holder, when there was none, or 24 hours or more
    // after the last.
    bool needsFetch(bool force, const QString& currentBusinessId, qint64 nowMs, const QString& uid = {}) const;

    bool rewardSeen() const;
    void markRewardSeen();

    // The profile's selected business: the entry whose "id" is "selectedBusinessId", else the
    // first; none without a non-empty "businesses" list.
    static std::optional<QVariant> selectedBusiness(const std::optional<QVariantMap>& profile);
    // "businessName" trimmed when not empty, else "name" trimmed (possibly empty); none when
    // neither holds a text.
    static std::optional<QString> businessName(const std::optional<QVariantMap>& profile);
    static std::optional<QString> businessLogoUrl(const std::optional<QVariantMap>& profile);
    // The first of "displayName", "name", "fullName" present; a present empty text stops the
    // search. None when none is present.
    static std::optional<QString> storedDisplayName(const std::optional<QVariantMap>& profile);

private:
    void write(const QString& key, const QVariant& value);
    bool heldForOther(const QString& uid) const;

    PreferencesStore* store_;
};

} // namespace kivora
