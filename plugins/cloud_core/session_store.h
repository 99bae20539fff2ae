#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora::plugins::cloud {

// Keeps the signed-in session across runs in the system's secret store, never in a plain file:
// without a secret store the session lasts only while the program runs.
class SessionStore {
public:
    explicit SessionStore(QString key);

    // The saved session, or none (also when there is no secret store); waits at most a few
    // seconds.
    QCoro::Task<std::optional<QByteArray>> load() const;
    // Fire and forget: a store that fails only means signing in again next time.
    void save(const QByteArray& session) const;
    void clear() const;

    // For tests: sessions go to `memory` instead of the secret store (nullptr: the secret
    // store again).
    static void useMemoryForTesting(QHash<QString, QByteArray>* memory);

private:
    QString key_;
};

} // namespace kivora::plugins::cloud
