#include "core/platform/links_client.h"

#include <QCborMap>

namespace kivora {

LinksClient::LinksClient(engine::AppMessenger* messenger)
    : channel_(QString::fromLatin1("kivora/links"), messenger)
{
}

namespace {

// The form the desktop side reads back strictly: the pretty form writes a space or a line
// break of a query as it is, and such a link would be refused.
QString wireForm(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QCoro::Task<bool> LinksClient::canLaunch(QUrl url) const
{
    QCborMap arguments;
    arguments.insert(QString::fromLatin1("url"), wireForm(url));
    const QCborValue result = co_await channel_.invoke(QString::fromLatin1("canLaunch"), arguments);
    co_return result.toBool();
}

QCoro::Task<bool> LinksClient::launch(QUrl url) const
{
    const QCborMap arguments { { QString::fromLatin1("url"), wireForm(url) } };
    const QCborValue result = co_await channel_.invoke(QString::fromLatin1("launch"), arguments);
    co_return result.toBool();
}

QCoro::Task<LinksClient::OpenResult> LinksClient::openFile(QString path) const
{
    const QCborMap arguments { { QString::fromLatin1("path"), path } };
    const QCborValue result = co_await channel_.invoke(QString::fromLatin1("openFile"), arguments);
    const QCborMap answer = result.toMap();
    co_return OpenResult { answer.value(QString::fromLatin1("type")).toString(),
        answer.value(QString::fromLatin1("message")).toString() };
}

} // namespace kivora
