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

private:
    MethodChannelClient channel_;
};

} // namespace kivora
