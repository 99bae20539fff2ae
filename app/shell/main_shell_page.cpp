/*
 * Builds the frame around the signed-in pages: a floating top bar, a bottom navigation bar, a
 * connection badge and an update banner, all laid over the page body. Providers, notifiers and the
 * router feed small update methods, which refresh one part from the current state and mostly end
 * in layoutBars, where the geometry is set. rebuild derives the destinations from permissions and
 * slot choices, and rebuildBottomBar turns them into items. A long press on a slot item runs
 * start, update and end or cancel over one shared pick. Business switching runs in coroutines that
 * check after each wait whether the page still exists.
 */
#include "shell/main_shell_page.h"

#include "core/data/preferences_store.h"
#include "core/platform/cloud_auth.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/services/business_profile_service.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/services/notification_service.h"
#include "core/services/push_notification_service.h"
#include "core/services/online_guard.h"
#include "core/services/version_gate_service.h"
#include "core/session/default_context_routing_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "core/utils/responsive.h"
#include "features/notifications/data/notification_aggregator.h"
#include "features/business/data/business_providers.h"
#include "features/business/data/business_switch_providers.h"
#include "features/business/presentation/business_switch_dialog.h"
#include "features/business/presentation/business_switcher_sheet.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/double_tap_button.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"
#include "shell/navigation_panel.h"
#include "shell/shell_tours.h"
#include "shell/shell_widgets.h"
#include "shell/update_banner.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivora {

namespace {

// The top bar's soft shadow, a slate the theme does not have.
constexpr QRgb kTopBarShadow = qRgba(15, 23, 42, 18);
// The bottom slot is computed from these in layoutBars: 60 for the capsule, 16 below it and 8
// above it, 84 in all.
constexpr int kTopBarHeight = 46;
constexpr int kBottomBarHeight = 60;
constexpr int kBottomBarGap = 16;

QColor rgb(QRgb color)
{
    return QColor::fromRgba(color);
}

// A theme colour at `alpha` (0-255).
QColor rgb(QRgb color, int alpha)
{
    // The given alpha replaces the one in the colour; the two are not multiplied.
    QColor c = QColor::fromRgba(color);
    c.setAlpha(alpha);
    return c;
}

// Microseconds since the epoch, moving in steps of 1000 because the source counts milliseconds.
// The constructor installs it as the page's clock.
qint64 wallMicros()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// A rounded bar over a shadow offset below it.
void paintCapsule(QPainter& p, const QRectF& r, double radius, const QColor& fill,
    const QColor& shadow, double drop)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The shadow goes first, so the fill covers all of it but the strip that sticks out by `drop`
    // at the bottom.
    p.setBrush(shadow);
    p.drawRoundedRect(r.translated(0, drop), radius, radius);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// A white pill with a soft shadow: the floating top bar.
class TopBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The bottom inset is larger to make room for the shadow: at a height of 46 the pill ends
        // at y 44 and its shadow, 1.5 lower, at 45.5, still inside the widget.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
        paintCapsule(p, r, r.height() / 2, rgb(AppColors::white), rgb(kTopBarShadow), 1.5);
    }
};

// The navy capsule of the bottom bar.
class BottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The 2 px left free at the bottom take the shadow, which is moved down by the same 2 and
        // so ends exactly at the widget's edge.
        paintCapsule(p, QRectF(rect()).adjusted(0, 0, 0, -2), 30, rgb(AppColors::navy),
            rgb(AppColors::navy, 60), 2);
    }
};

// One item of the bottom bar: glyph, label and, when selected, the amber dot.
class NavItemButton : public QToolButton {
public:
    // `changed`: the item's selection differs from the bar it replaces, so its glyph scales in
    // and its label's colour moves over 200 ms (at once under reduced motion).
    NavItemButton(const NavDestination& d, bool selected, bool changed, QWidget* parent)
        : QToolButton(parent)
        , destination_(d)
        , selected_(selected)
    {
        // t_ is 1 by default, which is the finished look. An item that skips this branch is
        // therefore painted in its final state from its first paint on.
        if (changed && !AppMotion::reduceMotion(this)) {
            t_ = 0;
            transition_ = new QVariantAnimation(this);
            transition_->setStartValue(0.0);
            transition_->setEndValue(1.0);
            transition_->setDuration(200);
            connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                t_ = v.toDouble();
                update();
            });
            transition_->start();
        }
        setObjectName(QStringLiteral("navItem_") + d.key);
        setAccessibleName(d.label);
        setToolTip(d.label);
        setFocusPolicy(Qt::StrongFocus);
        setCheckable(true);
        setChecked(selected);
        // 60 - 12 = 48 high, which fills the bar between the 6 px margins the constructor gives
        // its layout at top and bottom.
        setFixedSize(64, kBottomBarHeight - 12);
        setCursor(Qt::PointingHandCursor);
        pressOnEnter(this);
        holdTimer_.setSingleShot(true);
        // From here on the press belongs to the pick: moves go to onHoldMove and the release to
        // onHoldEnd. The handler gets the point where the button went down, not where the pointer
        // is now, so later distances are measured from the press.
        QObject::connect(&holdTimer_, &QTimer::timeout, this, [this] {
            holding_ = true;
            if (onHoldStart)
                onHoldStart(pressGlobal_);
        });
    }

    // The long press of a slot item; Home has none. The item keeps the mouse grab throughout.
    std::function<void(QPointF)> onHoldStart;
    std::function<void(QPointF)> onHoldMove;
    std::function<void()> onHoldEnd;
    std::function<void()> onHoldCancel;
    // Progress of the selection change from 0 to 1; 1 also stands for an item that is not
    // changing.
    double transition() const { return t_; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The timer starts only if a hold handler is set. An item without one keeps holding_
        // false, so its events take the plain button path throughout.
        holding_ = false;
        pressGlobal_ = event->globalPosition();
        if (onHoldStart && event->button() == Qt::LeftButton)
            holdTimer_.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        QToolButton::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // During a hold the base class does not see the move; it would otherwise switch the
        // pressed state as the pointer leaves the item on its way up to the candidates.
        if (holding_) {
            if (onHoldMove)
                onHoldMove(event->globalPosition());
            return;
        }
        QToolButton::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Stopped first, so that a quick tap cannot turn into a hold after the button is already
        // up.
        holdTimer_.stop();
        // The flag is cleared before onHoldEnd runs, because an accepted pick rebuilds the bar and
        // hides this very item. An ungrab event arriving during that finds no hold left to cancel.
        if (std::exchange(holding_, false)) {
            // The base release handler would lift the button but also emit clicked, which would
            // navigate. It is skipped, so the button has to be lifted by hand.
            setDown(false);
            if (onHoldEnd)
                onHoldEnd();
            return; // a long press is no tap
        }
        QToolButton::mouseReleaseEvent(event);
    }
    bool event(QEvent* event) override
    {
        // A lost grab (a window on top, a popup) cancels the pick.
        if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate) {
            // A timer still running must stop as well, else the hold would begin after the press
            // was lost. The event goes on to the base class in either case.
            holdTimer_.stop();
            if (std::exchange(holding_, false) && onHoldCancel)
                onHoldCancel();
        }
        return QToolButton::event(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor idle = ShellLogic::barLabelColour(false);
        const QColor amber = ShellLogic::barLabelColour(true);
        const QColor target = selected_ ? amber : idle;
        // The old colour is simply the opposite look, since a transition runs only on an item
        // whose selection has flipped.
        const QColor from = selected_ ? idle : amber;
        // Blends one colour channel by the progress: from 100 to 200 at t_ = 0.25 gives 125. At t_
        // = 1 the result is exactly the target.
        const auto lerp = [this](int a, int b) { return int(std::lround(a + (b - a) * t_)); };
        const QColor color(lerp(from.red(), target.red()), lerp(from.green(), target.green()),
            lerp(from.blue(), target.blue()), lerp(from.alpha(), target.alpha()));
        if (hasFocus()) {
            p.setPen(QPen(rgb(AppColors::white, 90), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
        }
        // The new glyph scales in over the old one scaling out.
        const QRectF box(21, 5, 22, 22);
        // Scales about the centre of the 22 px box, so the glyph grows and shrinks in place. At t_
        // = 0.25 the old glyph is drawn at 16.5 px and the new one at 5.5 px. A scale of 0.01 or
        // less draws nothing.
        const auto glyph = [&](const QString& name, double scale, const QColor& c) {
            if (scale <= 0.01)
                return;
            const QSizeF size = box.size() * scale;
            MaterialIcons::paint(p, QRectF(box.center() - QPointF(size.width(), size.height()) / 2, size),
                name, c, 22 * scale);
        };
        if (t_ < 1)
            glyph(selected_ ? destination_.icon : destination_.selectedIcon, 1 - t_, from);
        glyph(selected_ ? destination_.selectedIcon : destination_.icon, t_, color);
        QFont f = font();
        f.setPixelSize(ShellLogic::barLabelPixelSize());
        // The weight cannot be blended, so it flips halfway. A newly selected item turns bold once
        // t_ reaches 0.5, while a deselected one stays bold until then.
        f.setWeight((selected_ == (t_ >= 0.5)) ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(color);
        const QRect labelBox(0, 30, width(), height() - 30);
        p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
            QFontMetrics(f).elidedText(destination_.label, Qt::ElideRight, width() - 4));
    }

private:
    NavDestination destination_;
    bool selected_;
    double t_ = 1;
    QVariantAnimation* transition_ = nullptr;
    QTimer holdTimer_;
    QPointF pressGlobal_;
    bool holding_ = false;
};

// The amber dot with a white ring over the selected bar item, faded in over 200 ms (at once
// under reduced motion). It sits half above the bar, so it belongs to the shell, not the bar.
class NavDot : public QWidget {
public:
    explicit NavDot(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("navSelectionDot"));
        // The dot overlaps the area of the item below it, so clicks have to pass through to that
        // item.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(14, 14);
        fade_ = new QVariantAnimation(this);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->setDuration(200);
        connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity_ = v.toDouble();
            update();
        });
    }
    void fadeIn()
    {
        // Stopping first lets a second selection change during a running fade begin again from 0.
        fade_->stop();
        if (AppMotion::reduceMotion(this)) {
            opacity_ = 1;
            update();
            return;
        }
        opacity_ = 0;
        fade_->start();
    }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity_);
        p.setPen(QPen(rgb(AppColors::white), 2));
        p.setBrush(rgb(AppColors::primary));
        // The 2 px pen is centred on the outline of the 10 px circle, so the ring reaches from 1
        // to 13 inside the 14 px widget and leaves 1 px for the smoothed edge.
        p.drawEllipse(QRectF(2, 2, 10, 10));
    }

private:
    QVariantAnimation* fade_;
    double opacity_ = 1;
};

// The column of candidates over a slot item while it is long-pressed: candidate 0 nearest the
// bar. It takes no mouse input, so the press stays with the item.
class NavPickColumn : public QWidget {
public:
    explicit NavPickColumn(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("navSlotPicker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // Replaces the whole state and resizes the column to one row per candidate. The resize keeps
    // the top left corner, so a caller has to run placePicker afterwards to bring the bottom back
    // over the item.
    void setCandidates(std::vector<NavDestination> candidates, int hovered)
    {
        candidates_ = std::move(candidates);
        hovered_ = hovered;
        setFixedSize(76, int(candidates_.size() * ShellLogic::pickRowHeight));
        update();
    }
    int hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int n = int(candidates_.size());
        for (int i = 0; i < n; ++i) {
            const bool on = i == hovered_;
            // Rows are filled from the bottom up, to match a pointer that moves up from the bar.
            // With three candidates, candidate 0 is in the lowest row, two row heights down, and
            // candidate 2 starts at y 0.
            const double rowTop = (n - 1 - i) * ShellLogic::pickRowHeight;
            // The hovered candidate gets a larger circle and, below, a larger glyph and a bold
            // label. The circle stays centred across the width but keeps its top, so it grows
            // downwards and pushes its label down.
            const double d = on ? 34 : 28;
            const QRectF circle((width() - d) / 2, rowTop + 2, d, d);
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(on ? AppColors::primary : AppColors::navy));
            p.drawEllipse(circle);
            const double glyph = on ? 18 : 14;
            MaterialIcons::paint(p, QRectF(circle.center().x() - glyph / 2, circle.center().y() - glyph / 2, glyph, glyph),
                candidates_[i].selectedIcon, rgb(on ? AppColors::navy : AppColors::white), glyph);
            QFont f = font();
            f.setPixelSize(9);
            f.setWeight(on ? QFont::Bold : QFont::Medium);
            p.setFont(f);
            const QRectF label(0, circle.bottom() + 2, width(), 11);
            const QString text = QFontMetrics(f).elidedText(candidates_[i].label, Qt::ElideRight, width());
            // A soft dark halo keeps the white label legible over a light page.
            p.setPen(rgb(AppColors::navy, 150));
            // The text is drawn four times, one pixel off in each direction, and then once more in
            // its real place on top.
            for (const QPointF off : { QPointF(0, 1), QPointF(1, 0), QPointF(-1, 0), QPointF(0, -1) })
                p.drawText(label.translated(off), Qt::AlignHCenter | Qt::AlignTop, text);
            p.setPen(rgb(on ? AppColors::tertiary : AppColors::white));
            p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text);
        }
    }

private:
    std::vector<NavDestination> candidates_;
    int hovered_ = -1;
};

// The business pill.
class SwitcherPill : public DoubleTapButton {
public:
    explicit SwitcherPill(QWidget* parent)
        : DoubleTapButton(parent)
    {
        setObjectName(QStringLiteral("businessSwitcherButton"));
    }
    void setLook(const QString& label, bool canSwitch)
    {
        label_ = label;
        canSwitch_ = canSwitch;
        setAccessibleName(label);
        // The font is set on the widget, so that paintEvent elides the label with the same metrics
        // that were used here to size the pill.
        QFont f = font();
        f.setPixelSize(13);
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        setFont(f);
        // The text area is capped at 130 px. A label 90 px wide gets 96, and the pill is 96 + 28 +
        // 16 = 140 wide with the switch glyph or 124 without it. A label of 200 px gets 130 and is
        // elided when painted.
        const int textWidth = std::min(130, QFontMetrics(f).horizontalAdvance(label) + 6);
        setFixedSize(textWidth + 28 + (canSwitch ? 16 : 0), 34);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = rgb(canSwitch_ ? AppColors::primary : AppColors::surface);
        fill.setAlphaF(canSwitch_ ? 0.10 : 0.5);
        QColor ring = rgb(canSwitch_ ? AppColors::primary : AppColors::outline);
        if (canSwitch_)
            ring.setAlphaF(0.2);
        p.setBrush(fill);
        p.setPen(QPen(hasFocus() ? rgb(AppColors::tertiary) : ring, hasFocus() ? 1.5 : 1));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(rgb(AppColors::navy));
        p.setFont(font());
        // Takes the text width back out of the widget's width, the reverse of setLook: 140 - 28 -
        // 16 = 96. If the padding or the glyph's share changes in one place, it has to change in
        // the other.
        const QRect textBox(14, 0, std::min(130, width() - 28 - (canSwitch_ ? 16 : 0)), height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font()).elidedText(label_, Qt::ElideRight, textBox.width()));
        if (canSwitch_) {
            // Starts 28 px from the right edge. In a pill 140 wide that is x 112, just past the
            // text area, which ends at 14 + 96 = 110.
            MaterialIcons::paint(p, QRectF(width() - 28, (height() - 16) / 2.0, 16, 16),
                QStringLiteral("unfold_more"), rgb(AppColors::navy), 16);
        }
        // The veil is painted last, so it dims the fill, the label and the glyph together.
        if (!isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(rgb(AppColors::white, 120));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
    }

private:
    QString label_;
    bool canSwitch_ = false;
};

} // namespace

MainShellPage::MainShellPage(
    ProviderContainer& container, Router& router, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
    , clock_(wallMicros)
{
    setObjectName(QStringLiteral("mainShellPage"));
    // Someone is signed in: the sign-in pages' pictures are not shown again for now.
    OnboardingImages::release();
    // Made before the first rebuild, which ends by calling maybeStart on it.
    tours_ = new ShellTours(container_, &router, this);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("shellBody"));
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    if (child)
        bodyLayout->addWidget(child);
    NavBarLift::install(body_);
    // The page runs behind the top bar: its header starts under the bar's slot.
    TopBarInset::install(body_, kTopBarHeight + 8);

    topBar_ = new TopBar(this);
    PageTour::setKeepOut(topBar_);
    topBar_->setObjectName(QStringLiteral("shellTopBar"));
    auto* top = new QHBoxLayout(topBar_);
    top->setContentsMargins(6, 0, 8, 0);
    menuButton_ = new QToolButton(topBar_);
    menuButton_->setObjectName(QStringLiteral("menuButton"));
    menuButton_->setFocusPolicy(Qt::StrongFocus);
    menuButton_->setAutoRaise(true);
    menuButton_->setIconSize(QSize(28, 28));
    menuButton_->setIcon(MaterialIcons::icon(QStringLiteral("menu"), 28, rgb(AppColors::navy)));
    menuButton_->setFixedSize(40, 40);
    pressOnEnter(menuButton_);
    PageTour::setTarget(menuButton_, ShellLogic::tourMenu);
    connect(menuButton_, &QToolButton::clicked, this, [this] { openNavigationPanel(); });
    // A child of the button but in no layout, so it is placed by hand, 2 px in from the button's
    // top right corner.
    bell_ = new PulsingBell(menuButton_);
    bell_->move(menuButton_->width() - bell_->width() - 2, 2);
    connect(&NotificationService::unreadCountNotifier(), &ValueNotifierBase::changed, this,
        [this] { updateBell(); });
    top->addWidget(menuButton_);
    top->addStretch(1);
    auto* pill = new SwitcherPill(topBar_);
    pill->onTap = [this] { openBusinessSwitcherSheet(); };
    pill->onDoubleTap = [this] { switchToNextBusiness(); };
    switcher_ = pill;
    top->addWidget(switcher_);

    badge_ = new ConnectionBadge(this);

    banner_ = new UpdateBanner(container_, this);
    connect(&VersionGateService::statusNotifier(), &ValueNotifierBase::changed, this,
        [this] { maybeShowUpdateBanner(); });
    // Waits for the event loop. A banner that shows leads to layoutBars, which uses the bottom
    // bar, the dot and the picker, and these are created further down in this constructor.
    QTimer::singleShot(0, this, [this] { maybeShowUpdateBanner(); });

    bottomBar_ = new BottomBar(this);
    PageTour::setKeepOut(bottomBar_);
    bottomBar_->setObjectName(QStringLiteral("shellBottomBar"));
    bottomLayout_ = new QHBoxLayout(bottomBar_);
    bottomLayout_->setContentsMargins(8, 6, 8, 6);
    // The picker and the dot are children of the shell because they reach above the bar, and Qt
    // clips a child widget to its parent.
    picker_ = new NavPickColumn(this);
    dot_ = new NavDot(this);

    // Watching them keeps the engine of the signed-in user alive while the shell is shown, and
    // the push registrar (which registers nothing here).
    container_.listen(syncServiceProvider, this, [](const auto&, const auto&) {});
    // Notices are made, pruned and counted for as long as someone is signed in here.
    container_.listen(notificationAggregatorActivatorProvider, this, [](const auto&, const auto&) {});
    container_.listen(pushTokenRegistrarProvider, this, [](const auto&, const auto&) {});
    // A pushed notification's route opens only a path of the route table, through the guard.
    container_.listen(pushNotificationRouteProvider, this,
        [this](const auto&, const AsyncValue<QString>& next) {
            // A null or empty value carries no route and is dropped, as is an event that arrives
            // after the router has gone.
            const QString* text = next.valueOrNull();
            if (!text || text->isEmpty() || !router_)
                return;
            QPointer<Router> r(router_);
            const std::optional<QString> target = ShellLogic::pushedRouteTarget(
                *text, [r](const QString& path) { return r && !r->match(path).empty(); });
            // No target means the pushed text was not accepted as a route, and the user stays
            // where they are.
            if (target)
                router_->go(*target);
        });
    // A change in permissions can add or remove destinations, so the bar is derived again from the
    // start.
    auto rebuildOn = [this](const auto&, const auto&) { rebuild(); };
    container_.listen(permissionsLoadedProvider, this, rebuildOn);
    container_.listen(permissionServiceProvider, this, rebuildOn);
    container_.listen(currentUserIdProvider, this, [this](const auto&, const auto&) {
        refreshProfile();
    });
    // Besides the badge, the location handler runs again, because its decision to sync the current
    // section takes the online state as an input.
    container_.listen(isOnlineProvider, this, [this](const auto&, const auto&) {
        updateBadge();
        onLocationChanged();
    });
    container_.listen(syncStateProvider, this,
        [this](const std::optional<SyncState>& previous, const SyncState& next) {
            if (previous && *previous == next)
                return;
            // A sync counts as a reconnect only when it directly follows offline. From offline to
            // syncing the flag goes up and the badge stays on until the state leaves syncing; a
            // sync that starts from another state leaves the flag as it was.
            if (next == SyncState::syncing && previous == SyncState::offline)
                reconnectSyncing_ = true;
            else if (next != SyncState::syncing)
                reconnectSyncing_ = false;
            updateBadge();
        });
    BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
    connect(switches, &BusinessSwitchService::busyChanged, this, [this] { updateSwitcher(); });
    // Follows up on a switch reported outside switchFinanceContext: automatic tours go off, a
    // message appears and the profile is read again. The route is not changed, so the user stays
    // on the current page. The name comes from the list held before the refresh.
    connect(switches, &BusinessSwitchService::lateSwitchLanded, this, [this](const QString& id) {
        PageTour::disableAutoStart();
        AppNotification::success(
            this, BusinessSwitchService::switchedText(BusinessEntries::labelForId(businesses_, id).value_or(QString())));
        refreshProfile();
    });
    connect(&BusinessProfileService::updatedNotifier(), &ValueNotifierBase::changed, this,
        [this] { refreshProfile(); });
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this,
        [this] { rebuild(); });
    // The count is copied into sheetsOpen_ before animateBar runs, since the bar's target is
    // worked out from that member.
    connect(&sheetOpenNotifier(), &ValueNotifierBase::changed, this, [this] {
        sheetsOpen_ = sheetOpenNotifier().value();
        animateBar();
    });
    connect(&MotionService::reducedMotionNotifier(), &ValueNotifierBase::changed, this,
        [this] { applyMotion(); });
    connect(&router, &Router::changed, this, [this] { onLocationChanged(); });

    // Has to come before the first rebuild, which passes the overrides on to buildNavDestinations;
    // otherwise the first bar would show the slots without the user's choices.
    if (PreferencesStore* prefs = container_.read(preferencesStoreProvider))
        slotOverrides_ = ShellLogic::loadSlotOverrides(*prefs);
    menuButton_->setToolTip(tr2("Open navigation menu", "Fungua menyu ya urambazaji"));
    menuButton_->setAccessibleName(menuButton_->toolTip());
    // The order matters here: rebuild fills destinations_, and onLocationChanged then looks up the
    // selected index in it. The profile arrives later and updates only the switcher.
    rebuild();
    onLocationChanged();
    refreshProfile();
}

MainShellPage::~MainShellPage() = default;

void MainShellPage::setLinksClient(std::shared_ptr<LinksClient> links)
{
    banner_->setLinksClient(std::move(links));
}

// Derives the destinations and the selection from the current permissions, slot choices and
// location, then refreshes the other parts. It runs after a change of permissions, language or
// slot choice, and may be repeated freely since it starts from the current state each time.
void MainShellPage::rebuild()
{
    const PermissionService permissions = ShellLogic::effectivePermissions(
        container_.read(permissionsLoadedProvider), container_.read(permissionServiceProvider));
    std::vector<NavDestination> destinations
        = ShellLogic::buildNavDestinations(permissions, slotOverrides_);
    const int selected = router_ ? ShellLogic::calculateIndex(router_->location(), destinations) : -1;
    menuButton_->setToolTip(tr2("Open navigation menu", "Fungua menyu ya urambazaji"));
    menuButton_->setAccessibleName(menuButton_->toolTip());
    // An unchanged bar keeps its items, and with them a long press in progress.
    if (destinations != destinations_ || selected != selected_ || bottomLayout_->count() == 0) {
        destinations_ = std::move(destinations);
        selected_ = selected;
        rebuildBottomBar();
    }
    updateSwitcher();
    updateBadge();
    updateBell();
    layoutBars();
    // Comes last, when the items have been registered as tour targets and have their places.
    tours_->maybeStart();
}

// Replaces the items of the bar with new ones made from destinations_ and selected_, so a caller
// has to set both first. A pick in progress is cancelled, because it points to an item that is
// about to go.
void MainShellPage::rebuildBottomBar()
{
    cancelNavPick();
    while (QLayoutItem* item = bottomLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide(); // else painted under the new items until the deferred delete runs
            // Deferred because the old item may be the one whose click or release is being
            // handled: a click goes to a route, the route change leads back here, and the item's
            // own handler is still on the stack.
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller, while the widget still belongs to the bar,
        // so the two are freed separately.
        delete item;
    }
    // Stores the new selected key and keeps the old one for comparison. Keys are compared rather
    // than indexes, because an index can stand for another destination once the list has changed.
    // An empty key means that nothing is selected.
    const QString wasSelected = std::exchange(shownSelectedKey_,
        selected_ >= 0 && selected_ < int(destinations_.size()) ? destinations_[size_t(selected_)].key : QString());
    // True from the second bar on. The first bar has nothing to change from, so it appears without
    // animation.
    const bool hadBar = !std::exchange(firstBar_, false);
    if (hadBar && wasSelected != shownSelectedKey_)
        static_cast<NavDot*>(dot_)->fadeIn();
    for (std::size_t i = 0; i < destinations_.size(); ++i) {
        const NavDestination d = destinations_[i];
        const bool selected = int(i) == selected_;
        // Compares the item's selection now with its selection in the old bar. When the selection
        // moves from one item to another, both of them count as changed and the rest do not.
        const bool changed = hadBar && selected != (d.key == wasSelected);
        auto* item = new NavItemButton(d, selected, changed, bottomBar_);
        PageTour::setTarget(item, ShellLogic::tourKeyFor(d.key));
        if (d.slot) {
            // The handlers keep their own copy of the destination, because destinations_ can be
            // replaced while this item still waits for its deferred delete.
            QPointer<NavItemButton> held(item);
            item->onHoldStart = [this, held, d](QPointF at) { startNavPick(held, d, at); };
            item->onHoldMove = [this](QPointF at) { updateNavPick(at); };
            item->onHoldEnd = [this] { endNavPick(); };
            item->onHoldCancel = [this] { cancelNavPick(); };
        }
        connect(item, &QToolButton::clicked, this, [this, path = d.path] {
            if (router_)
                router_->go(path);
        });
        bottomLayout_->addWidget(item, 1, Qt::AlignCenter);
        // Shown now, not at the next turn: the layout places only shown items, and the dot
        // is placed by the items' places.
        item->show();
    }
    // Tab goes from the menu button to the switcher and then along the bar.
    QWidget* previous = switcher_;
    // The new items have to be chained again after each rebuild, since the earlier chain went with
    // the old ones.
    for (int i = 0; i < bottomLayout_->count(); ++i) {
        QWidget* w = bottomLayout_->itemAt(i)->widget();
        setTabOrder(previous, w);
        previous = w;
    }
}

// Begins a pick for the item held down. With no candidates pick_ stays empty, and the later move
// and release calls return at once. The item still counts the press as held, so letting go does
// not navigate.
void MainShellPage::startNavPick(QWidget* item, const NavDestination& d, QPointF at)
{
    const PermissionService permissions = ShellLogic::effectivePermissions(
        container_.read(permissionsLoadedProvider), container_.read(permissionServiceProvider));
    std::vector<NavDestination> candidates = ShellLogic::pickCandidates(permissions, destinations_);
    if (candidates.empty() || !item || !d.slot)
        return;
    // Starts as not cancelled and with nothing hovered, so a release without any move stores
    // nothing. The item is kept so that the column can follow it when the layout changes.
    pick_ = Pick { *d.slot, d.key, at, false, -1, candidates, item };
    static_cast<NavPickColumn*>(picker_)->setCandidates(candidates, -1);
    placePicker();
    picker_->show();
    picker_->raise();
}

void MainShellPage::placePicker()
{
    if (!pick_ || !pick_->item)
        return;
    // The column's bottom centre sits 14 px above the item's top centre.
    const QRect item(pick_->item->mapTo(this, QPoint(0, 0)), pick_->item->size());
    // Subtracting the column's height pins its bottom edge: with the item's top at 500 and a
    // column 120 high, the column starts at 500 - 14 - 120 = 366.
    picker_->move(item.center().x() - picker_->width() / 2, item.top() - 14 - picker_->height());
}

// Turns the pointer's distance from the press into a hovered candidate. Both points are global, so
// a shift of the layout does not distort the distance.
void MainShellPage::updateNavPick(QPointF at)
{
    if (!pick_)
        return;
    // Once set, this stays set for the rest of the press: moving back over the column does not
    // revive the pick.
    if (std::abs(at.x() - pick_->start.x()) > ShellLogic::cancelSideways)
        pick_->cancelled = true;
    // Screen y grows downwards, so the difference is positive when the pointer has moved up
    // towards the candidates.
    const int hovered = ShellLogic::hoveredIndex(
        pick_->start.y() - at.y(), int(pick_->candidates.size()), pick_->cancelled);
    // The column is repainted only when another candidate is hovered, not on each mouse move.
    if (hovered != pick_->hovered) {
        pick_->hovered = hovered;
        static_cast<NavPickColumn*>(picker_)->setCandidates(pick_->candidates, hovered);
        placePicker();
    }
}

void MainShellPage::endNavPick()
{
    if (!pick_)
        return;
    // A copy, because cancelNavPick resets pick_ on the next line and the choice is still needed
    // after that.
    const Pick pick = *pick_;
    cancelNavPick();
    if (pick.cancelled || pick.hovered < 0 || pick.hovered >= int(pick.candidates.size()))
        return;
    const QString key = pick.candidates[size_t(pick.hovered)].key;
    // Choosing the destination the slot already holds changes nothing, so it is neither stored nor
    // followed by a rebuild.
    if (key == pick.key)
        return;
    // Stored before it is applied. If storing throws, the bar keeps its old item and agrees with
    // what is saved. Without a store the choice is applied to this page alone.
    if (PreferencesStore* prefs = container_.read(preferencesStoreProvider)) {
        try {
            ShellLogic::storeSlotOverride(*prefs, pick.slot, key);
        } catch (const std::exception& e) {
            qWarning("Slot choice not stored: %s", e.what());
            return;
        }
    }
    slotOverrides_[pick.slot] = key;
    rebuild();
}

// Also runs when no pick is in progress, since rebuildBottomBar calls it each time.
void MainShellPage::cancelNavPick()
{
    pick_.reset();
    picker_->hide();
}

bool MainShellPage::updateBannerShown() const
{
    return banner_->shown();
}

void MainShellPage::maybeShowUpdateBanner()
{
    // The banner's place and height are set in layoutBars, so a banner that has just appeared
    // needs a new layout.
    if (banner_->maybeShow())
        layoutBars();
}

// Shows the state kept in businesses_ and contextValue_, which refreshProfile fills, together with
// the service's busy flag. The pill can be used only with at least two businesses and no switch
// running.
void MainShellPage::updateSwitcher()
{
    const std::optional<QString> selectedId = BusinessEntries::idFromContext(contextValue_);
    const bool canSwitch = businesses_.size() > 1;
    auto* pill = static_cast<SwitcherPill*>(switcher_);
    pill->setLook(BusinessEntries::pillLabel(businesses_, selectedId), canSwitch);
    const bool busy = container_.read(businessSwitchServiceProvider)->isBusy();
    pill->setEnabled(canSwitch && !busy);
    pill->setFocusPolicy(Qt::StrongFocus);
    // With one business the pill reacts to nothing but stays reachable by Tab.
    pill->setAttribute(Qt::WA_TransparentForMouseEvents, !canSwitch);
    setTabOrder(menuButton_, switcher_);
    // The pill's width depends on its label, and the badge hangs on the pill's right end, so it is
    // placed again.
    layoutBars();
}

void MainShellPage::updateBadge()
{
    const bool online = container_.read(isOnlineProvider);
    auto* badge = static_cast<ConnectionBadge*>(badge_);
    // The badge has two reasons to show: being offline, or a sync that directly follows being
    // offline. An ordinary sync while online leaves it hidden.
    if (!online || reconnectSyncing_) {
        badge->setState(!online, reconnectSyncing_);
        badge->show();
        badge->raise();
    } else {
        badge->stop();
        badge->hide();
    }
    layoutBars();
}

void MainShellPage::updateBell()
{
    static_cast<PulsingBell*>(bell_)->setActive(NotificationService::unreadCountNotifier().value() > 0);
}

bool MainShellPage::bellShown() const
{
    // isHidden looks at this widget's own flag, so the answer does not depend on whether the shell
    // itself is on screen, as isVisible would.
    return !bell_->isHidden();
}

double MainShellPage::bellOpacity() const
{
    return static_cast<PulsingBell*>(bell_)->opacity();
}

bool MainShellPage::bellPulsing() const
{
    return static_cast<PulsingBell*>(bell_)->pulsing();
}

// The progress of the slowest part: with the dot at 1 and one item at 0.4 the result is 0.4. It
// reaches 1 only when the dot and all the items have settled.
double MainShellPage::selectionTransition() const
{
    double t = static_cast<NavDot*>(dot_)->opacity();
    for (int i = 0; i < bottomLayout_->count(); ++i) {
        if (auto* item = dynamic_cast<NavItemButton*>(bottomLayout_->itemAt(i)->widget()))
            t = std::min(t, item->transition());
    }
    return t;
}

bool MainShellPage::badgeSpinning() const
{
    return static_cast<ConnectionBadge*>(badge_)->spinning();
}

// Applies a change of the motion setting to what is already on screen. A bar that is sliding is
// stopped first, so that no further step overwrites the end value set here.
void MainShellPage::applyMotion()
{
    updateBell();
    updateBadge();
    if (barAnimation_ && AppMotion::reduceMotion(this)) {
        barAnimation_->stop();
        barFactor_ = sheetsOpen_ == 0 ? 1 : 0;
        layoutBars();
    }
}

// Moves barFactor_ towards 1 when no sheet is open and towards 0 otherwise; layoutBars turns the
// factor into the visible part of the bar. The animation object is made on first use and reused
// after that.
void MainShellPage::animateBar()
{
    const double target = sheetsOpen_ == 0 ? 1 : 0;
    if (!barAnimation_) {
        barAnimation_ = new QVariantAnimation(this);
        barAnimation_->setDuration(280);
        connect(barAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            barFactor_ = v.toDouble();
            layoutBars();
        });
    }
    barAnimation_->stop();
    // Goes straight to the target under reduced motion, when it is already there, or in a wide
    // window, where the bar has no visible height to animate.
    if (AppMotion::reduceMotion(this) || barFactor_ == target || Responsive::isWide(QSizeF(size()))) {
        barFactor_ = target;
        layoutBars();
        return;
    }
    // Collapsing eases in, growing back eases out.
    barAnimation_->setEasingCurve(target < barFactor_ ? QEasingCurve::InCubic : QEasingCurve::OutCubic);
    // Starts from the current factor, not from an end, so a reversal does not jump: if the last
    // sheet closes at 0.4, the bar grows from 0.4 to 1.
    barAnimation_->setStartValue(barFactor_);
    barAnimation_->setEndValue(target);
    barAnimation_->start();
}

bool MainShellPage::bottomBarShown() const
{
    // Answers for the state the bar is heading for: it turns false as soon as a sheet opens, while
    // the bar may still be sliding out.
    return !Responsive::isWide(QSizeF(size())) && sheetsOpen_ == 0;
}

double MainShellPage::lift() const
{
    // Asks for the page in the body's layout, or the body itself when it holds no page.
    return NavBarLift::of(body_->layout()->count() > 0 ? body_->layout()->itemAt(0)->widget() : body_);
}

// Places every floating part from the current size and state. It keeps no state of its own between
// calls, so the update methods, the resize handler and each step of the bar animation can all call
// it.
void MainShellPage::layoutBars()
{
    body_->setGeometry(rect());
    // The bar spans y 4 to 50. The inset given to the body in the constructor is 46 + 8 = 54,
    // which leaves 4 px below the bar. The width is held at 0 or more for very narrow windows.
    topBar_->setGeometry(12, 4, std::max(0, width() - 24), kTopBarHeight);
    // The pill lives in the top bar and the badge in the shell, so the pill's place is mapped to
    // shell coordinates first. The badge is then centred 3 px above the pill's top edge and
    // reaches slightly past its right end.
    const QRect pill(topBar_->mapTo(this, switcher_->geometry().topLeft()), switcher_->size());
    badge_->move(pill.right() - badge_->width() + 3, pill.top() - 3 - badge_->height() / 2);
    // The bar's slot (8 px above the capsule, 16 below) shrinks to its top while a sheet is
    // open: the capsule slides below the window's edge, which clips it.
    const bool narrow = !Responsive::isWide(QSizeF(size()));
    // With the full 84 px the capsule starts 76 px above the window's bottom and ends 16 px above
    // it. At a factor of 0.5 the visible part is 42, so the capsule starts 34 px above the bottom
    // and its lower 26 px are cut off.
    const double slot = kBottomBarHeight + kBottomBarGap + 8;
    const double visible = narrow ? slot * barFactor_ : 0;
    bottomBar_->setVisible(visible > 0.5);
    if (visible > 0.5) {
        bottomBar_->setGeometry(24, int(std::lround(height() - visible + 8)),
            std::max(0, width() - 48), kBottomBarHeight);
    }
    // The body gets the same visible height as the bar, so the two move together: 84 with the bar
    // fully out, 0 in a wide window.
    NavBarLift::install(body_)->setLift(visible > 0.5 ? visible : 0);
    // The dot's centre sits 11 px above the selected item's top: the items' places are the
    // ones of the bar just built, not of the one it replaced.
    bottomLayout_->activate();
    // selected_ is also the item's position in the layout. It is -1 when no destination matches
    // the location, and then there is no item and the dot is hidden.
    QWidget* selectedItem = bottomLayout_->count() > selected_ && selected_ >= 0
        ? bottomLayout_->itemAt(selected_)->widget()
        : nullptr;
    dot_->setVisible(visible > 0.5 && selectedItem);
    if (selectedItem) {
        const QPoint top = selectedItem->mapTo(this, QPoint(selectedItem->width() / 2, 0));
        dot_->move(top.x() - dot_->width() / 2, top.y() - 11 - dot_->height() / 2);
    }
    const int bannerWidth = std::max(0, width() - 24);
    // Placed below the top bar, at 4 + 46 + 8 = 58. The height is asked for with the width just
    // computed, because it depends on that width.
    banner_->setGeometry(12, 4 + kTopBarHeight + 8, bannerWidth, banner_->heightFor(bannerWidth));
    // Each raise puts a widget above those raised before it, so this order is the stacking order:
    // the top bar lowest and the picker on top. The body is not raised and stays below them all.
    topBar_->raise();
    banner_->raise();
    bottomBar_->raise();
    dot_->raise();
    badge_->raise();
    picker_->raise();
    // Runs after the bar has been placed, so an open column follows its item; without a pick it
    // returns at once.
    placePicker();
}

void MainShellPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBars();
}

// Brings the selection, the profile and the section sync in line with the route. It also runs at
// the end of the constructor and when the online state changes, so the location may be the same as
// last time.
void MainShellPage::onLocationChanged()
{
    if (!router_)
        return;
    const QString location = router_->location();
    const auto inManaging = [](const QString& l) {
        return ShellLogic::isSelected(ShellLogic::pathOf(l), QStringLiteral("/businesses"));
    };
    // Leaving the businesses section reads the profile again, since names or entries may have been
    // edited there. The check needs the previous location, so lastLocation_ is updated only after
    // it.
    if (inManaging(lastLocation_) && !inManaging(location))
        refreshProfile();
    lastLocation_ = location;
    const int index = ShellLogic::calculateIndex(location, destinations_);
    // The destinations stay as they are, but a changed selection still needs new items, because an
    // item takes its selected state in its constructor.
    if (index != selected_) {
        selected_ = index;
        rebuildBottomBar();
        layoutBars();
    }
    // sectionSync_ decides from the location, the online state and the time whether a sync is due.
    // The sync waits for the next turn of the event loop, so the route change finishes first, and
    // the engine is read at that point. Without an engine or a business id nothing is synced.
    if (sectionSync_.enter(location, container_.read(isOnlineProvider), now())) {
        QPointer<MainShellPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            const std::shared_ptr<SyncService> engine = self->container_.read(syncServiceProvider);
            if (engine && !engine->config().businessId.isEmpty())
                engine->syncNow();
        });
    }
}

// Returns true when the press has been dealt with here, and false only for the exit, after
// exitRequested has been emitted. back_ remembers earlier presses and gets the time, so the same
// press can lead to the hint or to the exit.
bool MainShellPage::handleBack()
{
    if (!router_)
        return true;
    switch (back_.press(router_->location(), now())) {
    case BackDecision::Action::goHome:
        router_->go(QStringLiteral("/"));
        return true;
    case BackDecision::Action::showExitHint:
        AppNotification::info(this, tr2("Press back again to exit", "Bonyeza nyuma tena kutoka"));
        return true;
    case BackDecision::Action::exitApp:
        emit exitRequested();
        return false;
    }
    return true;
}

// Loads the profile and refreshes the switcher from it. Calls may overlap, and most callers do not
// wait for the result.
QCoro::Task<void> MainShellPage::refreshProfile()
{
    QPointer<MainShellPage> self(this);
    // Numbers the calls so that only the latest may write. If call 4 is answered after call 5 has
    // begun, 4 no longer matches and its result is dropped. The count goes up before the user id
    // is checked, so signing out also voids a fetch in flight.
    const quint64 generation = ++profileGeneration_;
    const std::optional<QString> uid = container_.read(currentUserIdProvider);
    if (!uid)
        co_return;
    const BusinessProfileRepository repository
        = container_.read(businessProfileRepositoryProvider);
    const std::optional<QVariantMap> profile = co_await repository.fetchForShell(*uid);
    // self is tested first, since profileGeneration_ is a member and cannot be read once the page
    // has gone.
    if (!self || generation != profileGeneration_)
        co_return;
    profile_ = profile;
    // The list and the context are both derived from profile_, which therefore has to be set
    // first. The three are replaced together, with no wait in between, so other code does not see
    // a mix of old and new.
    businesses_ = BusinessEntries::forShell(profile_);
    contextValue_ = BusinessEntries::defaultContext(profile_);
    updateSwitcher();
}

// Moves on to the business after the current one in the list. The next id is worked out after the
// online check, because the list may have been replaced during that wait.
QCoro::Task<void> MainShellPage::switchToNextBusiness()
{
    QPointer<MainShellPage> self(this);
    if (businesses_.size() < 2)
        co_return;
    const bool online = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    if (!self || !online)
        co_return;
    const std::optional<QString> next
        = BusinessEntries::nextBusinessId(businesses_, BusinessEntries::idFromContext(contextValue_));
    if (next)
        co_await switchFinanceContext(QStringLiteral("business:") + *next);
}

QCoro::Task<void> MainShellPage::openBusinessSwitcherSheet()
{
    QPointer<MainShellPage> self(this);
    if (businesses_.size() < 2)
        co_return;
    const bool online = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    if (!self || !online)
        co_return;
    const std::optional<BusinessSwitcherChoice> choice = co_await BusinessSwitcherSheet::show(this,
        businesses_, BusinessEntries::idFromContext(contextValue_),
        !container_.read(businessSwitchServiceProvider)->isBusy());
    // No choice means that the sheet was closed without picking anything, and then nothing
    // changes.
    if (!self || !choice)
        co_return;
    if (choice->manageBusinesses) {
        // The profile is read again when the screen is left (see onLocationChanged).
        if (router_)
            router_->push(QStringLiteral("/businesses"));
        co_return;
    }
    co_await switchFinanceContext(QStringLiteral("business:") + choice->businessId);
}

// Takes the string by value, so that it lives in the coroutine's own frame and survives the waits
// whatever the caller does with its copy.
QCoro::Task<void> MainShellPage::switchFinanceContext(QString requested)
{
    QPointer<MainShellPage> self(this);
    const std::optional<QString> uid = container_.read(currentUserIdProvider);
    if (!uid)
        co_return;
    const QString target = BusinessEntries::targetContext(requested, profile_);
    // This context is already the current one, so no switch is run and the shell just opens its
    // route.
    if (target == contextValue_) {
        if (router_)
            router_->go(DefaultContextRoutingService::routeFromContextValue(target));
        co_return;
    }
    const QString businessId = BusinessEntries::idFromContext(target).value_or(QString());
    // Looked up before the dialog runs, while businesses_ still holds the list the user chose
    // from.
    const std::optional<QString> name = BusinessEntries::labelForId(businesses_, businessId);

    const QString shown = container_.read(currentBusinessIdProvider).valueOr(QString());
    BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
    const BusinessChange outcome
        = co_await BusinessSwitchDialog::run(this, switches, businessId, shown, name);
    if (!self)
        co_return;
    // Only a finished switch reloads and navigates, and only a failure or a timeout shows an
    // error. Any other outcome leaves the page as it was.
    if (outcome == BusinessChange::done) {
        // After a switch no tour starts by itself again, and the journey ends.
        PageTour::disableAutoStart();
        // Waited for, so that the switcher has its new data before the route changes. The page can
        // go away during this wait too, hence the second test of self.
        co_await refreshProfile();
        if (self && router_)
            router_->go(DefaultContextRoutingService::routeFromContextValue(target));
    } else if (outcome == BusinessChange::failed || outcome == BusinessChange::timedOut) {
        AppNotification::error(this, BusinessSwitchService::switchFailureText(outcome));
    }
}

// Collects the rows, the header, the role and the location once, at the moment of opening. The
// panel works on that snapshot, so a permission that changes while it is open shows at the next
// opening.
void MainShellPage::openNavigationPanel()
{
    const PermissionService permissions = ShellLogic::effectivePermissions(
        container_.read(permissionsLoadedProvider), container_.read(permissionServiceProvider));
    NavigationPanel::Content content;
    content.rows = ShellLogic::panelRows(permissions);
    CloudAuth* auth = container_.read(cloudAuthProvider);
    // Without an auth object or a signed-in user the three fields are passed as empty strings, and
    // profileData has just profile_ to work with.
    const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
    content.header = ShellLogic::profileData(user ? user->displayName : QString(),
        user ? user->phoneNumber : QString(), user ? user->email : QString(), profile_);
    const AsyncValue<std::optional<TeamMember>> member = container_.read(currentMemberProvider);
    std::optional<TeamRole> role;
    // Two things can be absent: the provider may have no value yet, and the value itself may hold
    // no member. In both cases role stays empty.
    if (const std::optional<TeamMember>* known = member.valueOrNull(); known && *known)
        role = (*known)->role();
    content.roleTag = ShellLogic::roleTag(permissions.isOwner(), role);
    content.location = router_ ? router_->location() : QString();

    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    QPointer<MainShellPage> self(this);
    const NavigationPanel::Built panel = NavigationPanel::build(content, [self](const QString& path) {
        // The panel leaves first; the section opens 150 ms later, if the shell is still there.
        QTimer::singleShot(150, self, [self, path] {
            if (self && self->router_)
                self->router_->go(path);
        });
    });
    OverlayOptions options;
    options.barrierColor = QColor(Qt::transparent);
    OverlayEntry* entry = host->open(OverlayKind::fullWindow, panel.layer, options);
    // Focus moves into the panel once it is open, so that the keyboard acts there and not on the
    // page behind it.
    if (panel.focus)
        panel.focus->setFocus(Qt::PopupFocusReason);
    // When the entry is destroyed the focus returns to the button that opened the panel. The
    // guarded pointer covers the case that the button is destroyed first, as can happen while the
    // window closes.
    QPointer<QToolButton> menu = menuButton_;
    connect(entry, &QObject::destroyed, this, [menu] {
        if (menu)
            menu->setFocus(Qt::OtherFocusReason);
    });
}

void MainShellPage::replayOnboardingTour()
{
    // A static call that is not given this page; ShellTours itself finds the shell to replay in.
    ShellTours::replayInCurrentShell();
}

void MainShellPage::setTourOfferedForTesting(bool offered)
{
    ShellTours::setOfferedForTesting(offered);
}

} // namespace kivora
