/*
 * Reads and writes string secrets by sending the key in a CBOR map over the
 * "kivora/secure_storage" channel and awaiting the reply. Nothing is cached here, so a read after
 * a write goes to the channel again.
 */
#include "core/platform/secure_storage_client.h"

#include <QCborMap>

namespace kivora {

SecureStorageClient::SecureStorageClient(engine::AppMessenger* messenger)
    : channel_(QString::fromLatin1("kivora/secure_storage"), messenger)
{
}

QCoro::Task<std::optional<QString>> SecureStorageClient::read(QString key) const
{
    const QCborMap arguments { { QString::fromLatin1("key"), key } };
    const QCborValue value = co_await channel_.invoke(QString::fromLatin1("read"), arguments);
    // The type is tested rather than the text, so a stored empty string comes back as a value and
    // is not mistaken for an absent key.
    if (!value.isString()) {
        co_return std::nullopt;
    }
    co_return value.toString();
}

QCoro::Task<void> SecureStorageClient::write(QString key, QString value) const
{
    const QCborMap arguments { { QString::fromLatin1("key"), key },
        { QString::fromLatin1("value"), value } };
    co_await channel_.invoke(QString::fromLatin1("write"), arguments);
}

QCoro::Task<void> SecureStorageClient::remove(QString key) const
{
    const QCborMap arguments { { QString::fromLatin1("key"), key } };
    co_await channel_.invoke(QString::fromLatin1("delete"), arguments);
}

QCoro::Task<bool> SecureStorageClient::containsKey(QString key) const
{
    const QCborMap arguments { { QString::fromLatin1("key"), key } };
    const QCborValue contains
        = co_await channel_.invoke(QString::fromLatin1("containsKey"), arguments);
    // A reply that is not a boolean counts as false.
    co_return contains.toBool();
}

} // namespace kivora
