#pragma once

#include "core/sync/sync_clock.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace kivora {

class LinksClient;
class PreferencesStore;

// When to ask a satisfied user for a store rating, from counters in the preferences, and the
// way to the review.
class AppRatingService {
public:
    AppRatingService() = delete;

    static QCoro::Task<void> recordFirstLaunchIfNeeded();
    static QCoro::Task<void> recordPositiveSignal();
    static QCoro::Task<void> recordPrompted();
    // At least three successes, two days installed, fewer than three prompts 60 days apart.
    static QCoro::Task<bool> shouldPrompt();
    // Seven days installed and never prompted.
    static QCoro::Task<bool> shouldPromptReturningUser();
    // Marks the user as having rated first, then opens the platform's review, or the store's
    // review page when there is none and the system can open it.
    static QCoro::Task<void> requestNativeReview();

    // The store's review page of this build's product; empty without a product id.
    static QUrl storeReviewUrl(const QString& productId);

    struct Environment {
        MicrosClock clock = systemMicros;
        // The platform's in-app review; errors of isAvailable count as not available.
        std::function<QCoro::Task<bool>()> reviewAvailable;
        std::function<QCoro::Task<void>()> requestReview;
        std::shared_ptr<LinksClient> links;
        QString storeProductId;
    };
    static void setEnvironment(std::optional<Environment> environment);

private:
    static bool installedFor(const PreferencesStore& prefs, std::chrono::milliseconds duration);
};

} // namespace kivora
