#pragma once

#include "method_channel.h"

#include <QObject>
#include <QUrl>

#include <functional>

namespace kivora::plugins {

// "kivora/links": canLaunch {url} → bool; launch {url} → bool (whether the desktop opened it).
// Only web, mail, telephone, SMS and WhatsApp links are opened: a file or custom-scheme link
// could start a program. openFile {path} → {type, message}: shows a PDF the program wrote into
// its own folder (pdfFolder) with the desktop's viewer; type "done", "fileNotFound",
// "notAllowed" or "noAppToOpen".
class LinksPlugin final : public QObject {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QUrl& url)>;

    LinksPlugin(KivoraMessenger* messenger, Opener opener, QObject* parent = nullptr);

    static bool isLaunchable(const QUrl& url);
    // The program's private folder of generated PDFs, in the user's cache location.
    static QString pdfFolder();
    // Empty when `path` names an existing .pdf file directly inside pdfFolder, else the kind
    // of refusal ("fileNotFound" or "notAllowed").
    static QString refusalForFile(const QString& path);

private:
    Opener opener_;
    MethodChannel channel_;
};

} // namespace kivora::plugins
