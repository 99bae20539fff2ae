/*
 * Keeps a reduced copy of a user's profile as JSON text in the preferences, one entry per uid, and
 * reads it back. cacheProfile writes a fixed set of top-level fields and passes each business map
 * through cacheableBusiness; loadCachedProfile parses the stored text. Neither suspends, so with
 * QCoro's eagerly started tasks the work is done when the call returns. Storing a profile does not
 * tell listeners: that takes a separate call to notifyUpdated, which raises a shared counter.
 */
#include "core/services/business_profile_service.h"

#include "core/data/preferences_store.h"

#include <QMetaType>

namespace kivora {

namespace {

// The order here is the key order of the stored object, and a key missing from this list is
// dropped from the cached copy.
const QStringList businessKeys { QStringLiteral("id"), QStringLiteral("businessName"),
    QStringLiteral("name"), QStringLiteral("businessCategory"), QStringLiteral("category"),
    QStringLiteral("city"), QStringLiteral("placeOfBusiness"), QStringLiteral("district"),
    QStringLiteral("phone"), QStringLiteral("email"), QStringLiteral("businessEmail"),
    QStringLiteral("logoUrl"), QStringLiteral("workingHours"), QStringLiteral("facebook"),
    QStringLiteral("instagram"), QStringLiteral("tiktok"), QStringLiteral("websiteUrl"),
    QStringLiteral("website"), QStringLiteral("hasWebsite"), QStringLiteral("websiteInterest"),
    QStringLiteral("x"), QStringLiteral("linkedin") };

// Text, number or truth value, kept with its type: an integer stays an integer.
bool isScalar(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// An absent key or a value of another type gives an empty string, so the number 5 is not stored as
// "5".
QString textOrEmpty(const QVariantMap& profile, const QString& key)
{
    const QVariant v = profile.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

ValueNotifier<int>& BusinessProfileService::updatedNotifier()
{
    static ValueNotifier<int> notifier(0);
    return notifier;
}

QString BusinessProfileService::cacheKey(const QString& uid)
{
    return QStringLiteral("business_profile_cache_v1_") + uid;
}

OrderedMap BusinessProfileService::cacheableBusiness(const QVariantMap& business)
{
    OrderedMap out;
    for (const QString& key : businessKeys) {
        // Absent keys, nulls, lists and maps are left out rather than stored empty: name "A", city
        // null and phone 5 give only name and phone.
        const auto it = business.constFind(key);
        if (it != business.constEnd() && isScalar(*it)) {
            out.insert(key, *it);
        }
    }
    return out;
}

QCoro::Task<void> BusinessProfileService::cacheProfile(QString uid, QVariantMap profile)
{
    try {
        OrderedMap stored;
        stored.insert(QStringLiteral("selectedBusinessId"),
            textOrEmpty(profile, QStringLiteral("selectedBusinessId")));
        stored.insert(QStringLiteral("defaultContext"),
            textOrEmpty(profile, QStringLiteral("defaultContext")));
        stored.insert(QStringLiteral("defaultAccountType"),
            textOrEmpty(profile, QStringLiteral("defaultAccountType")));
        // Only a real truth value counts; the text "true" or the number 1 is stored as false.
        const QVariant teamMember = profile.value(QStringLiteral("isTeamMember"));
        stored.insert(QStringLiteral("isTeamMember"),
            teamMember.typeId() == QMetaType::Bool && teamMember.toBool());
        stored.insert(
            QStringLiteral("businessId"), textOrEmpty(profile, QStringLiteral("businessId")));
        QVariantList businesses;
        const QVariant list = profile.value(QStringLiteral("businesses"));
        // Entries may be plain or ordered maps, and other entries are skipped; a missing list is
        // stored as an empty one.
        if (list.typeId() == QMetaType::QVariantList || list.typeId() == QMetaType::QStringList) {
            for (const QVariant& b : list.toList()) {
                if (b.typeId() == QMetaType::QVariantMap) {
                    businesses.append(cacheableBusiness(b.toMap()).toVariant());
                } else if (b.typeId() == qMetaTypeId<OrderedMap>()) {
                    businesses.append(
                        cacheableBusiness(b.value<OrderedMap>().toVariantMap()).toVariant());
                }
            }
        }
        stored.insert(QStringLiteral("businesses"), businesses);
        // Written in one call after the object is complete, so an error while building it leaves
        // no partial copy.
        PreferencesStore::instance().setString(
            cacheKey(uid), OrderedJson::text(stored));
    } catch (...) {
        // The earlier copy stays; the caller goes on with what it read.
    }
    co_return;
}

QCoro::Task<std::optional<OrderedMap>> BusinessProfileService::loadCachedProfile(QString uid)
{
    try {
        const std::optional<QString> text = PreferencesStore::instance().getString(cacheKey(uid));
        if (!text || text->isEmpty()) {
            co_return std::nullopt;
        }
        co_return OrderedJson::parseObject(text->toUtf8());
    } catch (...) {
        co_return std::nullopt;
    }
}

void BusinessProfileService::notifyUpdated()
{
    // Adding one makes the value differ from the previous one on each call.
    updatedNotifier().setValue(updatedNotifier().value() + 1);
}

} // namespace kivora
