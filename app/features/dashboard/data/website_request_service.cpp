/*
 * Records a signed-in user's request for a business website in two ways: a stored cloud document
 * and a WhatsApp chat opened with a prepared message. submit() drives it: it takes the current
 * user, reads the profile into Details, builds the message, starts the chat launch, writes the
 * document and then awaits the launch. A failed profile read, write or launch is logged and ends
 * as empty details or a false flag in the Outcome, so one channel failing does not stop the other.
 * The pending-interest flag stands apart from this flow: submit() neither reads nor clears it.
 */
#include "features/dashboard/data/website_request_service.h"

#include "core/constants/deployment_links.h"
#include "core/data/preferences_store.h"
#include "core/platform/cloud_field_value.h"
#include "core/platform/links_client.h"
#include "core/providers/client_providers.h"
#include "core/utils/path_segment.h"

#include <QLoggingCategory>
#include <QVariantList>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcWebsite, "kivora.dashboard.website")

bool present(const QVariantMap& map, const QString& key)
{
    // A key holding null counts as missing, while an empty string counts as present.
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}

QCoro::Task<bool> openInDesktop(QUrl url)
{
    // Lives in the coroutine's frame, so it lasts until the launch it started has answered.
    const LinksClient links;
    co_return co_await links.launch(url);
}

// One attempt; a refused or failing launch, and a link that could not be made, are false.
QCoro::Task<bool> tryOpen(WebsiteRequestService::Launcher launcher, QUrl url)
{
    if (url.isEmpty())
        co_return false;
    // The await has to stand inside the try: a coroutine's exception surfaces at co_await, so
    // handing the task on unawaited would carry it past this catch.
    try {
        co_return co_await launcher(url);
    } catch (const std::exception& e) {
        qCInfo(lcWebsite, "Chat link not opened: %s", e.what());
    }
    co_return false;
}

} // namespace

// The container is held by reference and has to outlive the service. An empty launcher, the
// default argument, selects the desktop one.
WebsiteRequestService::WebsiteRequestService(ProviderContainer& container, Launcher launcher)
    : container_(container)
    , launcher_(launcher ? std::move(launcher) : Launcher(openInDesktop))
{
}

bool WebsiteRequestService::pendingInterest(const PreferencesStore& store)
{
    return store.getBool(pendingKey).value_or(false);
}

void WebsiteRequestService::clearPendingInterest(PreferencesStore& store)
{
    // A failed removal is logged and swallowed, so pendingInterest() may still answer true
    // afterwards.
    try {
        store.remove(pendingKey);
    } catch (const PreferencesWriteError& e) {
        qCInfo(lcWebsite, "Website offer flag not removed: %s", e.what());
    }
}

WebsiteRequestService::Details WebsiteRequestService::detailsOf(
    const QVariantMap& profile, const QString& accountPhone)
{
    Details d;
    // A displayName that is present wins even when it trims to nothing; "name" is looked at only
    // when displayName is missing or null.
    if (present(profile, QStringLiteral("displayName")))
        d.personName = profile.value(QStringLiteral("displayName")).toString().trimmed();
    else if (present(profile, QStringLiteral("name")))
        d.personName = profile.value(QStringLiteral("name")).toString().trimmed();
    // A phone that is present but blank stays blank; the account's number is taken untrimmed.
    d.phone = present(profile, QStringLiteral("phone"))
        ? profile.value(QStringLiteral("phone")).toString().trimmed()
        : accountPhone;
    const QVariant businesses = profile.value(QStringLiteral("businesses"));
    // Only the first business counts. The test keeps an empty list from reaching first(), which
    // requires an element.
    if (businesses.typeId() == QMetaType::QVariantList && !businesses.toList().isEmpty()) {
        const QVariantMap first = businesses.toList().first().toMap();
        d.businessName = first.value(QStringLiteral("name")).toString().trimmed();
        d.businessType = first.value(QStringLiteral("category")).toString().trimmed();
    }
    return d;
}

QString WebsiteRequestService::messageName(const QString& personName, bool swahili)
{
    // This wording goes into the message only; requestDocument() stores the empty name as it is.
    if (!personName.isEmpty())
        return personName;
    return swahili ? QStringLiteral("Mmiliki wa Biashara") : QStringLiteral("Business Owner");
}

QString WebsiteRequestService::buildMessage(const QString& businessName, const QString& businessType,
    const QString& notes, const QString& messageName, const QString& phone, bool swahili)
{
    const auto tr = [swahili](const char* en, const char* sw) {
        return QString::fromUtf8(swahili ? sw : en);
    };
    QString text;
    const auto line = [&text](const QString& s) { text += s + u'\n'; };
    line(tr("Hello Orvanta Technologies Team,", "Habari Timu ya Orvanta Technologies,"));
    line({});
    line(tr("I would like assistance creating a website for my business.",
        "Ningependa msaada wa kuunda tovuti kwa biashara yangu."));
    line({});
    line(tr("Name", "Jina") + QStringLiteral(": ") + messageName);
    // An empty value drops its whole line instead of leaving a bare label.
    if (!businessName.isEmpty())
        line(tr("Business", "Biashara") + QStringLiteral(": ") + businessName);
    if (!businessType.isEmpty())
        line(tr("Business Type", "Aina ya Biashara") + QStringLiteral(": ") + businessType);
    if (!phone.isEmpty())
        line(tr("Phone", "Simu") + QStringLiteral(": ") + phone);
    if (!notes.isEmpty()) {
        line({});
        line(tr("Additional Notes", "Maelezo ya Ziada") + QStringLiteral(":"));
        line(notes);
    }
    line({});
    line(tr("Thank you.", "Asante."));
    return text.trimmed();
}

QVariantMap WebsiteRequestService::requestDocument(
    const QString& uid, const Details& details, const QString& notes)
{
    // submit() writes this with merge, so a repeated request overwrites these fields, empty ones
    // included, and sets the status back to "pending".
    return {
        { QStringLiteral("uid"), uid },
        { QStringLiteral("personName"), details.personName },
        { QStringLiteral("businessName"), details.businessName },
        { QStringLiteral("businessType"), details.businessType },
        { QStringLiteral("phone"), details.phone },
        { QStringLiteral("notes"), notes },
        { QStringLiteral("requestedAt"), CloudFieldValue::serverTimestamp() },
        { QStringLiteral("status"), QStringLiteral("pending") },
    };
}

QCoro::Task<bool> WebsiteRequestService::launchWhatsApp(QString message) const
{
    // The second attempt runs after a suspension, so it uses this copy and not the member.
    const Launcher launcher = launcher_;
    if (co_await tryOpen(launcher, DeploymentLinks::supportChatLink(message)))
        co_return true;
    co_return co_await tryOpen(launcher, DeploymentLinks::supportApiLink(message));
}

QCoro::Task<WebsiteRequestService::Outcome> WebsiteRequestService::submit(QString notes, bool swahili) const
{
    Outcome outcome;
    CloudAuth* auth = container_.read(cloudAuthProvider);
    const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
    if (!user || user->uid.isEmpty())
        co_return outcome;
    outcome.signedIn = true;
    const QString uid = user->uid;
    const CloudDocuments documents = container_.read(cloudDocumentsProvider);
    // The user id names a document: anything but one plain segment reads and writes nothing.
    const bool validUid = PathSegment::isValid(uid);

    // These stay empty, the account phone included, when the id is refused or the read throws. A
    // profile that does not exist still goes through detailsOf() and gets the account phone.
    Details details;
    if (validUid) {
        try {
            const DocumentSnapshot profile = co_await documents.doc(QStringLiteral("users/") + uid).get();
            details = detailsOf(profile.exists() ? profile.data() : QVariantMap(), user->phoneNumber);
        } catch (const std::exception& e) {
            qCInfo(lcWebsite, "Profile not read for the website request: %s", e.what());
        }
    }
    // Trimmed before both uses, so that the message and the document carry the same notes.
    notes = notes.trimmed();
    const QString message = buildMessage(details.businessName, details.businessType, notes,
        messageName(details.personName, swahili), details.phone, swahili);

    // The chat opens while the request is stored; its answer is looked at afterwards.
    QCoro::Task<bool> launch = launchWhatsApp(message);
    if (validUid) {
        try {
            // Keyed by the user id: a second request lands on the same document.
            co_await documents.doc(QStringLiteral("websiteRequests/") + uid)
                .set(requestDocument(uid, details, notes), true);
            outcome.written = true;
        } catch (const std::exception& e) {
            qCInfo(lcWebsite, "Website request not stored: %s", e.what());
        }
    }
    outcome.linkOpened = co_await std::move(launch);
    co_return outcome;
}

} // namespace kivora
