/*
 * Creates the sign-in secrets of one installation and keeps them in a small JSON file.
 * loadOrCreate takes one of two paths: an existing file is read and checked, and any fault in it
 * throws; a missing file leads to generate, and the new values are returned only once they are
 * stored.
 */
#include "features/auth/domain/pin_installation_secrets.h"

#include "core/platform/private_files.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace kivora {

namespace {

// bounded excludes its upper limit, so the index stays inside the set, which must not be empty.
QChar pick(QRandomGenerator& random, QLatin1StringView set)
{
    return QLatin1Char(set.at(static_cast<qsizetype>(random.bounded(static_cast<quint32>(set.size())))));
}

// Being noreturn, it lets callers carry on after the failed check without a return of their own.
[[noreturn]] void fail(const QString& path, const char* what)
{
    throw PinAuthConfigError(
        QStringLiteral("Sign-in secrets file %1 %2.").arg(path, QLatin1String(what)).toStdString());
}

} // namespace

PinAuthSecrets PinInstallationSecrets::generate()
{
    QRandomGenerator& random = *QRandomGenerator::system();
    QString hex;
    for (int i = 0; i < 16; ++i) {
        hex.append(pick(random, QLatin1StringView("0123456789abcdef")));
    }
    // Padding and cutting keep the year at exactly four digits, as the pepper's form demands.
    const QString year = QString::number(QDate::currentDate().year()).rightJustified(4, QLatin1Char('0')).right(4);
    PinAuthSecrets secrets;
    // The parts have 6, 5, 2, 4 and 16 characters; with four separators of 2 that makes the
    // required 41.
    secrets.pepper = QStringLiteral("kivora::local::v1::%1::%2").arg(year, hex);
    secrets.affix = QString(pick(random, QLatin1StringView("ABCDEFGHIJKLMNOPQRSTUVWXYZ")))
        + pick(random, QLatin1StringView("abcdefghijklmnopqrstuvwxyz"))
        + pick(random, QLatin1StringView("0123456789"))
        + pick(random, QLatin1StringView("!#$%&*+-=?@^_~"));
    return secrets;
}

PinAuthSecrets PinInstallationSecrets::loadOrCreate(const QString& folder)
{
    const QString path = QDir(folder).filePath(QLatin1String(kFileName));
    QFile existing(path);
    if (existing.exists()) {
        PrivateFiles::narrow(path);
        if (!existing.open(QIODevice::ReadOnly)) {
            fail(path, "cannot be read");
        }
        // The file is a few dozen bytes; a larger one is not ours.
        const QByteArray bytes = existing.read(4096);
        // A file longer than the read limit is normally cut mid-document and so is reported as
        // damaged.
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            fail(path, "is damaged");
        }
        const QJsonObject object = document.object();
        // A missing key or a value that is not a string reads as an empty string, which the check
        // below rejects.
        const PinAuthSecrets secrets { object.value(QLatin1String("pepper")).toString(),
            object.value(QLatin1String("affix")).toString() };
        if (PinAuthSecrets::problem(secrets.pepper, secrets.affix)) {
            fail(path, "holds values of the wrong form");
        }
        return secrets;
    }

    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        fail(path, "cannot be created");
    }
    const PinAuthSecrets secrets = generate();
    QJsonObject object;
    object.insert(QLatin1String("affix"), secrets.affix);
    object.insert(QLatin1String("pepper"), secrets.pepper);
    // QSaveFile writes to a temporary file and commit moves it into place, so a failed write
    // leaves no partial file to be read as damaged on the next run. Permissions are narrowed
    // before the secrets are written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        fail(path, "cannot be written");
    }
    return secrets;
}

} // namespace kivora
