#pragma once

#include <QString>

namespace kivora {

// Usage-metric hooks called at fixed points of the features. This platform records and sends
// nothing; the calls stay so that a platform with a metrics service can give them a body.
class SentryMetricsService {
public:
    SentryMetricsService() = delete;

    static void appLaunched() { }
    static void syncCycleCompleted(int /*pendingCount*/, bool /*success*/) { }
    static void authSuccess(const QString& /*method*/) { }
    static void authFailure(const QString& /*method*/, const QString& /*reason*/) { }
    static void customerAdded() { }
    static void invoicePrinted() { }
    static void salesCreated(const QString& /*status*/) { }
    static void scannerAttempt(bool /*found*/) { }
};

} // namespace kivora
