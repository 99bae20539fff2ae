#pragma once

#include "core/utils/ordered_json.h"
#include "core/utils/value_notifier.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// The signed-in user's profile (user document and businesses) as last read from the cloud, per
// user in the preferences, so that the shell, the business screens and receipts work offline.
class BusinessProfileService {
public:
    BusinessProfileService() = delete;

    // Rises after a business was created, edited or switched; listeners reload the profile.
    static ValueNotifier<int>& updatedNotifier();

    // `profile`: the user document's fields with "businesses" set to the business maps. Every
    // error is swallowed (the previous copy stays).
    static QCoro::Task<void> cacheProfile(QString uid, QVariantMap profile);
    // The stored object, keys in their stored order; none when absent or unreadable.
    static QCoro::Task<std::optional<OrderedMap>> loadCachedProfile(QString uid);
    static void notifyUpdated();

    // The business map reduced to the keys a cached copy keeps, with text, number or truth
    // values only.
    static OrderedMap cacheableBusiness(const QVariantMap& business);

    static QString cacheKey(const QString& uid);
};

} // namespace kivora
