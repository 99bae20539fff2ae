/*
 * Turns a store's untyped values into typed reads, and holds the one store the process shares.
 * Each typed reader fetches through the virtual value() and then goes by the stored type, so an
 * absent key and an unusable value both come out as none. instance() and setInstance() work on the
 * same static pointer, so a store installed before the first instance() call means the settings
 * store is not built there.
 */
#include "core/data/preferences_store.h"

#include "core/data/settings_preferences_store.h"

#include <cmath>

namespace kivora {

namespace {

std::shared_ptr<PreferencesStore>& installedStore()
{
    static std::shared_ptr<PreferencesStore> store;
    return store;
}

} // namespace

// Stores that keep text only (INI files) hand back "true", "12" and so on; the typed readers
// accept those forms and refuse anything else instead of guessing.
std::optional<QString> PreferencesStore::getString(const QString& key) const
{
    const auto v = value(key);
    if (!v || v->typeId() != QMetaType::QString)
        return std::nullopt;
    return v->toString();
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::Bool)
        return v->toBool();
    if (v->typeId() == QMetaType::QString) {
        const QString text = v->toString();
        // The match is exact: "True" or "1" gives none.
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    switch (v->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return v->toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        // The whole text must be a number: "12" gives 12, "12.5" gives none.
        const qint64 n = v->toString().toLongLong(&ok);
        if (ok)
            return n;
        return std::nullopt;
    }
    // A stored double ends here, so 12.0 gives none instead of being cut to an integer.
    default:
        return std::nullopt;
    }
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    double d = 0;
    switch (v->typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        d = v->toDouble(&ok);
        break;
    case QMetaType::QString:
        d = v->toString().toDouble(&ok);
        break;
    default:
        break;
    }
    // Qt parses "inf" and "nan" with ok set, so the finite check is what refuses them.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::QStringList)
        return v->toStringList();
    // An INI file reads a one-element list back as a plain text.
    if (v->typeId() == QMetaType::QString)
        return QStringList { v->toString() };
    if (v->typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : v->toList()) {
            // One item that is not text discards the whole list, so a caller does not get a
            // shortened one.
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            out.append(item.toString());
        }
        return out;
    }
    return std::nullopt;
}

PreferencesStore& PreferencesStore::instance()
{
    auto& store = installedStore();
    if (!store)
        store = std::make_shared<SettingsPreferencesStore>();
    return *store;
}

void PreferencesStore::setInstance(std::shared_ptr<PreferencesStore> store)
{
    // The previous store is destroyed here if nothing else owns it, which ends references obtained
    // from instance(). After a null store, the next instance() builds the settings store.
    installedStore() = std::move(store);
}

} // namespace kivora
