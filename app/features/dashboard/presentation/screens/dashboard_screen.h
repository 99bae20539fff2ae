#pragma once

#include "features/dashboard/domain/dashboard_figures.h"
#include "features/dashboard/presentation/widgets/website_interest_sheet.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kivora {

class BusinessInsightsCard;
class DashboardHeroCard;
class DashboardProfileLoader;
class EmotionalSuccessBurst;
class HeroArea;
class LowStockAlertsSection;
class ProviderContainer;
class RecentActivityList;
class RevenueSnapshotCard;
class SalesPerformanceCard;
class TopPerformersSection;
class WebsiteRequestService;
struct DashboardView;

// The home page: greeting, the business card and, by the user's rights, the revenue snapshot,
// insights, the seven days, low stock, the month's best and the recent activity. After its
// first frame it refreshes the profile, plays the first-entry burst once, makes the website
// offer when one is pending and may ask for a rating.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    // The waits after the first frame; tests shorten them.
    struct Timing {
        int rewardMs = 1300;
        int websiteNudgeMs = 2200;
        int ratePromptMs = 2800;
    };
    static Timing& timing();

    struct Options {
        // The router's current location; the rating prompt shows only while it is "/".
        std::function<QString()> location;
        // Opens links for the website request; the desktop's opener when empty.
        std::function<QCoro::Task<bool>(QUrl)> launcher;
        // The profile fetch; the cloud's when empty.
        std::function<QCoro::Task<QVariantMap>(QString uid)> fetchProfile;
    };

    DashboardScreen(ProviderContainer& container, std::function<void(const QString&)> go, Options options,
        QWidget* parent = nullptr);
    ~DashboardScreen() override;

    bool isReady() const { return ready_; }
    bool showsReward() const { return showReward_; }
    int rewardTrigger() const { return rewardTrigger_; }
    HeroArea* heroArea() const { return heroArea_; }
    DashboardHeroCard* heroCard() const;
    QString greetingText() const;
    QString dateText() const;
    DashboardProfileLoader* profileLoader() const { return loader_; }
    // The website offer and the rating prompt have run their course (shown and closed, or not due).
    bool firstFrameStepsDone() const { return nudgeDone_ && rateDone_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onFirstFrame();
    void render();
    void renderHeader();
    QString location() const;
    bool onScreen() const;
    QCoro::Task<> showFirstEntryReward();
    QCoro::Task<> checkWebsiteInterest();
    QCoro::Task<> maybeShowRatePrompt();
    QCoro::Task<> refreshProfile(bool force);

    ProviderContainer& container_;
    std::function<void(const QString&)> go_;
    Options options_;
    std::shared_ptr<const DashboardView> view_;
    bool rendered_ = false;
    DashPeriod renderedPeriod_ = DashPeriod::week;
    DashboardProfileLoader* loader_ = nullptr;
    std::unique_ptr<WebsiteRequestService> website_;

    bool ready_ = false;
    bool firstFrameScheduled_ = false;
    bool showReward_ = false;
    int rewardTrigger_ = 0;
    bool nudgeDone_ = false;
    bool rateDone_ = false;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* headerSkeleton_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* dateLine_ = nullptr;
    QLabel* greeting_ = nullptr;
    QLabel* subtitle_ = nullptr;
    HeroArea* heroArea_ = nullptr;
    SalesPerformanceCard* performance_ = nullptr;
    QWidget* performanceGap_ = nullptr;
    LowStockAlertsSection* lowStock_ = nullptr;
    QWidget* lowStockGap_ = nullptr;
    TopPerformersSection* topPerformers_ = nullptr;
    RecentActivityList* recent_ = nullptr;
    EmotionalSuccessBurst* burst_ = nullptr;
};

// The hero card with the revenue snapshot and insights beside it from 720 of its own width,
// under it below. A change of arrangement builds the hero card anew, so it starts masked.
class HeroArea : public QWidget {
    Q_OBJECT
public:
    explicit HeroArea(QWidget* parent = nullptr);
    void setCards(bool ready, bool revenue, bool insights);
    // Places the cards again for their present contents (an insight more or less).
    void refit();
    bool isSideBySide() const { return sideBySide_; }
    DashboardHeroCard* heroCard() const { return hero_; }
    RevenueSnapshotCard* revenueCard() const { return revenue_; }
    BusinessInsightsCard* insightsCard() const { return insights_; }
    // Told after the hero card was built anew, so its values can be set again.
    std::function<void()> onHeroRebuilt;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A card whose contents changed size after they were placed (its rows are shown a turn of
    // the event loop later) asks for room here: nothing else would place it again when the
    // area's own height stays that of the taller hero card.
    bool event(QEvent* event) override;

private:
    void arrange(bool force);

    bool ready_ = false;
    bool showRevenue_ = false;
    bool showInsights_ = false;
    bool sideBySide_ = false;
    bool arranged_ = false;
    QWidget* skeleton_ = nullptr;
    DashboardHeroCard* hero_ = nullptr;
    RevenueSnapshotCard* revenue_ = nullptr;
    BusinessInsightsCard* insights_ = nullptr;
};

} // namespace kivora
