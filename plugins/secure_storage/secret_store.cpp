/*
 * Keeps secrets in the desktop's secret service through QtKeychain. Read, write and remove share
 * one path: check that a session bus is configured, prepare a job for service_ and the key,
 * connect its finished signal, then start it. The outcome arrives through the answer callback,
 * with library errors reduced by errorOf to three codes.
 */
#include "secret_store.h"

#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace kivora::plugins {

namespace {

// The secret service lives on the session bus; without one configured, asking would make the
// bus library start a bus of its own.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A bus socket in the runtime directory is enough when the address variable is unset. The
    // emptiness test keeps the lookup from falling back to "/bus" at the root.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

SecretStoreError unavailable()
{
    return SecretStoreError { QStringLiteral("unavailable"),
        QStringLiteral("No secret service is running.") };
}

// Callers must handle three codes: "unavailable" when there is no backend, "access-denied" when
// access is refused, and "failed" for the rest. The library's own text is passed along.
SecretStoreError errorOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretStoreError { QStringLiteral("unavailable"), job.errorString() };
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return SecretStoreError { QStringLiteral("access-denied"), job.errorString() };
    default:
        return SecretStoreError { QStringLiteral("failed"), job.errorString() };
    }
}

// The job deletes itself after finishing, so callers must not delete it or use it after the
// finished handler. With the insecure fallback off, a missing backend gives an error instead of
// storing the secret in plain text.
template <typename JobType> JobType* prepare(const QString& service, const QString& key)
{
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : service_(std::move(service))
{
}

void KeychainSecretStore::read(const QString& key, ReadAnswer answer)
{
    if (!sessionBusConfigured()) {
        // Posted to the event loop, so that this failure, like a job's result, arrives after the
        // call has returned.
        QTimer::singleShot(0, [answer] { answer(std::nullopt, unavailable()); });
        return;
    }
    auto* job = prepare<QKeychain::ReadPasswordJob>(service_, key);
    QObject::connect(job, &QKeychain::Job::finished, [answer](QKeychain::Job* finished) {
        auto* reader = static_cast<QKeychain::ReadPasswordJob*>(finished);
        // A missing entry is not an error: value and error are both none, which lets the caller
        // tell "not stored" from "could not be read".
        if (reader->error() == QKeychain::EntryNotFound) {
            answer(std::nullopt, std::nullopt);
        } else if (reader->error() != QKeychain::NoError) {
            answer(std::nullopt, errorOf(*reader));
        } else {
            answer(reader->textData(), std::nullopt);
        }
    });
    job->start();
}

void KeychainSecretStore::write(const QString& key, const QString& value, WriteAnswer answer)
{
    if (!sessionBusConfigured()) {
        QTimer::singleShot(0, [answer] { answer(unavailable()); });
        return;
    }
    auto* job = prepare<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    // Connected before start(), so the result cannot be missed.
    QObject::connect(job, &QKeychain::Job::finished, [answer](QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError) {
            answer(errorOf(*finished));
        } else {
            answer(std::nullopt);
        }
    });
    job->start();
}

void KeychainSecretStore::remove(const QString& key, WriteAnswer answer)
{
    if (!sessionBusConfigured()) {
        QTimer::singleShot(0, [answer] { answer(unavailable()); });
        return;
    }
    auto* job = prepare<QKeychain::DeletePasswordJob>(service_, key);
    QObject::connect(job, &QKeychain::Job::finished, [answer](QKeychain::Job* finished) {
        // Removing a key that does not exist counts as success, so the call can be repeated
        // without harm.
        if (finished->error() != QKeychain::NoError
            && finished->error() != QKeychain::EntryNotFound) {
            answer(errorOf(*finished));
        } else {
            answer(std::nullopt);
        }
    });
    job->start();
}

} // namespace kivora::plugins
