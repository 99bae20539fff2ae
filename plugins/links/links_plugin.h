#pragma once

#include "method_channel.h"

#include <QObject>
#include <QUrl>

#include <functional>

namespace kivora::plugins {

// "kivora/links": canLaunch {url} → bool; launch {url} → bool (whether the desktop opened it).
// Only web, mail, telephone, SMS and WhatsApp links are opened: a file or custom-scheme link
// could start a program.
class LinksPlugin final : public QObject {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QUrl& url)>;

    LinksPlugin(KivoraMessenger* messenger, Opener opener, QObject* parent = nullptr);

    static bool isLaunchable(const QUrl& url);

private:
    Opener opener_;
    MethodChannel channel_;
};

} // namespace kivora::plugins
