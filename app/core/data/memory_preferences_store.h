#pragma once

#include "core/data/preferences_store.h"

#include <QHash>

namespace kivora {

// Preferences held in memory only: for tests, and for a run that must leave no file behind.
// `failWrites` makes every later write throw, to exercise callers' failure paths.
class MemoryPreferencesStore final : public PreferencesStore {
public:
    MemoryPreferencesStore() = default;

    bool contains(const QString& key) const override { return values_.contains(key); }
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void clear() override { values_.clear(); }

    void setFailWrites(bool fail) { failWrites_ = fail; }
    int writeCount() const { return writeCount_; }

private:
    void checkWritable(const QString& key) const;

    QHash<QString, QVariant> values_;
    bool failWrites_ = false;
    int writeCount_ = 0;
};

} // namespace kivora
