/*
 * Keeps rating counters in the preferences, decides from them whether to ask for a rating, and
 * leads the user to a review. The record functions write the counters and the shouldPrompt
 * functions only read them, so a caller that shows a prompt has to call recordPrompted itself.
 * requestNativeReview sets the flag that stops both kinds of prompt. The clock, the review
 * functions and the links client come from a replaceable environment, while the counters stay in
 * the PreferencesStore singleton.
 */
#include "core/services/app_rating_service.h"

#include "cloud_build_settings.h"
#include "core/data/preferences_store.h"
#include "core/platform/links_client.h"
#include "core/platform/method_channel_client.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace kivora {

namespace {

using namespace std::chrono_literals;

const QString firstLaunchKey = QStringLiteral("rating_first_launch_at");
const QString signalsKey = QStringLiteral("rating_positive_signals");
const QString promptCountKey = QStringLiteral("rating_prompt_count");
const QString lastPromptedKey = QStringLiteral("rating_last_prompted_at");
const QString hasRatedKey = QStringLiteral("rating_has_rated");

constexpr std::chrono::milliseconds twoDays = 48h;
constexpr std::chrono::milliseconds sevenDays = 7 * 24h;
constexpr std::chrono::milliseconds sixtyDays = 60 * 24h;

AppRatingService::Environment programEnvironment()
{
    AppRatingService::Environment env;
    // No in-app review facility answers on the desktop; the call fails and counts as none.
    env.reviewAvailable = []() -> QCoro::Task<bool> {
        const MethodChannelClient review(QStringLiteral("kivora/in_app_review"));
        const QCborValue available = co_await review.invoke(QStringLiteral("isAvailable"));
        co_return available.toBool();
    };
    env.requestReview = []() -> QCoro::Task<void> {
        const MethodChannelClient review(QStringLiteral("kivora/in_app_review"));
        co_await review.invoke(QStringLiteral("requestReview"));
    };
    env.links = std::make_shared<LinksClient>();
    env.storeProductId = QString::fromUtf8(build::storeProductId);
    return env;
}

// Holds the environment given to setEnvironment. While it is empty, environment() falls back to
// the program's own, which is built once on first use.
std::optional<AppRatingService::Environment>& installed()
{
    static std::optional<AppRatingService::Environment> env;
    return env;
}

const AppRatingService::Environment& environment()
{
    if (installed()) {
        return *installed();
    }
    static const AppRatingService::Environment program = programEnvironment();
    return program;
}

// The clock counts microseconds, while the stored times and the durations compared with them are
// in milliseconds.
qint64 nowMs()
{
    return microsToMillis(environment().clock());
}

bool lastPromptLongAgo(const PreferencesStore& prefs)
{
    // A user who was never prompted passes. Otherwise the gap has to be at least 5,184,000,000 ms,
    // so exactly sixty days is enough.
    const std::optional<qint64> last = prefs.getInt(lastPromptedKey);
    return !last || nowMs() - *last >= sixtyDays.count();
}

} // namespace

void AppRatingService::setEnvironment(std::optional<Environment> environment)
{
    installed() = std::move(environment);
}

bool AppRatingService::installedFor(
    const PreferencesStore& prefs, std::chrono::milliseconds duration)
{
    // Without a recorded first launch the answer is false, so neither prompt can appear before
    // recordFirstLaunchIfNeeded has run.
    const std::optional<qint64> first = prefs.getInt(firstLaunchKey);
    return first && nowMs() - *first >= duration.count();
}

QCoro::Task<void> AppRatingService::recordFirstLaunchIfNeeded()
{
    PreferencesStore& prefs = PreferencesStore::instance();
    // Written once only; overwriting it at a later start would begin the waiting periods again.
    if (!prefs.contains(firstLaunchKey)) {
        prefs.setInt(firstLaunchKey, nowMs());
    }
    co_return;
}

QCoro::Task<void> AppRatingService::recordPositiveSignal()
{
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setInt(signalsKey, prefs.getInt(signalsKey).value_or(0) + 1);
    co_return;
}

QCoro::Task<void> AppRatingService::recordPrompted()
{
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setInt(lastPromptedKey, nowMs());
    prefs.setInt(promptCountKey, prefs.getInt(promptCountKey).value_or(0) + 1);
    co_return;
}

QCoro::Task<bool> AppRatingService::shouldPrompt()
{
    const PreferencesStore& prefs = PreferencesStore::instance();
    // Every condition has to hold. Three signals pass and two do not; prompt counts 0 to 2 pass,
    // so the third prompt is the last. An absent rated flag differs from true and therefore does
    // not block.
    co_return prefs.getBool(hasRatedKey) != true
        && prefs.getInt(promptCountKey).value_or(0)<3 && prefs.getInt(signalsKey).value_or(0)> 2
        && installedFor(prefs, twoDays) && lastPromptLongAgo(prefs);
}

QCoro::Task<bool> AppRatingService::shouldPromptReturningUser()
{
    const PreferencesStore& prefs = PreferencesStore::instance();
    // Needs no positive signals, but the prompt counter is shared with shouldPrompt, so one
    // recorded prompt of either kind rules this one out.
    co_return prefs.getBool(hasRatedKey) != true && installedFor(prefs, sevenDays)
        && prefs.getInt(promptCountKey).value_or(0) < 1 && lastPromptLongAgo(prefs);
}

QUrl AppRatingService::storeReviewUrl(const QString& productId)
{
    // A product id is letters and digits; anything else builds no link.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,64}$"));
    // An empty id fails as well, so a build without a product id gets an empty URL and
    // requestNativeReview opens no store page.
    if (!pattern.match(productId).hasMatch()) {
        return QUrl();
    }
    QUrl url(QStringLiteral("ms-windows-store://review/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ProductId"), productId);
    url.setQuery(query);
    return url;
}

QCoro::Task<void> AppRatingService::requestNativeReview()
{
    // First, so that the user is never asked again, whatever the review facility does.
    PreferencesStore::instance().setBool(hasRatedKey, true);
    // A copy, because setEnvironment could replace the installed environment while this coroutine
    // is suspended.
    const Environment env = environment();
    bool available = false;
    if (env.reviewAvailable) {
        try {
            const bool answer = co_await env.reviewAvailable();
            available = answer;
        } catch (...) {
            available = false;
        }
    }
    if (available) {
        // Only the availability question is guarded. An error from the review request itself
        // reaches the caller, and the store page is not tried after it.
        co_await env.requestReview();
        co_return;
    }
    const QUrl store = storeReviewUrl(env.storeProductId);
    if (store.isEmpty() || !env.links) {
        co_return;
    }
    const bool canOpen = co_await env.links->canLaunch(store);
    if (canOpen) {
        co_await env.links->launch(store);
    }
}

} // namespace kivora
