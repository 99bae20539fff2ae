#include "dev_outbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

#include <sodium.h>

namespace kivora::cloud {

namespace {

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString digitsOf(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

// The Host header names this machine by address or as localhost. A page whose own name was
// rebound to 127.0.0.1 sends its own name here, and gets nothing.
bool hostIsLoopback(const QByteArray& header)
{
    QString host = QString::fromLatin1(header).trimmed();
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype end = host.indexOf(QLatin1Char(']'));
        if (end < 0)
            return false;
        const QString rest = host.mid(end + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
        host = host.mid(1, end - 1);
    } else if (host.count(QLatin1Char(':')) == 1) {
        host = host.section(QLatin1Char(':'), 0, 0);
    } else if (host.contains(QLatin1Char(':'))) {
        return false;
    }
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

bool DevOutbox::prepare(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerFolder)) {
        if (error)
            *error = QStringLiteral("cannot create the outbox folder %1").arg(folder);
        return false;
    }
    return true;
}

DevOutbox::DevOutbox(QString folder)
    : folder_(std::move(folder))
{
}

bool DevOutbox::send(const QString& kind, const QString& to, const QString& text, qint64 nowMs)
{
    unsigned char raw[8];
    randombytes_buf(raw, sizeof raw);
    const QString id = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex());
    const QJsonObject message { { QStringLiteral("id"), id }, { QStringLiteral("kind"), kind },
        { QStringLiteral("to"), to }, { QStringLiteral("text"), text },
        { QStringLiteral("timeMs"), double(nowMs) } };
    std::lock_guard lock(mutex_);
    // Named in sending order, also when the clock stands still.
    const qsizetype sequence = QDir(folder_).entryList({ QStringLiteral("*.json") }, QDir::Files).size();
    const QString path = QStringLiteral("%1/%2-%3-%4.json")
                             .arg(folder_)
                             .arg(nowMs, 15, 10, QLatin1Char('0'))
                             .arg(sequence, 9, 10, QLatin1Char('0'))
                             .arg(id);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(kOwnerFile);
    file.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, kOwnerFile);
}

std::vector<OutboxMessage> DevOutbox::messages(const QString& toDigits) const
{
    std::lock_guard lock(mutex_);
    std::vector<OutboxMessage> out;
    const QStringList names
        = QDir(folder_).entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(folder_ + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        OutboxMessage m { o.value(QStringLiteral("id")).toString(),
            o.value(QStringLiteral("kind")).toString(), o.value(QStringLiteral("to")).toString(),
            o.value(QStringLiteral("text")).toString(),
            qint64(o.value(QStringLiteral("timeMs")).toDouble()) };
        if (!toDigits.isEmpty() && digitsOf(m.to) != toDigits)
            continue;
        out.push_back(std::move(m));
    }
    return out;
}

bool DevOutbox::handles(const HttpRequest& request)
{
    return request.segments.size() == 2 && request.segments[0] == QLatin1String("__dev")
        && request.segments[1] == QLatin1String("outbox");
}

HttpResponse DevOutbox::handle(const HttpRequest& request) const
{
    if (!request.fromLoopback || !hostIsLoopback(request.header("Host")))
        return HttpResponse::apiError(403, "PERMISSION_DENIED", QStringLiteral("Loopback only."));
    if (request.method != "GET")
        return HttpResponse::apiError(405, "METHOD_NOT_ALLOWED", QStringLiteral("GET only."));
    const QString to = request.query.queryItemValue(QStringLiteral("to"));
    if (!to.isEmpty() && digitsOf(to) != to)
        return HttpResponse::badRequest(QStringLiteral("to must be digits."));
    QJsonArray list;
    for (const OutboxMessage& m : messages(to)) {
        list.append(QJsonObject { { QStringLiteral("id"), m.id }, { QStringLiteral("kind"), m.kind },
            { QStringLiteral("to"), m.to }, { QStringLiteral("text"), m.text },
            { QStringLiteral("time"),
                QDateTime::fromMSecsSinceEpoch(m.timeMs, Qt::UTC)
                    .toString(Qt::ISODateWithMs) } });
    }
    return HttpResponse::json(list);
}

} // namespace kivora::cloud
