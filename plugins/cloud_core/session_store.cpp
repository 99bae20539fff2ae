/*
 * Reads, writes and deletes the session bytes kept under one key, through QtKeychain jobs or,
 * while one is set, in a hash supplied by the caller. load() is a coroutine that suspends until
 * its read job finishes or a three-second timer ends the wait. save() and clear() start a job that
 * deletes itself and return at once, so a failure is not reported. Each operation looks at the
 * shared hash pointer first, so setting it redirects every store in the process.
 */
#include "session_store.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace kivora::plugins::cloud {

namespace {

const QString kService = QStringLiteral("Kivora cloud session");

// Not owned: the hash must outlive its use here, until the pointer is set back to nullptr.
QHash<QString, QByteArray>* memoryStore = nullptr;

} // namespace

void SessionStore::useMemoryForTesting(QHash<QString, QByteArray>* memory)
{
    memoryStore = memory;
}

SessionStore::SessionStore(QString key)
    : key_(std::move(key))
{
}

QCoro::Task<std::optional<QByteArray>> SessionStore::load() const
{
    if (memoryStore) {
        std::optional<QByteArray> found;
        if (memoryStore->contains(key_)) {
            found = memoryStore->value(key_);
        }
        co_return found;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService);
    // The error and the text are read after finished, so the job must not delete itself at that
    // point.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key_);
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    // A secret store that does not answer must not hold up the start.
    QTimer timeout;
    timeout.setSingleShot(true);
    // Emitting the job's own signal wakes the co_await below, so one wait covers both the answer
    // and the timeout.
    QObject::connect(&timeout, &QTimer::timeout, job, [job] { emit job->finished(job); });
    timeout.start(3000);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    std::optional<QByteArray> out;
    // A single-shot timer is inactive once it has fired, which tells a real answer from the
    // timeout; the guard is null if the job was destroyed meanwhile.
    if (guard && timeout.isActive() && job->error() == QKeychain::NoError) {
        out = job->textData().toUtf8();
    }
    if (guard) {
        job->deleteLater();
    }
    co_return out;
}

void SessionStore::save(const QByteArray& session) const
{
    if (memoryStore) {
        memoryStore->insert(key_, session);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key_);
    // Stored as text, so the bytes must be valid UTF-8 to come back unchanged from load().
    job->setTextData(QString::fromUtf8(session));
    job->start();
}

void SessionStore::clear() const
{
    if (memoryStore) {
        memoryStore->remove(key_);
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key_);
    job->start();
}

} // namespace kivora::plugins::cloud
