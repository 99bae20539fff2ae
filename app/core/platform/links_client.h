#pragma once

#include "core/platform/method_channel_client.h"

#include <QUrl>

namespace kivora {

// Opens web, mail, telephone, SMS and WhatsApp links in the desktop's programs.
class LinksClient {
public:
    explicit LinksClient(engine::AppMessenger* messenger = nullptr);

    QCoro::Task<bool> canLaunch(QUrl url) const;
    // Whether the desktop opened it; throws PlatformException "unsupported-link" for other kinds.
    QCoro::Task<bool> launch(QUrl url) const;

    // The answer of opening a file: type "done" or the failure's kind, with a message.
    struct OpenResult {
        QString type;
        QString message;
    };
    // Shows a PDF of the program's PDF folder with the desktop's viewer.
    QCoro::Task<OpenResult> openFile(QString path) const;

private:
    MethodChannelClient channel_;
};

} // namespace kivora
