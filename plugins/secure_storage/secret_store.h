#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kivora::plugins {

struct SecretStoreError {
    // "unavailable" (no secret service), "access-denied" or "failed".
    QString code;
    QString message;
};

// The operating system's credential store. Every answer comes later, on the UI thread.
class SecretStore {
public:
    // A value, none when the key is absent, or an error.
    using ReadAnswer
        = std::function<void(std::optional<QString> value, std::optional<SecretStoreError> error)>;
    using WriteAnswer = std::function<void(std::optional<SecretStoreError> error)>;

    virtual ~SecretStore() = default;
    virtual void read(const QString& key, ReadAnswer answer) = 0;
    virtual void write(const QString& key, const QString& value, WriteAnswer answer) = 0;
    // Deleting an absent key succeeds.
    virtual void remove(const QString& key, WriteAnswer answer) = 0;
};

// QtKeychain over the desktop's secret service. It never falls back to storing values in the
// clear: without a secret service every operation fails with "unavailable".
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    void read(const QString& key, ReadAnswer answer) override;
    void write(const QString& key, const QString& value, WriteAnswer answer) override;
    void remove(const QString& key, WriteAnswer answer) override;

private:
    QString service_;
};

} // namespace kivora::plugins
