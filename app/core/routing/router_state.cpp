/*
 * Looks up one value that came with a navigation, either in the query or in the extra map.
 */
#include "core/routing/router_state.h"

#include <QVariantMap>

namespace kivora {

std::optional<QString> RouterState::queryParameter(const QString& name) const
{
    // A name present without a value gives an empty string, not none.
    if (!query.hasQueryItem(name)) {
        return std::nullopt;
    }
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

QVariant RouterState::extraEntry(const QString& key) const
{
    if (extra.typeId() == QMetaType::QVariantMap) {
        return extra.toMap().value(key);
    }
    if (extra.typeId() == QMetaType::QVariantHash) {
        return extra.toHash().value(key);
    }
    return {};
}

} // namespace kivora
