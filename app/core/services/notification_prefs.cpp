/*
 * Converts the notification switches to and from JSON through one table that pairs each key with a
 * pointer to its member, so reading and writing share the same names. Reading starts with
 * everything on and lays the stored values over that; copyWith gives a changed copy and leaves the
 * original alone.
 */
#include "core/services/notification_prefs.h"

#include "core/utils/ordered_json.h"

#include <array>

namespace kivora {

namespace {

using Field = bool NotificationPrefs::*;
struct Key {
    const char* name;
    Field field;
};
// A switch left out of this table would be neither stored nor read back. toJson inserts the keys
// in this order.
constexpr std::array<Key, 5> keys { Key { "masterEnabled", &NotificationPrefs::masterEnabled },
    Key { "lowStockEnabled", &NotificationPrefs::lowStockEnabled },
    Key { "overdueDebtEnabled", &NotificationPrefs::overdueDebtEnabled },
    Key { "overdueInvoiceEnabled", &NotificationPrefs::overdueInvoiceEnabled },
    Key { "syncFailureEnabled", &NotificationPrefs::syncFailureEnabled } };

} // namespace

NotificationPrefs NotificationPrefs::fromJson(const QString& text)
{
    const std::optional<OrderedMap> object = OrderedJson::parseObject(text.toUtf8());
    if (!object) {
        return {};
    }
    NotificationPrefs prefs;
    for (const Key& key : keys) {
        const QString name = QString::fromLatin1(key.name);
        const QVariant value = object->value(name);
        // An absent key gives an invalid variant, and a JSON null can arrive in two forms; in each
        // case the member keeps its default.
        if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr) {
            continue;
        }
        // One value of another type also discards the switches already read: masterEnabled false
        // followed by lowStockEnabled 1 gives all on, master included.
        if (value.typeId() != QMetaType::Bool) {
            return {};
        }
        prefs.*key.field = value.toBool();
    }
    return prefs;
}

QString NotificationPrefs::toJson() const
{
    OrderedMap map;
    for (const Key& key : keys) {
        map.insert(QString::fromLatin1(key.name), this->*key.field);
    }
    return OrderedJson::text(map);
}

NotificationPrefs NotificationPrefs::copyWith(std::optional<bool> master,
    std::optional<bool> lowStock, std::optional<bool> overdueDebt,
    std::optional<bool> overdueInvoice, std::optional<bool> syncFailure) const
{
    NotificationPrefs next = *this;
    next.masterEnabled = master.value_or(masterEnabled);
    next.lowStockEnabled = lowStock.value_or(lowStockEnabled);
    next.overdueDebtEnabled = overdueDebt.value_or(overdueDebtEnabled);
    next.overdueInvoiceEnabled = overdueInvoice.value_or(overdueInvoiceEnabled);
    next.syncFailureEnabled = syncFailure.value_or(syncFailureEnabled);
    return next;
}

} // namespace kivora
