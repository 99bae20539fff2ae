/*
 * Opens web and contact links, and PDFs from the program's own cache folder, for calls on the
 * "kivora/links" channel. The handler checks a link with isLaunchable or a path with
 * refusalForFile before it reaches opener_, the injected function that does the opening.
 * Registration passes QDesktopServices::openUrl as that function. Refused links are answered with
 * a channel error, while openFile reports its refusals as ordinary results.
 */
#include "links_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCborMap>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivora::plugins {

LinksPlugin::LinksPlugin(KivoraMessenger* messenger, Opener opener, QObject* parent)
    : QObject(parent)
    , opener_(std::move(opener))
    , channel_(messenger, QStringLiteral("kivora/links"))
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResultPtr result) {
        if (call.method == QLatin1String("openFile")) {
            const QString path = stringArgument(call, QStringLiteral("path"));
            // Holds the refusal kind at first; an empty string means the file passed, and the
            // branches below then replace it with the outcome of opening.
            QString type = refusalForFile(path);
            QString message;
            if (!type.isEmpty()) {
                message = type == QLatin1String("fileNotFound")
                    ? QStringLiteral("The file does not exist.")
                    : QStringLiteral("Only the program's own PDF files are opened.");
            } else if (opener_(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()))) {
                type = QStringLiteral("done");
                message = QStringLiteral("done");
            } else {
                type = QStringLiteral("noAppToOpen");
                message = QStringLiteral("No application can open PDF files.");
            }
            result->success(QCborMap {
                { QStringLiteral("type"), type }, { QStringLiteral("message"), message } });
            return;
        }
        const bool check = call.method == QLatin1String("canLaunch");
        if (!check && call.method != QLatin1String("launch")) {
            result->notImplemented();
            return;
        }
        // Strict parsing makes a malformed address an invalid QUrl, which isLaunchable rejects,
        // where tolerant parsing would try to repair it.
        const QUrl url(stringArgument(call, QStringLiteral("url")), QUrl::StrictMode);
        if (check) {
            result->success(isLaunchable(url));
            return;
        }
        // Checked here again because a caller may send launch without asking canLaunch first.
        if (!isLaunchable(url)) {
            result->error(QStringLiteral("unsupported-link"),
                QStringLiteral("This kind of link cannot be opened."));
            return;
        }
        result->success(opener_(url));
    });
}

bool LinksPlugin::isLaunchable(const QUrl& url)
{
    if (!url.isValid() || url.isRelative()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // A web link needs a host, so "https:" alone is refused; the schemes below carry none.
        return !url.host().isEmpty();
    }
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")
        || scheme == QLatin1String("sms") || scheme == QLatin1String("whatsapp");
}

QString LinksPlugin::pdfFolder()
{
    // Builds the path without creating the folder; until it exists, refusalForFile accepts
    // nothing.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pdf");
}

QString LinksPlugin::refusalForFile(const QString& path)
{
    const QFileInfo file(path);
    // A relative path would depend on the process's working directory, so it is refused before the
    // disk is consulted.
    if (path.isEmpty() || !file.isAbsolute()) {
        return QStringLiteral("notAllowed");
    }
    if (!file.exists()) {
        return QStringLiteral("fileNotFound");
    }
    // Resolved first, so that neither a link nor ".." leads out of the folder.
    const QFileInfo resolved(file.canonicalFilePath());
    // The folder is resolved as well, since the cache location may itself lie behind a link and
    // the comparison below is between plain strings. For a folder that does not exist the result
    // is empty.
    const QString folder = QFileInfo(pdfFolder()).canonicalFilePath();
    // The parent must equal the folder exactly, so subfolders are refused too. With the folder
    // /c/pdf, the path /c/pdf/../a.pdf resolves to /c/a.pdf, whose parent /c does not match.
    if (folder.isEmpty() || !resolved.isFile() || resolved.absolutePath() != folder
        || !resolved.fileName().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        return QStringLiteral("notAllowed");
    }
    return QString();
}

} // namespace kivora::plugins

void kivora_links_plugin_register(KivoraPluginRegistrar* registrar)
{
    new kivora::plugins::LinksPlugin(
        kivora_plugin_registrar_get_messenger(registrar),
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        kivora::plugins::pluginOwner(registrar));
}
