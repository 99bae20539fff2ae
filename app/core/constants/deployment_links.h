#pragma once

#include <QString>
#include <QUrl>

#include <vector>

namespace kivora {

// Addresses that differ per installation, from the build's settings. Pages are https only;
// the support e-mail and the deletion page are shown as text, never opened.
struct DeploymentLinks {
    struct Social {
        QString network; // "Facebook", "Instagram", "X", "LinkedIn", "YouTube"
        QUrl url;
    };

    static QUrl downloadPage();
    static QUrl website();
    // The five networks in their fixed order.
    static std::vector<Social> socialLinks();
    static QString supportEmail();
    static QString accountDeletionPage();

    // The support chat's number: international digits without a plus sign.
    static QString supportPhone();
    // Chat links to the support number carrying `text`: the short form (base + number, then
    // "text") and the API form (its base, then "phone" and "text"). Empty when the configured
    // base is not https. The text is encoded as a URI component: a space is %20, "+" is %2B.
    static QUrl supportChatLink(const QString& text);
    static QUrl supportApiLink(const QString& text);

    // `text` as a web address the program may open: https with a host, else an empty QUrl.
    static QUrl httpsOnly(const QString& text);
};

} // namespace kivora
