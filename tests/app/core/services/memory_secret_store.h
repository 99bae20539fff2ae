#pragma once

#include "secret_store.h"

#include <QHash>
#include <QTimer>

namespace kivora::test {

// The credential store of a desktop with a secret service, in memory; answers come later, as
// the real one's do.
class MemorySecretStore final : public plugins::SecretStore {
public:
    void read(const QString& key, ReadAnswer answer) override
    {
        const std::optional<QString> v
            = values_.contains(key) ? std::optional<QString>(values_.value(key)) : std::nullopt;
        QTimer::singleShot(0, [answer, v] { answer(v, std::nullopt); });
    }
    void write(const QString& key, const QString& value, WriteAnswer answer) override
    {
        values_.insert(key, value);
        QTimer::singleShot(0, [answer] { answer(std::nullopt); });
    }
    void remove(const QString& key, WriteAnswer answer) override
    {
        values_.remove(key);
        QTimer::singleShot(0, [answer] { answer(std::nullopt); });
    }

private:
    QHash<QString, QString> values_;
};

} // namespace kivora::test
