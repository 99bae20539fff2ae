#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

class QWidget;

namespace kivora {

class ProviderContainer;
class Router;

// The shell's tours: the navigation tour, offered once per run of the program to an owner on
// the dashboard after the website-interest sheet, its replay from the settings screen, and the
// cash-flow hint that follows either while the business has no cash account.
class ShellTours : public QObject {
public:
    // `shell` is the tour's page and this object's parent.
    ShellTours(ProviderContainer& container, Router* router, QWidget* shell);

    // Offers the navigation tour once the rights are loaded, to an owner only, once per shell
    // and once per run.
    void maybeStart();
    // Replays the navigation tour on the dashboard, ignoring the seen keys.
    void replay();

    // The replay in the shell on screen, if any.
    static void replayInCurrentShell();
    // Whether this run has offered the tour already.
    static void setOfferedForTesting(bool offered);

private:
    void goToDashboardThen(std::function<void()> action);
    QCoro::Task<void> startNavTourAfterWebsiteGate();
    QCoro::Task<void> maybeContinueJourneyIntoCashFlow();

    ProviderContainer& container_;
    QPointer<Router> router_;
    QPointer<QWidget> shell_;
    bool tried_ = false;
};

} // namespace kivora
