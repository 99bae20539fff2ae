/*
 * Takes an owner through the navigation tour and, while the business has no cash account, on to a
 * cash-flow hint. maybeStart and replay both pass through goToDashboardThen; the first then waits
 * out the website sheet, the second goes straight to the tour, and both name
 * maybeContinueJourneyIntoCashFlow as the follow-up. Two function-level statics hold state for the
 * whole run: the newest shell's tours and whether a tour was offered. Work resumes from the event
 * loop, so callbacks and coroutines check a QPointer before touching members again.
 */
#include "shell/shell_tours.h"

#include "core/data/preferences_store.h"
#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/finance/data/finance_providers.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"
#include "shell/shell_logic.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QWidget>

namespace kivora {

namespace {

QCoro::Task<> waitMs(int ms)
{
    // The timer lives in the coroutine frame, so it survives the suspension; a negative wait
    // becomes 0.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::max(0, ms));
    co_await timer;
}

QPointer<ShellTours>& currentTours()
{
    static QPointer<ShellTours> tours;
    return tours;
}

bool& tourScheduled()
{
    static bool scheduled = false;
    return scheduled;
}

} // namespace

ShellTours::ShellTours(ProviderContainer& container, Router* router, QWidget* shell)
    : QObject(shell)
    , container_(container)
    , router_(router)
    , shell_(shell)
{
    // The newest shell wins; the QPointer turns null once that object is destroyed.
    currentTours() = this;
}

void ShellTours::maybeStart()
{
    if (tried_ || !container_.read(permissionsLoadedProvider))
        return;
    if (!container_.read(permissionServiceProvider).isOwner())
        return;
    // Set only after both checks above, so a call made before the rights load does not use up this
    // shell's one try.
    tried_ = true;
    // Once per run of the program: the first owner's shell offers it on the dashboard.
    if (std::exchange(tourScheduled(), true))
        return;
    QPointer<ShellTours> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->goToDashboardThen([self] {
                if (self)
                    self->startNavTourAfterWebsiteGate();
            });
    });
}

void ShellTours::goToDashboardThen(std::function<void()> action)
{
    if (router_ && router_->location() != QLatin1String("/"))
        router_->go(QStringLiteral("/"));
    QPointer<ShellTours> self(this);
    // Runs from the event loop even when the dashboard is already showing, so the action never
    // runs inside the caller.
    QTimer::singleShot(0, this, [self, action = std::move(action)] {
        if (self && action)
            action();
    });
}

QCoro::Task<void> ShellTours::startNavTourAfterWebsiteGate()
{
    QPointer<ShellTours> self(this);
    // The dashboard's website-interest sheet goes first; the tour waits for it up to 20 times.
    for (int i = 0; i < 20; ++i) {
        // The shell may be gone after a wait, and container_ is a member, so this check opens
        // every pass.
        if (!self)
            co_return;
        PreferencesStore* prefs = container_.read(preferencesStoreProvider);
        if (!prefs || !prefs->getBool(QStringLiteral("pending_website_interest")).value_or(false))
            break;
        // A flag still set after the twentieth wait no longer holds the tour back.
        co_await waitMs(PageTour::timing().retryMs);
    }
    if (!self)
        co_return;
    co_await PageTour::maybeAutoStart(
        shell_, TourKeys::mainShell, ShellLogic::navTourSteps(), [self] {
            if (self)
                self->maybeContinueJourneyIntoCashFlow();
        });
}

QCoro::Task<void> ShellTours::maybeContinueJourneyIntoCashFlow()
{
    QPointer<ShellTours> self(this);
    const QString businessId = container_.read(currentBusinessIdProvider).valueOr(QString());
    if (businessId.isEmpty() || !container_.read(appDatabaseProvider))
        co_return;
    bool none = false;
    try {
        const std::vector<CashAccount> accounts
            = co_await firstValue(container_, cashAccountListProvider);
        none = accounts.empty();
    } catch (const std::exception& e) {
        // A failed read skips the hint.
        qWarning("Cash accounts not read for the tour: %s", e.what());
        co_return;
    }
    if (!self || !none)
        co_return;
    OnboardingJourney::prime();
    co_await PageTour::maybeAutoStart(
        self->shell_, TourKeys::menuCashflowHint, { ShellLogic::cashflowHintStep() });
}

void ShellTours::replay()
{
    QPointer<ShellTours> self(this);
    goToDashboardThen([self] {
        if (self)
            PageTour::replay(self->shell_, ShellLogic::navTourSteps(), [self] {
                if (self)
                    self->maybeContinueJourneyIntoCashFlow();
            });
    });
}

void ShellTours::replayInCurrentShell()
{
    if (ShellTours* tours = currentTours())
        tours->replay();
}

void ShellTours::setOfferedForTesting(bool offered)
{
    // Clears only the flag of the run; a shell whose tried_ is set stays quiet, so a test needs a
    // new one.
    tourScheduled() = offered;
}

} // namespace kivora
