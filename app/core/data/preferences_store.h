#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kivora {

// A failed write of the preferences store; nothing of the caller's in-memory state should change.
class PreferencesWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key-value preferences store of the application (Qt settings in the program, an in-memory
// map in tests). Reads of an absent key, or of a value that is not of the asked type, give none.
// Writes throw PreferencesWriteError when the value could not be stored.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual bool contains(const QString& key) const = 0;
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Removes every key of the application.
    virtual void clear() = 0;

    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setBool(const QString& key, bool value) { setValue(key, value); }
    void setInt(const QString& key, qint64 value) { setValue(key, value); }
    void setDouble(const QString& key, double value) { setValue(key, value); }
    void setStringList(const QString& key, const QStringList& value) { setValue(key, value); }

    // The process-wide store; the Qt settings store of the user's configuration folder unless
    // one was installed first.
    static PreferencesStore& instance();
    static void setInstance(std::shared_ptr<PreferencesStore> store);
};

} // namespace kivora
