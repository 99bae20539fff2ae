#pragma once

#include "features/business/domain/business_entries.h"
#include "shared/routing/routed_screen.h"
#include "shell/shell_logic.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QHBoxLayout;
class QVariantAnimation;

namespace kivora {

class LinksClient;
class ProviderContainer;
class Router;
class ShellTours;
class UpdateBanner;

// The frame of every signed-in page: a floating top bar (menu button, business switcher), a
// floating bottom bar on narrow windows, and the routed pages inside a NavBarLift.
class MainShellPage : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    // The clock of the section sync and the back action, in microseconds.
    using Clock = std::function<qint64()>;

    MainShellPage(ProviderContainer& container, Router& router, QWidget* child,
        QWidget* parent = nullptr);
    ~MainShellPage() override;

    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Opens links outside the program (the update address); the links plugin by default.
    void setLinksClient(std::shared_ptr<LinksClient> links);
    // Shows the update recommendation when the version gate asks for one not dismissed yet.
    void maybeShowUpdateBanner();
    bool updateBannerShown() const;
    // The back action that reached the shell (no overlay or page above took it); false when
    // it lets the application close.
    bool handleBack() override;

    // Replays the navigation tour in the shell on screen, if any (the settings screen's entry).
    static void replayOnboardingTour();
    // The tour is offered once per run of the program (and the first owner's shell goes to
    // the dashboard for it); tests say whether this run has offered it already.
    static void setTourOfferedForTesting(bool offered);

    // What the bars show now, for tests and the panel.
    const std::vector<NavDestination>& destinations() const { return destinations_; }
    int selectedIndex() const { return selected_; }
    const std::vector<ShellBusiness>& businesses() const { return businesses_; }
    // Whether the bar belongs on screen now (a narrow window, no sheet open); it collapses
    // and grows back over 280 ms, and the lift follows its current height.
    bool bottomBarShown() const;
    double barHeightFactor() const { return barFactor_; }
    double lift() const;
    bool bellShown() const;
    double bellOpacity() const;
    bool bellPulsing() const;
    bool badgeSpinning() const;
    // How far the bar's change of selection has come (glyphs, labels, the dot): 1 when done.
    double selectionTransition() const;
    QString contextValue() const { return contextValue_; }

    // The switcher's actions.
    QCoro::Task<void> switchFinanceContext(QString requested);
    QCoro::Task<void> switchToNextBusiness();
    QCoro::Task<void> openBusinessSwitcherSheet();
    void openNavigationPanel();
    QCoro::Task<void> refreshProfile();

signals:
    // Leaving the application was asked for by a second back press on the dashboard.
    void exitRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void layoutBars();
    void rebuildBottomBar();
    void updateSwitcher();
    void updateBadge();
    void onLocationChanged();
    void updateBell();
    void animateBar();
    void applyMotion();
    void startNavPick(QWidget* item, const NavDestination& d, QPointF at);
    void updateNavPick(QPointF at);
    void endNavPick();
    void cancelNavPick();
    void placePicker();
    qint64 now() const { return clock_(); }

    ProviderContainer& container_;
    QPointer<Router> router_;
    QWidget* body_;
    QWidget* topBar_;
    QToolButton* menuButton_;
    QWidget* switcher_;
    QLabel* badge_;
    QWidget* bottomBar_;
    QHBoxLayout* bottomLayout_;
    QWidget* picker_ = nullptr;
    // A long press on a slot item in progress.
    struct Pick {
        int slot = 0;
        QString key;
        QPointF start;
        bool cancelled = false;
        int hovered = -1;
        std::vector<NavDestination> candidates;
        QPointer<QWidget> item;
    };
    std::optional<Pick> pick_;
    std::vector<NavDestination> destinations_;
    int selected_ = 0;
    std::map<int, QString> slotOverrides_;
    std::optional<QVariantMap> profile_;
    std::vector<ShellBusiness> businesses_;
    QString contextValue_ = QStringLiteral("business");
    QString lastLocation_;
    SectionSync sectionSync_;
    BackDecision back_;
    bool reconnectSyncing_ = false;
    int sheetsOpen_ = 0;
    quint64 profileGeneration_ = 0;
    Clock clock_;
    QWidget* bell_ = nullptr;
    QWidget* dot_ = nullptr;
    QString shownSelectedKey_;
    bool firstBar_ = true;
    QVariantAnimation* barAnimation_ = nullptr;
    double barFactor_ = 1;
    ShellTours* tours_ = nullptr;
    UpdateBanner* banner_ = nullptr;
};

} // namespace kivora
