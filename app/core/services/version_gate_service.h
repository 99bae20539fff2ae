#pragma once

#include "core/utils/value_notifier.h"

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace kivora {

class CallTimer;
class CloudDocuments;

enum class VersionGateTier { ok, softNag, hardBlock };

// The verdict of the last version check, with the texts and link the operators set.
struct VersionGateStatus {
    VersionGateTier tier = VersionGateTier::ok;
    QString messageEn;
    QString messageSw;
    QString updateUrlWindows;
    // Three numbers joined by "."; none when the document gives no readable one.
    std::optional<QString> recommendedVersion;

    // The document's link, else the build's store page (empty when the build names no store).
    QString updateUrl() const;

    static VersionGateStatus allClear() { return {}; }
    friend bool operator==(const VersionGateStatus&, const VersionGateStatus&) = default;
};

// Compares the program's version with the one cloud document that names the lowest version
// allowed to run and the one users should move to.
class VersionGateService {
public:
    using Version = std::array<int, 3>;

    VersionGateService() = delete;

    inline static const QString collection = QStringLiteral("platform_config");
    inline static const QString documentId = QStringLiteral("version_gate");
    static constexpr int timeLimitMs = 6000;

    // Starts with the all-clear status; lives for the process.
    static ValueNotifier<VersionGateStatus>& statusNotifier();

    // Checks once within the time limit and keeps the result; every failure, the limit
    // included, keeps the previous status.
    static QCoro::Task<> initialize();
    // One read of the document and its verdict; throws on cloud errors and wrong field types.
    static QCoro::Task<VersionGateStatus> check();

    static std::optional<Version> parseVersion(const QVariant& value);
    static int compare(const Version& a, const Version& b);
    static QString format(const Version& version);

    // The build's store product page ("https://apps.microsoft.com/detail/<id>"), or empty.
    static QString storeLink();

    // Replaceable for tests; none puts back the defaults (the default client, the program's
    // version, Qt's timers).
    static void setDocuments(CloudDocuments* documents);
    static void setVersionSource(std::function<QString()> version);
    static void setTimer(std::shared_ptr<CallTimer> timer);
    static void resetForTesting();
};

} // namespace kivora
