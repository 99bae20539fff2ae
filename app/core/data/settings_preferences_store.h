#pragma once

#include "core/data/preferences_store.h"

#include <QSettings>

namespace kivora {

// Preferences kept by Qt's settings store in an INI file. Every write is flushed at once so that
// a failure is reported to the caller instead of being lost at exit.
class SettingsPreferencesStore final : public PreferencesStore {
public:
    // The user's file: <config folder>/Kivora/Kivora.ini.
    SettingsPreferencesStore();
    explicit SettingsPreferencesStore(const QString& filePath);

    bool contains(const QString& key) const override;
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void clear() override;

    QString fileName() const { return settings_.fileName(); }

private:
    void flushOrRestore(const QString& key, const std::optional<QVariant>& previous);

    QSettings settings_;
};

} // namespace kivora
