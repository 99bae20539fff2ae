/*
 * Builds the scrolling home page and keeps it in step with the computed figures, the cached
 * profile, the chosen period and the language. The constructor makes the widgets; after that
 * render() pushes the current view_ into them and renderHeader() writes the texts at the top.
 * HeroArea places its cards by hand and calls back into render() when it has made a new hero card,
 * which starts without values. The first show schedules onFirstFrame(), which sets ready_ and
 * starts four independent coroutines. Those that touch the screen after a wait hold a QPointer to
 * it, because the page may be gone by then.
 */
#include "features/dashboard/presentation/screens/dashboard_screen.h"

#include "core/data/preferences_store.h"
#include "core/services/app_rating_service.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/dashboard/data/dashboard_profile_cache.h"
#include "features/dashboard/data/dashboard_profile_loader.h"
#include "features/dashboard/data/dashboard_providers.h"
#include "features/dashboard/data/website_request_service.h"
#include "features/dashboard/presentation/screens/dashboard_screen_logic.h"
#include "features/dashboard/presentation/widgets/dashboard_cards.h"
#include "features/dashboard/presentation/widgets/dashboard_lists.h"
#include "features/dashboard/presentation/widgets/sales_performance_card.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/emotional_lottie_spot.h"
#include "shared/widgets/kit/emotional_success_burst.h"
#include "shared/widgets/kit/lottie_spot.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/rate_app_dialog.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace kivora {

namespace {

// The timer lives in the coroutine's frame, so it lasts as long as the wait. A negative ms counts
// as 0.
QCoro::Task<> waitMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(std::max(0, ms)));
    co_await timer;
}

// A null widget takes no height. One whose height depends on its width is asked for that width;
// for others the size hint stands.
int heightOf(QWidget* w, int width)
{
    if (!w)
        return 0;
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

// A spacer made as a widget rather than layout spacing, so that it can be hidden together with the
// section above it.
QWidget* gap(int height, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

} // namespace

// One instance shared by all screens. Each wait reads it when it begins, so a change does not
// reach a wait already running.
DashboardScreen::Timing& DashboardScreen::timing()
{
    static Timing t;
    return t;
}

HeroArea::HeroArea(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("heroArea"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The area has no layout of its own, so the flag must come from the policy: without it the
    // page's column would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    skeleton_ = new DashboardHeroSkeleton(this);
    revenue_ = new RevenueSnapshotCard(this);
    insights_ = new BusinessInsightsCard(this);
    revenue_->hide();
    insights_->hide();
}

void HeroArea::setCards(bool ready, bool revenue, bool insights)
{
    const bool changed = !arranged_ || ready != ready_ || revenue != showRevenue_ || insights != showInsights_;
    // Stored before arrange(), which may call back into render() and so enter here again. That
    // inner call must find the same values and see no change, or it would arrange once more.
    ready_ = ready;
    showRevenue_ = revenue;
    showInsights_ = insights;
    if (changed) {
        arrange(false);
        updateGeometry();
    }
}

// Called after new values went into the cards, since their heights may have changed with them.
// Before the first arrangement there is nothing to fit.
void HeroArea::refit()
{
    if (arranged_)
        arrange(false);
}

// Must use the same split, widths and gaps as arrange(), or the area gets a height its cards do
// not fill. With a hero of 200, revenue 100 and insights 80 stacked, it gives 224 + 116 + 96 + 8 =
// 444; arrange() ends the insights card at 420, which leaves 24 below.
int HeroArea::heightForWidth(int width) const
{
    const bool anySide = showRevenue_ || showInsights_;
    const bool wide = DashboardScreenLogic::sideBySide(width, anySide);
    const int heroWidth = wide ? DashboardScreenLogic::heroColumnWidth : width;
    const int heroHeight = ready_ && hero_ ? hero_->heightForWidth(heroWidth) : skeleton_->sizeHint().height();
    if (wide) {
        const int sideWidth = width - heroWidth - 12;
        int side = 0;
        if (showRevenue_)
            side += heightOf(revenue_, sideWidth);
        if (showInsights_)
            side += (side ? 16 : 0) + heightOf(insights_, sideWidth);
        // The taller column decides: a hero of 200 beside cards of 120 and 100 gives max(200, 120
        // + 16 + 100) + 24 = 260.
        return std::max(heroHeight, side) + 24;
    }
    int h = heroHeight + 24;
    if (showRevenue_)
        h += heightOf(revenue_, width) + 16;
    if (showInsights_)
        h += heightOf(insights_, width) + 16;
    if (anySide)
        h += 8; // 24 after the last
    return h;
}

void HeroArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(false);
}

// Without a layout here, Qt posts LayoutRequest to this widget when a visible child's size hint
// changes, so the cards have to be placed again by hand.
bool HeroArea::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && arranged_)
        arrange(false);
    return QWidget::event(event);
}

// Picks one or two columns from the current width, makes the hero card if it is needed, then shows
// and places the cards. With force the hero card is made anew even when the arrangement stays the
// same.
void HeroArea::arrange(bool force)
{
    const bool anySide = showRevenue_ || showInsights_;
    const bool wide = DashboardScreenLogic::sideBySide(width(), anySide);
    // The card's state lives as long as its place: a new arrangement is a new card.
    if (ready_ && (!hero_ || wide != sideBySide_ || force)) {
        // Pointers taken earlier from heroCard() are dead from here on; render() therefore fetches
        // the card again after setCards().
        delete hero_;
        hero_ = new DashboardHeroCard(this);
        hero_->show();
        // Both are set before the callback: render() comes back here through refit(), and with the
        // old values it would build another card, again and again.
        sideBySide_ = wide;
        arranged_ = true;
        // Runs before anything is measured, so the heights below are those of a card that already
        // has its values.
        if (onHeroRebuilt)
            onHeroRebuilt();
    }
    sideBySide_ = wide;
    arranged_ = true;
    skeleton_->setVisible(!ready_);
    if (hero_)
        hero_->setVisible(ready_);
    revenue_->setVisible(showRevenue_);
    insights_->setVisible(showInsights_);

    const int w = width();
    const int heroWidth = wide ? DashboardScreenLogic::heroColumnWidth : w;
    QWidget* hero = ready_ && hero_ ? static_cast<QWidget*>(hero_) : skeleton_;
    const int heroHeight = heightOf(hero, heroWidth);
    hero->setGeometry(0, 0, heroWidth, heroHeight);
    if (wide) {
        const int x = heroWidth + 12;
        const int sideWidth = w - x;
        int y = 0;
        if (showRevenue_) {
            const int h = heightOf(revenue_, sideWidth);
            revenue_->setGeometry(x, y, sideWidth, h);
            y += h + 16;
        }
        if (showInsights_)
            insights_->setGeometry(x, y, sideWidth, heightOf(insights_, sideWidth));
    } else {
        int y = heroHeight + 24;
        if (showRevenue_) {
            const int h = heightOf(revenue_, w);
            revenue_->setGeometry(0, y, w, h);
            y += h + 16;
        }
        if (showInsights_)
            insights_->setGeometry(0, y, w, heightOf(insights_, w));
    }
    // The height in force may come from earlier contents or another arrangement. Asking only on a
    // difference lets the exchange with the parent layout come to rest.
    if (height() != heightForWidth(w))
        updateGeometry();
}

DashboardScreen::DashboardScreen(
    ProviderContainer& container, std::function<void(const QString&)> go, Options options, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , go_(std::move(go))
    , options_(std::move(options))
{
    setObjectName(QStringLiteral("dashboardScreen"));
    setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the white on this widget alone; a bare rule would pass
    // on to the cards inside.
    setStyleSheet(QStringLiteral("#dashboardScreen { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("dashboardScrollArea"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; scroll_ takes ownership in setWidget() below.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("dashboardContent"));
    content_->setStyleSheet(QStringLiteral("#dashboardContent { background: white; }"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(20, 16, 20, 32);
    column_->setSpacing(0);

    // Header: a shimmer until the cached profile is read.
    headerSkeleton_ = new QWidget(content_);
    {
        auto* row = new QHBoxLayout(headerSkeleton_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* bars = new QVBoxLayout;
        bars->setSpacing(10);
        bars->addWidget(SkeletonBox(220, 18, 9, headerSkeleton_));
        bars->addWidget(SkeletonBox(260, 12, 6, headerSkeleton_));
        row->addLayout(bars);
        row->addWidget(SkeletonBox(72, 72, 18, headerSkeleton_));
        row->addStretch(1);
    }
    column_->addWidget(headerSkeleton_);
    header_ = new QWidget(content_);
    {
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        dateLine_ = makeTextLabel(QString(), 12, QFont::DemiBold, QColor::fromRgba(AppColors::muted), header_);
        dateLine_->setObjectName(QStringLiteral("dashboardDateLabel"));
        greeting_ = makeTextLabel(QString(), 22, QFont::Bold, QColor::fromRgba(AppColors::navy), header_);
        greeting_->setObjectName(QStringLiteral("dashboardGreetingLabel"));
        // Ignored drops the text's width from the size hint, so a long name cannot force the page
        // wider than the window.
        greeting_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        subtitle_ = makeTextLabel(QString(), 13, QFont::Normal, QColor::fromRgba(AppColors::muted), header_);
        texts->addWidget(dateLine_);
        texts->addWidget(greeting_);
        texts->addWidget(subtitle_);
        row->addLayout(texts, 1);
        row->addWidget(new EmotionalLottieSpot(EmotionalLottieScene::dashboard, 64, true, header_), 0, Qt::AlignVCenter);
    }
    header_->hide();
    column_->addWidget(header_);
    column_->addWidget(gap(20, content_));

    heroArea_ = new HeroArea(content_);
    heroArea_->onHeroRebuilt = [this] { render(); };
    column_->addWidget(heroArea_);
    // The choice is kept in the provider, where render() reads it back. Rendering at once shows
    // the new period without waiting for the figures to change.
    connect(heroArea_->revenueCard(), &RevenueSnapshotCard::periodChosen, this, [this](DashPeriod period) {
        dashboardPeriodProvider.set(container_, period);
        render();
    });

    performance_ = new SalesPerformanceCard(content_);
    column_->addWidget(performance_);
    performanceGap_ = gap(28, content_);
    column_->addWidget(performanceGap_);
    lowStock_ = new LowStockAlertsSection(go_, content_);
    column_->addWidget(lowStock_);
    lowStockGap_ = gap(28, content_);
    column_->addWidget(lowStockGap_);
    topPerformers_ = new TopPerformersSection(content_);
    column_->addWidget(topPerformers_);
    column_->addWidget(gap(28, content_));
    recent_ = new RecentActivityList(go_, content_);
    column_->addWidget(recent_);
    column_->addStretch(1);
    scroll_->setWidget(content_);
    AppScrollBehavior::apply(scroll_);
    outer->addWidget(scroll_);

    // A child of the screen and not of content_, so it floats over the page and does not scroll.
    // Mouse events pass through it to the widgets below.
    burst_ = new EmotionalSuccessBurst(QColor(0xE5, 0xAC, 0x00), 0, this);
    burst_->setObjectName(QStringLiteral("dashboardSuccessBurst"));
    burst_->setAttribute(Qt::WA_TransparentForMouseEvents);
    burst_->hide();

    if (options_.launcher)
        website_ = std::make_unique<WebsiteRequestService>(container_, options_.launcher);
    else
        website_ = std::make_unique<WebsiteRequestService>(container_);
    // Must exist before the figures are listened to, because render() and renderHeader() read
    // loader_->profile().
    loader_ = options_.fetchProfile ? new DashboardProfileLoader(container_, options_.fetchProfile, this)
                                    : new DashboardProfileLoader(container_, this);
    connect(loader_, &DashboardProfileLoader::profileChanged, this, [this] {
        renderHeader();
        render();
    });

    // When the provider has no value to give, view_ keeps the last one and the page goes on
    // showing those figures. The early return also compares the period, since the same view may
    // have to be drawn for another one.
    container_.listen(dashboardFiguresProvider, this, [this](const auto&, const auto& next) {
        const DashboardViewPtr* v = next.valueOrNull();
        // A recomputation starting hands on the figures already shown: nothing to redo.
        if (v && *v == view_ && rendered_ && container_.read(dashboardPeriodProvider) == renderedPeriod_)
            return;
        if (v)
            view_ = *v;
        render();
    }, true);
    loader_->loadCached();
    // Called directly because render() reaches the header only when it is visible, which it cannot
    // be before the page is shown.
    renderHeader();
    render();
}

DashboardScreen::~DashboardScreen() = default;

DashboardHeroCard* DashboardScreen::heroCard() const
{
    return heroArea_->heroCard();
}

QString DashboardScreen::greetingText() const
{
    return greeting_->text();
}

QString DashboardScreen::dateText() const
{
    return dateLine_->text();
}

// Without a location callback the page counts as being at "/", so onScreen() then depends on
// visibility alone.
QString DashboardScreen::location() const
{
    return options_.location ? options_.location() : QStringLiteral("/");
}

bool DashboardScreen::onScreen() const
{
    return isVisible() && location() == QLatin1String("/");
}

// The inset is read at each show, as the page has its place in the shell only by then; an inset of
// 60 gives a top margin of 76. The first-frame work is scheduled once per screen, however often it
// is shown again.
void DashboardScreen::showEvent(QShowEvent* event)
{
    // Inside the shell the page starts below its floating top bar.
    const int inset = TopBarInset::of(this);
    if (column_->contentsMargins().top() != inset + 16)
        column_->setContentsMargins(20, inset + 16, 20, 32);
    QWidget::showEvent(event);
    if (!firstFrameScheduled_) {
        firstFrameScheduled_ = true;
        QPointer<DashboardScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->onFirstFrame();
        });
    }
}

void DashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The burst is in no layout, so it is moved by hand to stay 38 from the right edge: in a width
    // of 1000 a burst 120 wide goes to x = 842.
    burst_->move(width() - 38 - burst_->width(), 62);
}

// Texts written by the two render methods change at once. Those computed with the figures, such as
// the insights and activity rows, keep their language until a new view arrives.
void DashboardScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        renderHeader();
        render();
    }
    QWidget::changeEvent(event);
}

void DashboardScreen::onFirstFrame()
{
    // Until this is set the hero area shows its skeleton, even if the figures are already there,
    // so the hero card is not built during the first show. A QCoro task runs at once up to its
    // first wait and goes on when its returned handle is dropped, so none of the four below holds
    // up the next.
    ready_ = true;
    render();
    // Each runs on its own, in this order.
    refreshProfile(false);
    showFirstEntryReward();
    checkWebsiteInterest();
    maybeShowRatePrompt();
}

// Draws nothing itself: the page follows the loader's profileChanged signal.
QCoro::Task<> DashboardScreen::refreshProfile(bool force)
{
    QPointer<DashboardProfileLoader> loader(loader_);
    co_await loader_->maybeRefresh(force);
    (void)loader;
}

QCoro::Task<> DashboardScreen::showFirstEntryReward()
{
    DashboardProfileCache cache(PreferencesStore::instance());
    if (cache.rewardSeen())
        co_return;
    QPointer<DashboardScreen> self(this);
    showReward_ = true;
    ++rewardTrigger_;
    burst_->move(width() - 38 - burst_->width(), 62);
    burst_->show();
    burst_->raise();
    burst_->setTrigger(rewardTrigger_);
    // Marked before the wait, so leaving the page during the burst does not bring it back next
    // time.
    cache.markRewardSeen();
    co_await waitMs(timing().rewardMs);
    // The screen may have been destroyed during the wait; no member may be touched before this
    // test.
    if (!self)
        co_return;
    showReward_ = false;
    burst_->hide();
}

QCoro::Task<> DashboardScreen::checkWebsiteInterest()
{
    QPointer<DashboardScreen> self(this);
    PreferencesStore& prefs = PreferencesStore::instance();
    // Leaving here does not clear the flag, so an offer that found the page off screen stays
    // pending for a later one.
    if (!WebsiteRequestService::pendingInterest(prefs) || !onScreen()) {
        nudgeDone_ = true;
        co_return;
    }
    co_await waitMs(timing().websiteNudgeMs);
    if (self && self->onScreen()) {
        WebsiteRequestService* service = website_.get();
        co_await showAppSheet(this, [self, service]() -> QWidget* {
            // The sheet can submit long after it was opened. The service belongs to the screen
            // through website_, so self is tested before it is used.
            return new WebsiteInterestSheet([self, service](QString notes) -> QCoro::Task<WebsiteInterestSheet::Outcome> {
                if (!self)
                    co_return WebsiteInterestSheet::Outcome {};
                const WebsiteRequestService::Outcome o = co_await service->submit(notes, LocalizationService::isSwahili());
                co_return WebsiteInterestSheet::Outcome { o.signedIn, o.written, o.linkOpened };
            });
        });
    }
    // Gone or shown, the offer is made once per raising of the flag.
    WebsiteRequestService::clearPendingInterest(PreferencesStore::instance());
    if (self)
        self->nudgeDone_ = true;
}

// The returning-user question is asked only when the first answers no. While the screen lives,
// each way out sets rateDone_, whether or not the dialog was shown.
QCoro::Task<> DashboardScreen::maybeShowRatePrompt()
{
    QPointer<DashboardScreen> self(this);
    bool ask = co_await AppRatingService::shouldPrompt();
    if (!ask)
        ask = co_await AppRatingService::shouldPromptReturningUser();
    if (!self)
        co_return;
    if (!ask || OnboardingJourney::isInProgress()) {
        rateDone_ = true;
        co_return;
    }
    co_await waitMs(timing().ratePromptMs);
    if (!self)
        co_return;
    // Tour, open sheet and location are read after the wait, because any of them may have changed
    // during it.
    if (DashboardScreenLogic::mayShowRatePrompt(true, PageTour::isShowing(), sheetOpenNotifier().value(), location())) {
        co_await RateAppDialog::show(this);
        if (self)
            self->rateDone_ = true;
        co_return;
    }
    // Not shown and not counted: asked again when the page is next made.
    rateDone_ = true;
}

void DashboardScreen::renderHeader()
{
    const std::optional<QVariantMap>& profile = loader_->profile();
    headerSkeleton_->setVisible(!profile.has_value());
    header_->setVisible(profile.has_value());
    const bool sw = LocalizationService::isSwahili();
    // The time of the figures is preferred to the clock, so that greeting and date belong to the
    // same day as the numbers below.
    const QDateTime now = view_ && view_->now.isValid() ? view_->now.toLocalTime() : QDateTime::currentDateTime();
    QString accountName;
    // Held in a local: a pointer into the returned temporary would outlive it.
    const auto auth = container_.read(authStateProvider);
    // Two tests: the provider may have no value yet, or its value may be that nobody is signed in.
    if (const auto* user = auth.valueOrNull(); user && *user)
        accountName = (*user)->displayName;
    greeting_->setText(DashboardScreenLogic::greetingLine(now.time().hour(), profile, accountName, sw));
    dateLine_->setText(DashboardScreenLogic::dateLine(now.date(), sw));
    subtitle_->setText(LocalizationService::tr(QStringLiteral("Here's your business at a glance"),
        QStringLiteral("Muhtasari wa biashara yako leo")));
}

void DashboardScreen::render()
{
    // Static, so that the reference below stays valid while there is no view.
    static const DashboardFigures empty;
    const DashboardFigures& f = view_ ? view_->figures : empty;
    // The default grants every right, which reveals nothing: the sections are also tied to loaded
    // and stay hidden until a view exists.
    const DashboardRights rights = view_ ? view_->rights : DashboardRights {};
    const bool loaded = view_ != nullptr;
    const DashboardScreenLogic::Cards cards = DashboardScreenLogic::cards(rights, f, f.insights);
    const QDateTime now = view_ && view_->now.isValid() ? view_->now.toLocalTime() : QDateTime::currentDateTime();

    // Comes first, since it may replace the hero card that is filled next.
    heroArea_->setCards(ready_ && loaded, loaded && cards.revenue, loaded && cards.insights);
    if (DashboardHeroCard* hero = heroArea_->heroCard()) {
        DashboardHeroCard::Values v;
        v.totalBalance = f.totalBalance;
        v.totalExpenses = f.totalExpenses;
        v.netProfit = f.netProfit;
        v.clientCount = f.clientCount;
        v.businessName = DashboardProfileCache::businessName(loader_->profile());
        v.logoUrl = DashboardProfileCache::businessLogoUrl(loader_->profile());
        v.rights = rights;
        hero->setValues(v);
    }
    const DashPeriod period = container_.read(dashboardPeriodProvider);
    // The figures listener compares against these two to tell whether a repeated view still has to
    // be drawn.
    rendered_ = true;
    renderedPeriod_ = period;
    heroArea_->revenueCard()->setValues(period, f.periodRevenue, f.periodChangePercent, f.periodHasBase);
    heroArea_->insightsCard()->setInsights(f.insights);
    // Only after the cards have their values, because their heights follow from them.
    heroArea_->refit();

    performance_->setVisible(loaded && cards.performance);
    // isVisible() would be false for every section while the page itself is not shown, and the gap
    // would be lost. isVisibleTo() tells whether the section would show along with content_.
    performanceGap_->setVisible(performance_->isVisibleTo(content_));
    if (cards.performance)
        performance_->setValues(f.dailySales, f.categorySales, f.weekRevenue, f.weekChangePercent, f.weekHasBase, now.date());
    lowStock_->setVisible(loaded && cards.lowStock);
    lowStockGap_->setVisible(lowStock_->isVisibleTo(content_));
    if (cards.lowStock)
        lowStock_->setItems(f.lowStockItems);
    topPerformers_->setVisible(loaded && cards.topPerformers);
    if (cards.topPerformers)
        topPerformers_->setEntries(f.topProducts, f.topCustomers);
    // This list is never hidden here; it is told instead that the figures are still to come.
    recent_->setRows(f.recentActivity, now, !loaded);
    heroArea_->updateGeometry();
    // Keeps the greeting and date in step with a new view's time. renderHeader() does not call
    // render(), so this cannot go round in a circle.
    if (header_->isVisible())
        renderHeader();
}

} // namespace kivora
