#include "core/data/settings_preferences_store.h"

#include "core/platform/private_files.h"

namespace kivora {

SettingsPreferencesStore::SettingsPreferencesStore()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kivora"),
        QStringLiteral("Kivora"))
{
    // Sync marks and business ids are the user's alone; an older file is narrowed.
    PrivateFiles::narrow(settings_.fileName());
}

SettingsPreferencesStore::SettingsPreferencesStore(const QString& filePath)
    : settings_(filePath, QSettings::IniFormat)
{
    PrivateFiles::narrow(settings_.fileName());
}

bool SettingsPreferencesStore::contains(const QString& key) const
{
    return settings_.contains(key);
}

std::optional<QVariant> SettingsPreferencesStore::value(const QString& key) const
{
    if (!settings_.contains(key))
        return std::nullopt;
    QVariant v = settings_.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

void SettingsPreferencesStore::setValue(const QString& key, const QVariant& value)
{
    const auto previous = this->value(key);
    settings_.setValue(key, value);
    flushOrRestore(key, previous);
}

void SettingsPreferencesStore::remove(const QString& key)
{
    const auto previous = value(key);
    settings_.remove(key);
    flushOrRestore(key, previous);
}

// QSettings keeps a failed write in its cache; put the old value back so that reads keep
// matching what is on disk.
void SettingsPreferencesStore::flushOrRestore(
    const QString& key, const std::optional<QVariant>& previous)
{
    settings_.sync();
    if (settings_.status() == QSettings::NoError)
        return;
    if (previous)
        settings_.setValue(key, *previous);
    else
        settings_.remove(key);
    throw PreferencesWriteError("Could not save the setting \"" + key.toStdString() + "\" to "
        + settings_.fileName().toStdString());
}

void SettingsPreferencesStore::clear()
{
    settings_.clear();
    settings_.sync();
}

} // namespace kivora
