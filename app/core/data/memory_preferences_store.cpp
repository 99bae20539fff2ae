/*
 * Keeps preferences in a hash; both kinds of write pass the same check first, so a refused one
 * throws with the values and the write count unchanged.
 */
#include "core/data/memory_preferences_store.h"

namespace kivora {

std::optional<QVariant> MemoryPreferencesStore::value(const QString& key) const
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryPreferencesStore::setValue(const QString& key, const QVariant& value)
{
    checkWritable(key);
    values_.insert(key, value);
    ++writeCount_;
}

void MemoryPreferencesStore::remove(const QString& key)
{
    checkWritable(key);
    // Removing an absent key still counts as a write.
    values_.remove(key);
    ++writeCount_;
}

void MemoryPreferencesStore::checkWritable(const QString& key) const
{
    if (failWrites_)
        throw PreferencesWriteError("Could not save the setting \"" + key.toStdString() + "\"");
}

} // namespace kivora
