/*
 * Reads one cloud document, compares its version numbers with the program's own and publishes the
 * verdict through a notifier. `initialize` runs `check` against a timer, and only a check that
 * finishes first changes the notifier. `check` itself publishes nothing and lets its exceptions
 * out to the caller. The replaceable client, version source and timer sit in one static object
 * that is read at the start of each run, so they have to be set before it.
 */
#include "core/services/version_gate_service.h"

#include "core/constants/app_info.h"
#include "core/platform/cloud_documents.h"
#include "core/platform/cloud_exception.h"
#include "core/services/call_timer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>

#include <QCoro/QCoroFuture>

#include <stdexcept>

namespace kivora {

namespace {

// An unset member means the default is used. `documents` is not owned, so the client has to
// outlive every check that uses it.
struct Seams {
    CloudDocuments* documents = nullptr;
    std::function<QString()> version;
    std::shared_ptr<CallTimer> timer;
};

Seams& seams()
{
    static Seams s;
    return s;
}

// A message, link or other platform's link of a blocking verdict must be text or absent.
QString textField(const QVariantMap& data, const QString& field)
{
    const QVariant value = data.value(field);
    // An explicit null counts as absent, so it does not throw.
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    if (value.typeId() != QMetaType::QString) {
        throw std::runtime_error("version_gate field is not text");
    }
    return value.toString();
}

// Settles once: by the check or by the time limit, whichever comes first.
struct Race {
    QPromise<void> promise;
    std::optional<VersionGateStatus> status;
    bool settled = false;

    // The first caller wins, so a check that ends after the time limit changes nothing. `status`
    // is stored before the promise finishes, because finishing it wakes the waiter, which then
    // reads `status`.
    void settle(std::optional<VersionGateStatus> value)
    {
        if (settled) {
            return;
        }
        settled = true;
        status = std::move(value);
        promise.finish();
    }
};

} // namespace

QString VersionGateStatus::updateUrl() const
{
    return updateUrlWindows.isEmpty() ? VersionGateService::storeLink() : updateUrlWindows;
}

ValueNotifier<VersionGateStatus>& VersionGateService::statusNotifier()
{
    static ValueNotifier<VersionGateStatus> notifier(VersionGateStatus::allClear());
    return notifier;
}

QString VersionGateService::storeLink()
{
#ifdef KIVORA_STORE_PRODUCT_ID
    const QString id = QStringLiteral(KIVORA_STORE_PRODUCT_ID);
#else
    const QString id;
#endif
    // The "+" also rejects the empty id of a build that names no store.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    if (!plain.match(id).hasMatch()) {
        return {};
    }
    return QStringLiteral("https://apps.microsoft.com/detail/") + id;
}

// Missing parts stay 0, and reading stops at the first bad piece: "2.5" gives 2.5.0, "1.4.2-beta"
// gives 1.4.2 and "1.x.3" gives 1.0.0. A fourth part is ignored.
std::optional<VersionGateService::Version> VersionGateService::parseVersion(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    QString text = value.toString().trimmed();
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[-+ ]")));
    if (cut >= 0) {
        text.truncate(cut);
    }
    // A text that begins with "-" or "+" is cut to nothing and ends here.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    Version version { 0, 0, 0 };
    int parsed = 0;
    const QStringList pieces = text.split(u'.');
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const int number = pieces.at(i).toInt(&ok);
        // Only plain non-negative numbers count ("+1" or "-1" never reach here: cut above).
        if (!ok || number < 0) {
            break;
        }
        version[static_cast<std::size_t>(i)] = number;
        ++parsed;
    }
    if (parsed == 0) {
        return std::nullopt;
    }
    return version;
}

// The first differing position decides, by number: 1.10.0 is above 1.9.5, which a comparison of
// texts would reverse.
int VersionGateService::compare(const Version& a, const Version& b)
{
    for (std::size_t i = 0; i < 3; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

QString VersionGateService::format(const Version& version)
{
    return QStringLiteral("%1.%2.%3").arg(version[0]).arg(version[1]).arg(version[2]);
}

QCoro::Task<VersionGateStatus> VersionGateService::check()
{
    CloudDocuments& db
        = seams().documents != nullptr ? *seams().documents : CloudDocuments::instance();
    const DocumentSnapshot snapshot = co_await db.doc(collection + u'/' + documentId).get();
    if (!snapshot.exists()) {
        co_return VersionGateStatus::allClear();
    }
    const QVariantMap& data = snapshot.data();
    const std::optional<Version> minimum = parseVersion(data.value(QStringLiteral("minSupportedVersion")));
    const std::optional<Version> recommended
        = parseVersion(data.value(QStringLiteral("recommendedVersion")));
    // An unreadable limit counts as no limit, so a malformed version field alone blocks nobody.
    // The same holds below when the program's own version cannot be read.
    if (!minimum && !recommended) {
        co_return VersionGateStatus::allClear();
    }
    const QString ownText = seams().version ? seams().version() : AppInfo::version();
    const std::optional<Version> own = parseVersion(ownText);
    if (!own) {
        co_return VersionGateStatus::allClear();
    }
    VersionGateTier tier = VersionGateTier::ok;
    // The minimum is tested first. With own 1.2.0, minimum 1.3.0 and recommended 1.5.0 both tests
    // would hold, and the block has to win.
    if (minimum && compare(*own, *minimum) < 0) {
        tier = VersionGateTier::hardBlock;
    } else if (recommended && compare(*own, *recommended) < 0) {
        tier = VersionGateTier::softNag;
    }
    if (tier == VersionGateTier::ok) {
        co_return VersionGateStatus::allClear();
    }
    VersionGateStatus status;
    status.tier = tier;
    status.messageEn = textField(data, QStringLiteral("messageEn"));
    status.messageSw = textField(data, QStringLiteral("messageSw"));
    status.updateUrlWindows = textField(data, QStringLiteral("updateUrlWindows"));
    // Called only for the type check: a value that is not a text throws here, and the result is
    // dropped.
    textField(data, QStringLiteral("updateUrlAndroid"));
    textField(data, QStringLiteral("updateUrlIOS"));
    // Written from the parsed numbers, not the stored text, so "2.5" becomes "2.5.0".
    if (recommended) {
        status.recommendedVersion = format(*recommended);
    }
    co_return status;
}

QCoro::Task<> VersionGateService::initialize()
{
    // Shared by the timer callback, the check and this coroutine, because the slower of the first
    // two may still run after this one has returned.
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<void> finished = race->promise.future();
    const std::shared_ptr<CallTimer> timer = seams().timer ? seams().timer : CallTimer::system();
    // Started before the check, so that the whole check counts against the limit.
    timer->start(std::chrono::milliseconds(timeLimitMs), QCoreApplication::instance(), [race] {
        if (!race->settled) {
            qInfo("[VersionGate] check timed out");
        }
        race->settle(std::nullopt);
    });
    // The race is a parameter and not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the end of this statement. The task is
    // not awaited; the caught failures settle the race too, so the wait below ends without waiting
    // for the limit.
    [](std::shared_ptr<Race> r) -> QCoro::Task<> {
        try {
            VersionGateStatus status = co_await check();
            r->settle(std::move(status));
        } catch (const CloudException& e) {
            qInfo("[VersionGate] check failed (%s)", qPrintable(e.code()));
            r->settle(std::nullopt);
        } catch (const std::exception& e) {
            qInfo("[VersionGate] check failed: %s", e.what());
            r->settle(std::nullopt);
        }
    }(race);
    co_await finished;
    // An all-clear verdict is a value as well, so it replaces an earlier block or nag.
    if (race->status) {
        statusNotifier().setValue(*race->status);
    }
}

void VersionGateService::setDocuments(CloudDocuments* documents)
{
    seams().documents = documents;
}

void VersionGateService::setVersionSource(std::function<QString()> version)
{
    seams().version = std::move(version);
}

void VersionGateService::setTimer(std::shared_ptr<CallTimer> timer)
{
    seams().timer = std::move(timer);
}

void VersionGateService::resetForTesting()
{
    seams() = Seams {};
    statusNotifier().setValue(VersionGateStatus::allClear());
}

} // namespace kivora
