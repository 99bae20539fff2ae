/*
 * Asks a plugin about run-time permissions and converts its CBOR answers to strings, a map or a
 * flag; exceptions from the channel reach the caller unchanged.
 */
#include "core/platform/permissions_client.h"

#include <QCborArray>
#include <QCborMap>

namespace kivora {

PermissionsClient::PermissionsClient(engine::AppMessenger* messenger)
    : channel_(QString::fromLatin1("kivora/permissions"), messenger)
{
}

QCoro::Task<QString> PermissionsClient::status(QString permission) const
{
    const QCborMap arguments { { QString::fromLatin1("permission"), permission } };
    const QCborValue status
        = co_await channel_.invoke(QString::fromLatin1("checkStatus"), arguments);
    // An answer that is not a string gives an empty status, so callers should not take every
    // result for a known one.
    co_return status.toString();
}

QCoro::Task<QMap<QString, QString>> PermissionsClient::request(QStringList permissions) const
{
    const QCborMap arguments { { QString::fromLatin1("permissions"),
        QCborArray::fromStringList(permissions) } };
    const QCborValue statuses = co_await channel_.invoke(QString::fromLatin1("request"), arguments);
    QMap<QString, QString> result;
    const QCborMap map = statuses.toMap();
    // Filled from the answer, not from the request: a permission the plugin leaves out has no
    // entry here.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        result.insert(it.key().toString(), it.value().toString());
    }
    co_return result;
}

QCoro::Task<bool> PermissionsClient::openAppSettings() const
{
    co_return (co_await channel_.invoke(QString::fromLatin1("openAppSettings"))).toBool();
}

} // namespace kivora
