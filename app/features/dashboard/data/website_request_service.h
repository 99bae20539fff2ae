#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kivora {

class PreferencesStore;
class ProviderContainer;

// The website offer's request: the document websiteRequests/{uid} and a WhatsApp chat with the
// support line carrying a prepared message. It says what reached anyone, so that the caller
// can tell "sent" from "nothing sent".
class WebsiteRequestService {
public:
    // Opens a link in the desktop's programs; true when it did.
    using Launcher = std::function<QCoro::Task<bool>(QUrl)>;

    inline static const QString pendingKey = QStringLiteral("pending_website_interest");

    struct Details {
        QString personName; // as the profile gives it, empty when missing
        QString businessName;
        QString businessType;
        QString phone;
    };
    struct Outcome {
        bool signedIn = false; // false: nothing was written or sent
        bool written = false; // the request document was stored
        bool linkOpened = false; // a chat link was opened
    };

    explicit WebsiteRequestService(ProviderContainer& container, Launcher launcher = {});

    static bool pendingInterest(const PreferencesStore& store);
    static void clearPendingInterest(PreferencesStore& store);

    // Reads the profile, starts the chat, writes the document with merge, then waits for the
    // chat's answer. A failed profile read leaves its values empty; a failed write or link is
    // told in the outcome, never thrown.
    QCoro::Task<Outcome> submit(QString notes, bool swahili) const;

    // The details of a profile document; `accountPhone` stands in when it has no "phone".
    static Details detailsOf(const QVariantMap& profile, const QString& accountPhone);
    // `messageName` is the person's name or "Business Owner".
    static QString buildMessage(const QString& businessName, const QString& businessType,
        const QString& notes, const QString& messageName, const QString& phone, bool swahili);
    static QString messageName(const QString& personName, bool swahili);
    static QVariantMap requestDocument(const QString& uid, const Details& details, const QString& notes);
    // The short form, then the API form; false when neither opened.
    QCoro::Task<bool> launchWhatsApp(QString message) const;

private:
    ProviderContainer& container_;
    Launcher launcher_;
};

} // namespace kivora
