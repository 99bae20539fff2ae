/*
 * Runs a guided tour over a window, cutting a hole in a dark scrim around one tagged widget at a
 * time and drawing a text card with an arrow to it. PageTour decides when a tour starts, keeps the
 * current overlay in a process-wide slot and ties finishing and skipping to its removal. In the
 * overlay a step runs through prepareStep(), measure() and listenToInputs(), and ends with a tap
 * in the hole, a delayed input check or a button. Painting, control placement and mouse forwarding
 * all read hole_, which is empty between steps. Each step change raises generation_, so delayed
 * calls from an earlier step do nothing.
 */
#include "shared/widgets/tour/page_tour.h"

#include "core/data/preferences_store.h"
#include "core/services/localization_service.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/onboarding_journey.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

const char* const kTourKeyProperty = "tourKey";
const char* const kTourKeepOutProperty = "tourKeepOut";
const char* const kTourControlsKeepOutProperty = "tourControlsKeepOut";

// Guarded, so isShowing() turns false by itself when the overlay is destroyed together with its
// parent.
QPointer<TourOverlay>& slot()
{
    static QPointer<TourOverlay> current;
    return current;
}

// The timer lives in the coroutine's frame and is started before the await; no event loop runs in
// between, so its timeout cannot be missed.
QCoro::Task<> waitMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::max(0, ms));
    co_await timer;
}

// Fast at first, then slowing: 0 gives 0, 0.5 gives 0.875 and 1 gives 1.
double easeOutCubic(double t)
{
    const double u = 1 - t;
    return 1 - u * u * u;
}

// The tour's fonts are sized in pixels because wrapText() multiplies pixelSize(), which is -1 for
// a font sized in points.
QFont titleFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(24);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QFont descriptionFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    return f;
}

QFont numberFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(26);
    f.setWeight(QFont::ExtraBold);
    return f;
}

// Lays `text` out in lines of `width` at `lineHeight` times the font size; returns the height
// and, given a painter, draws it at `origin`.
double wrapText(const QString& text, const QFont& font, double width, double lineHeight,
    QPainter* painter = nullptr, QPointF origin = {})
{
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the line is broken inside, so text does not run out of the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // A 16 px font at 1.4 advances 22.4 px a line, so three lines return 67.2.
    const double step = font.pixelSize() * lineHeight;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        // Centre the font's own line in the taller (or shorter) line box.
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
    }
    layout.endLayout();
    // Measuring and drawing share the same line breaking, so the height reserved for a text is the
    // height it takes when painted.
    if (painter)
        layout.draw(painter, origin);
    return y;
}

// The point of the ellipse inscribed in `r` towards `from`.
QPointF ellipsePointToward(const QRectF& r, QPointF from)
{
    const QPointF c = r.center();
    const double hw = r.width() / 2;
    const double hh = r.height() / 2;
    const QPointF d = from - c;
    // With no direction to follow, or a flat rectangle, the middle of the top edge is used and the
    // divisions below are avoided.
    if (d.isNull() || hw <= 0 || hh <= 0)
        return QPointF(c.x(), r.top());
    // Dividing by the half axes turns the ellipse into a unit circle. With half axes 100 and 50
    // and an offset of (200, 100), the scaled offset is (2, 2), the angle 45 degrees and the point
    // about (70.7, 35.4) from the centre.
    const double angle = std::atan2(d.y() / hh, d.x() / hw);
    return c + QPointF(hw * std::cos(angle), hh * std::sin(angle));
}

// Because y grows downwards, a positive angle turns clockwise on screen.
QPointF rotated(QPointF v, double radians)
{
    return QPointF(v.x() * std::cos(radians) - v.y() * std::sin(radians),
        v.x() * std::sin(radians) + v.y() * std::cos(radians));
}

// The dots under the controls: one per step, the current one larger.
class TourDots : public QWidget {
public:
    explicit TourDots(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(int count, int current)
    {
        count_ = count;
        current_ = current;
        // Each dot has an 8 px cell and a 6 px gap, with no gap after the last: three steps take 3
        // * 14 - 6 = 36 px.
        setFixedSize(std::max(0, count * 14 - 6), 12);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < count_; ++i) {
            const double d = i == current_ ? 8 : 6;
            p.setBrush(
                i == current_ ? QColor(Qt::white) : AppColors::withAlpha(AppColors::white, 77));
            // A 6 px dot sits 1 px inside its 8 px cell, so the spacing stays even when the larger
            // dot moves.
            p.drawEllipse(QRectF(i * 14 + (8 - d) / 2, (height() - d) / 2, d, d));
        }
    }

private:
    int count_ = 0;
    int current_ = 0;
};

} // namespace

// A non-empty list takes precedence over the single field. Fields destroyed since are left out,
// and if all of the list's fields are gone the result is empty, without falling back to the single
// one.
QList<QLineEdit*> TourStep::allInputControllers() const
{
    QList<QLineEdit*> list;
    if (!inputControllers.isEmpty()) {
        for (const QPointer<QLineEdit>& c : inputControllers) {
            if (c)
                list << c.data();
        }
        return list;
    }
    if (inputController)
        list << inputController.data();
    return list;
}

// Returns the shared values themselves, so a change applies to whatever reads them next; a running
// maybeAutoStart() keeps the copy it took.
PageTour::Timing& PageTour::timing()
{
    static Timing t;
    return t;
}

void PageTour::setTarget(QWidget* widget, const QString& key)
{
    if (widget)
        widget->setProperty(kTourKeyProperty, key);
}

void PageTour::setKeepOut(QWidget* widget)
{
    if (widget)
        widget->setProperty(kTourKeepOutProperty, true);
}

// Searches the context's whole window, the window itself first, and returns the first visible
// match. Hidden widgets are passed over, so a key may also sit on a page that is not showing.
QWidget* PageTour::findTarget(const QWidget* context, const QString& key)
{
    // An untagged widget reads as an empty key, so an empty search key would match nearly
    // anything.
    if (!context || key.isEmpty())
        return nullptr;
    QWidget* root = context->window();
    if (root->property(kTourKeyProperty).toString() == key && root->isVisible())
        return root;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (w->property(kTourKeyProperty).toString() == key && w->isVisible())
            return w;
    }
    return nullptr;
}

void PageTour::setControlsKeepOut(QWidget* widget)
{
    if (widget)
        widget->setProperty(kTourControlsKeepOutProperty, true);
}

bool PageTour::isAutoStartDisabled()
{
    return PreferencesStore::instance().getBool(TourKeys::autoStartDisabled).value_or(false);
}

// The arguments are taken by value because the coroutine outlives the caller's statement once it
// suspends. It looks for the first step's target at once and then again after each wait, giving up
// silently when the attempts run out.
QCoro::Task<void> PageTour::maybeAutoStart(QPointer<QWidget> context, QString key,
    QList<TourStep> steps, std::function<void()> onFullyComplete)
{
    if (steps.isEmpty())
        co_return;
    PreferencesStore& prefs = PreferencesStore::instance();
    if (prefs.getBool(key).value_or(false) || isAutoStartDisabled())
        co_return;
    const Timing t = timing();
    for (int attempt = 0; attempt < t.attempts; ++attempt) {
        // Checked again after every wait: the page may have been destroyed or another tour started
        // in the meantime.
        if (!context || isShowing())
            co_return;
        if (findTarget(context, steps.first().target)) {
            try {
                // Stored before the tour is shown, so a tour cut short still counts as seen. A
                // failed write is logged and the tour starts all the same.
                prefs.setBool(key, true);
            } catch (const std::exception& e) {
                qWarning("Tour key not stored: %s", e.what());
            }
            start(context, steps, std::move(onFullyComplete));
            co_return;
        }
        // There is no wait after the last attempt: three attempts have two waits between them.
        if (attempt + 1 < t.attempts)
            co_await waitMs(t.retryMs);
    }
}

// Starts a tour on request, consulting neither the seen key nor the auto-start setting.
void PageTour::replay(QWidget* context, QList<TourStep> steps, std::function<void()> onFullyComplete)
{
    if (steps.isEmpty() || !context)
        return;
    QPointer<QWidget> guard(context);
    // Runs from the event loop, after the handler that asked has returned. With the context as
    // receiver, the call is dropped if that widget is destroyed first.
    QTimer::singleShot(0, context, [guard, steps, done = std::move(onFullyComplete)] {
        if (guard)
            start(guard, steps, done);
    });
}

// The setting covers the automatic start of every tour, not just the one being skipped. The
// onboarding journey ends even if the write fails.
void PageTour::disableAutoStart()
{
    try {
        PreferencesStore::instance().setBool(TourKeys::autoStartDisabled, true);
    } catch (const std::exception& e) {
        qWarning("Tour setting not stored: %s", e.what());
    }
    OnboardingJourney::end();
}

bool PageTour::isShowing()
{
    return !slot().isNull();
}

TourOverlay* PageTour::current()
{
    return slot().data();
}

void PageTour::remove()
{
    TourOverlay* tour = slot().data();
    // Emptied before the overlay is taken down, so code that runs during the removal already sees
    // no tour.
    slot().clear();
    if (!tour)
        return;
    if (auto* host = qobject_cast<OverlayHost*>(tour->parentWidget()); host && host->tourLayer() == tour)
        host->setTourLayer(nullptr);
    else
        tour->deleteLater();
    // Deletion through deleteLater() waits for the event loop, so the scrim is hidden now.
    tour->hide();
}

// Keeps only the steps whose target is visible at this moment, so the dots count those alone. With
// no step or no host it returns false and leaves a running tour alone.
bool PageTour::start(QWidget* context, const QList<TourStep>& steps, std::function<void()> onFullyComplete)
{
    QList<TourStep> kept;
    for (const TourStep& s : steps) {
        if (findTarget(context, s.target))
            kept << s;
    }
    OverlayHost* host = OverlayHost::of(context);
    if (kept.isEmpty() || !host)
        return false;
    // An earlier tour goes without its finish or skip callback being called.
    remove();
    // The callbacks remove exactly this tour, then report how it ended.
    auto holder = std::make_shared<QPointer<TourOverlay>>();
    // The overlay takes its callbacks before its own address is known, so they share a holder that
    // is filled in after construction. Comparing it with slot() keeps a late callback of an old
    // tour from removing a newer one.
    auto removeThis = [holder] {
        TourOverlay* tour = holder->data();
        if (tour && slot() == tour) {
            remove();
        } else if (tour) {
            tour->hide();
            tour->deleteLater();
        }
    };
    auto* overlay = new TourOverlay(
        kept,
        [removeThis, done = std::move(onFullyComplete)] {
            // Removal comes first, so the completion callback finds no tour showing and may start
            // another.
            removeThis();
            if (done)
                done();
        },
        [removeThis] {
            removeThis();
            disableAutoStart();
        });
    *holder = overlay;
    slot() = overlay;
    host->setTourLayer(overlay);
    return true;
}

// ---- TourOverlay --------------------------------------------------------------------------

TourOverlay::TourOverlay(QList<TourStep> steps, std::function<void()> onFinish,
    std::function<void()> onSkip, QWidget* parent)
    : QWidget(parent)
    , steps_(steps.begin(), steps.end())
    , onFinish_(std::move(onFinish))
    , onSkip_(std::move(onSkip))
{
    setObjectName(QStringLiteral("pageTour"));
    setFocusPolicy(Qt::NoFocus);
    // The page stays visible wherever the overlay paints nothing, which is how the hole works.
    setAttribute(Qt::WA_NoSystemBackground);
    debounce_.setSingleShot(true);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        // Every field holds text and every named focus node has had focus this step.
        if (steps_.empty())
            return;
        const TourStep& step = currentStep();
        for (QLineEdit* c : step.allInputControllers()) {
            if (c->text().trimmed().isEmpty())
                return;
        }
        // A destroyed field is left out of the check above, but a destroyed focus node counts as
        // not visited and holds this check back.
        for (const QPointer<QWidget>& node : step.focusNodes) {
            if (!node || !focused_.contains(node.data()))
                return;
        }
        advance();
    });

    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("pageTourControls"));
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    backButton_ = new QPushButton(controls_);
    backButton_->setObjectName(QStringLiteral("pageTourBack"));
    backButton_->setCursor(Qt::PointingHandCursor);
    backButton_->setFlat(true);
    // Every property the application's button rule sets, so these stay a link and a pill.
    backButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: none; min-height: 28px; padding: 0 4px;"
        " color: %1; font-size: 13px; font-weight: 500;"
        " text-decoration: underline; border-radius: 6px; }"
        " QPushButton:focus { border: 1px solid %2; }")
                                   .arg(AppColors::cssOpacity(AppColors::white, 0.7),
                                       AppColors::cssOpacity(AppColors::white, 0.6)));
    skipButton_ = new QPushButton(controls_);
    skipButton_->setObjectName(QStringLiteral("pageTourSkip"));
    skipButton_->setCursor(Qt::PointingHandCursor);
    skipButton_->setIcon(
        MaterialIcons::icon(QStringLiteral("close"), 16, QColor::fromRgba(AppColors::navy)));
    skipButton_->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: white; border: none; border-radius: 16px; min-height: 32px;"
            " max-height: 32px; padding: 0 14px 0 10px; color: %1; font-size: 13px;"
            " font-weight: bold; }"
            " QPushButton:hover { background: %2; }"
            " QPushButton:focus { border: 2px solid %3; }")
            .arg(AppColors::css(AppColors::navy), AppColors::css(AppColors::paleSurface),
                AppColors::css(AppColors::primary)));
    dots_ = new TourDots(controls_);
    row->addWidget(backButton_);
    row->addWidget(skipButton_);
    row->addWidget(dots_);
    connect(backButton_, &QPushButton::clicked, this, [this] { back(); });
    connect(skipButton_, &QPushButton::clicked, this, [this] { skip(); });
    // Tab stays inside the tour, as it stays inside any top overlay.
    qApp->installEventFilter(this);

    const PageTour::Timing t = PageTour::timing();
    if (AppMotion::reduceMotion(this)) {
        // Without the two animations the hole is measured only when a step is prepared and when
        // the overlay is resized.
        entry_ = 1;
        glow_ = 1;
    } else {
        enter_ = new QVariantAnimation(this);
        enter_->setStartValue(0.0);
        enter_->setEndValue(1.0);
        enter_->setDuration(std::max(1, t.enterMs));
        connect(enter_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            entry_ = v.toDouble();
            update();
        });
        enter_->start();
        // 0 to 1 and back, without end.
        glowAnim_ = new QVariantAnimation(this);
        glowAnim_->setKeyValueAt(0, 0.0);
        glowAnim_->setKeyValueAt(0.5, 1.0);
        glowAnim_->setKeyValueAt(1, 0.0);
        // glowMs is the time for one direction, so a full cycle takes twice that.
        glowAnim_->setDuration(std::max(1, 2 * t.glowMs));
        glowAnim_->setLoopCount(-1);
        connect(glowAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            glow_ = v.toDouble();
            // The hole follows its target while it moves (a panel sliding in).
            if (hole_) {
                const std::optional<QRectF> before = hole_;
                measure();
                if (!hole_)
                    hole_ = before; // gone meanwhile: its step is skipped when it comes again
                update();
            }
        });
        glowAnim_->start();
    }
    // The controls are placed before any hole exists, so the tour can be skipped during the first
    // step's delay.
    updateControls();
    // Captured by value: if the tour is skipped or changes step before the delay ends, the numbers
    // differ and the call is dropped.
    const quint64 generation = generation_;
    QTimer::singleShot(std::max(0, t.firstStepDelayMs), this, [this, generation] {
        if (generation == generation_)
            prepareStep();
    });
}

TourOverlay::~TourOverlay()
{
    stopListening();
}

bool TourOverlay::glowRunning() const
{
    return glowAnim_ && glowAnim_->state() == QAbstractAnimation::Running;
}

QString TourOverlay::stepNumber(int oneBased)
{
    // The circled digits one to ten are consecutive from U+2460, so step 3 gives U+2462. Step 11
    // falls back to "11.".
    if (oneBased >= 1 && oneBased <= 10)
        return QString(QChar(char16_t(0x2460 + oneBased - 1)));
    return QString::number(oneBased) + u'.';
}

// The layout for a window without keep-out widgets. The text goes below a hole in the upper half
// and above one in the lower half: with a hole from 600 to 660 in an 800 px window and a 200 px
// block, the top is 600 - 26 - 200 = 374.
TourTextLayout TourOverlay::textLayoutFor(const QRectF& hole, const QSizeF& size, double blockHeight)
{
    TourTextLayout layout;
    layout.left = 24;
    layout.width = size.width() - 48;
    layout.height = blockHeight;
    const bool above = hole.center().y() > size.height() / 2;
    double top = above ? hole.top() - 26 - blockHeight : hole.bottom() + 26;
    // A block taller than the room left keeps its top at 56.
    top = std::max(56.0, std::min(top, size.height() - blockHeight - 26));
    layout.top = top;
    // The arrow starts level with the hole but at least 48 px from the window's sides. The inner
    // max keeps the limits in order on a window narrower than 96 px, as std::clamp requires.
    const double x = std::clamp(hole.center().x(), 48.0, std::max(48.0, size.width() - 48));
    layout.arrowStart = QPointF(x, above ? top + blockHeight : top);
    return layout;
}

// Shrinks the window, less a 16 px margin, to the room beside the keep-out rectangles. One at
// least half the window's height is a column, one at least half its width is a bar, and a smaller
// one is ignored. In a 1200 by 800 window a 60 px top bar moves the top to 72, and a 240 px left
// column moves the left edge to 256.
TourOverlay::FreeArea TourOverlay::freeAreaFor(
    const QRectF& hole, const QSizeF& size, const QList<QRectF>& keepOut)
{
    FreeArea free { QRectF(16, 16, size.width() - 32, size.height() - 32), false };
    // Bars first: a panel's column is cut from the room they leave.
    const auto isColumn = [&size](const QRectF& k) { return k.height() >= size.height() / 2; };
    for (const QRectF& k : keepOut) {
        if (k.width() < size.width() / 2 || isColumn(k))
            continue;
        if (k.center().y() < size.height() / 2)
            free.rect.setTop(std::max(free.rect.top(), k.bottom() + 12));
        else
            free.rect.setBottom(std::min(free.rect.bottom(), k.top() - 12));
    }
    for (const QRectF& k : keepOut) {
        if (!isColumn(k))
            continue;
        QRectF column = free.rect;
        if (k.center().x() < size.width() / 2)
            column.setLeft(std::max(column.left(), k.right() + 16));
        else
            column.setRight(std::min(column.right(), k.left() - 16));
        // A column is respected only if enough width remains. Otherwise the card may lie over it,
        // and overGroup records that the hole is in that column too.
        if (column.width() >= minFreeWidth)
            free.rect = column;
        else if (k.intersects(hole))
            free.overGroup = true;
    }
    return free;
}

// The order is fixed by what depends on what: the width comes from the room, the block's height
// from that width through measure(), and the vertical place from that height.
TourTextLayout TourOverlay::textLayoutIn(
    const QRectF& hole, const FreeArea& free, const std::function<double(double)>& measure)
{
    const QRectF& room = free.rect;
    TourTextLayout layout;
    // A readable line length on a wide window, the card near its target.
    layout.width = std::clamp(room.width() - 2 * cardPadding, 0.0, maxCardTextWidth);
    const double leftmost = room.left() + cardPadding;
    const double rightmost = room.right() - cardPadding - layout.width;
    layout.left = std::clamp(hole.center().x() - layout.width / 2, leftmost, std::max(leftmost, rightmost));
    // A hole wholly outside the room, as in a side panel, draws the card to the edge nearest to
    // it.
    if (hole.right() <= room.left())
        layout.left = leftmost;
    else if (hole.left() >= room.right())
        layout.left = std::max(leftmost, rightmost);
    const double blockH = measure(layout.width);
    layout.height = blockH;
    const double highest = room.top() + cardPadding;
    // A block too tall for the room keeps its top inside and runs over at the bottom.
    const double lowest = std::max(highest, room.bottom() - cardPadding - blockH);
    const bool beside = hole.right() <= room.left() || hole.left() >= room.right();
    if (beside) {
        // Level with the hole, the arrow leaving the card's side that faces it.
        layout.top = std::clamp(hole.center().y() - blockH / 2, highest, lowest);
        const bool holeLeft = hole.right() <= room.left();
        layout.arrowStart = QPointF(holeLeft ? layout.left - cardPadding : layout.left + layout.width + cardPadding,
            std::clamp(hole.center().y(), layout.top, layout.top + blockH));
        return layout;
    }
    const bool above = hole.center().y() > room.center().y();
    // Over the hole's own group the card keeps one more hole height away, which leaves the
    // neighbouring entry uncovered.
    const double gap = 26 + cardPadding + (free.overGroup ? hole.height() : 0);
    const double top = above ? hole.top() - gap - blockH : hole.bottom() + gap;
    layout.top = std::clamp(top, highest, lowest);
    // Keeps the arrow 24 px inside the text's sides; for text narrower than 48 px both limits
    // become the left one.
    const double x = std::clamp(hole.center().x(), layout.left + 24, std::max(layout.left + 24, layout.left + layout.width - 24));
    layout.arrowStart = QPointF(x, above ? layout.top + blockH + cardPadding : layout.top - cardPadding);
    return layout;
}

// A layout describes the text alone, and the card reaches cardPadding further on each side.
// Painting, the controls and toasts all take the card from here.
QRectF TourOverlay::cardRect(const TourTextLayout& layout)
{
    return QRectF(layout.left - cardPadding, layout.top - cardPadding, layout.width + 2 * cardPadding,
        layout.height + 2 * cardPadding);
}

// Prefers the top right corner of the free room, moved down past header content, and otherwise
// takes the bottom right corner without further tests.
QRectF TourOverlay::controlsRectFor(const QRectF& free, const QRectF& card, const QRectF& hole,
    const QSizeF& controls, const QList<QRectF>& avoid)
{
    QRectF top(QPointF(free.right() - controls.width(), free.top()), controls);
    // Down past the header content in its way, each pass clearing one more rectangle.
    for (qsizetype pass = 0; pass <= avoid.size(); ++pass) {
        const auto hit = std::find_if(
            avoid.begin(), avoid.end(), [&top](const QRectF& r) { return r.intersects(top); });
        if (hit == avoid.end())
            break;
        // The controls only ever move down, and the number of passes is bounded, so the loop ends.
        // A header item ending at 50 puts them at 58.
        top.moveTop(hit->bottom() + 8);
    }
    // The loop may stop at its limit with a rectangle still in the way, hence the second test.
    const bool clear = std::none_of(
        avoid.begin(), avoid.end(), [&top](const QRectF& r) { return r.intersects(top); });
    if (clear && top.bottom() <= free.bottom() && !top.intersects(card) && !top.intersects(hole))
        return top;
    return QRectF(QPointF(free.right() - controls.width(), free.bottom() - controls.height()), controls);
}

TourOverlay::CardColours TourOverlay::cardColours()
{
    // An opaque navy card: it stands apart from the scrim and keeps its texts readable.
    QColor description = QColor::fromRgba(AppColors::white);
    description.setAlphaF(0.92f);
    return { QColor::fromRgba(AppColors::navy), QColor::fromRgba(AppColors::white), description };
}

QList<QRectF> TourOverlay::keepOutRects() const
{
    QList<QRectF> out;
    for (const QPointer<QWidget>& w : keepOut_) {
        // Both positions are mapped to the window and subtracted, which gives overlay coordinates
        // wherever the two widgets sit in the tree. Destroyed and hidden widgets are skipped.
        if (w && w->isVisible() && w->window() == window())
            out << QRectF(QPointF(w->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0))),
                QSizeF(w->size()));
    }
    return out;
}

// These rectangles hold back the controls alone; the text card may cover them.
QList<QRectF> TourOverlay::controlsKeepOutRects() const
{
    QList<QRectF> out;
    for (const QPointer<QWidget>& w : controlsKeepOut_) {
        if (w && w->isVisible() && w->window() == window())
            out << QRectF(QPointF(w->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0))),
                QSizeF(w->size()));
    }
    return out;
}

QRectF TourOverlay::controlsGeometry() const
{
    return QRectF(controls_->geometry());
}

// Empty while no step is on display, which a toast takes to mean that there is no card to avoid.
QRectF TourOverlay::cardGeometry() const
{
    if (!hole_ || steps_.empty())
        return {};
    return cardRect(currentLayout(*hole_));
}

// Painting, toasts and the controls each compute the layout here from the same inputs, so they
// agree without a stored copy that could go stale.
TourTextLayout TourOverlay::currentLayout(const QRectF& hole) const
{
    const QList<QRectF> keepOut = keepOutRects();
    if (keepOut.isEmpty()) {
        const double width = this->width() - 48;
        return textLayoutFor(hole, QSizeF(size()), blockHeight(width));
    }
    return textLayoutIn(hole, freeAreaFor(hole, QSizeF(size()), keepOut),
        [this](double w) { return blockHeight(w); });
}

void TourOverlay::placeControls()
{
    // The labels or the back button's visibility may just have changed, so the width has to be
    // settled before the controls are aligned to the right.
    controls_->adjustSize();
    const QList<QRectF> keepOut = keepOutRects();
    if (!hole_ || steps_.empty()) {
        controls_->move(width() - 16 - controls_->width(), 12);
    } else {
        const FreeArea free = freeAreaFor(*hole_, QSizeF(size()), keepOut);
        // The controls stay off the bars even where the text may lie over the hole's group.
        QRectF room = free.rect;
        // Without keep-out widgets the controls start at the same height as they have between
        // steps, so they do not jump when a hole appears.
        if (keepOut.isEmpty())
            room.setTop(12);
        const QRectF card = cardRect(currentLayout(*hole_));
        const QRectF r = controlsRectFor(
            room, card, *hole_, QSizeF(controls_->size()), controlsKeepOutRects());
        controls_->move(r.topLeft().toPoint());
    }
    controls_->raise();
    // A toast on screen moves off the card and the controls.
    if (QWidget* toast = AppNotification::current())
        QCoreApplication::postEvent(toast, new QEvent(QEvent::LayoutRequest));
}

// Must match what paintEvent() draws: a title 36 px narrower to leave room for the number, at
// least 26 px high, a 10 px gap, then the description. A one-line title of 26.4 and two
// description lines of 44.8 give 81.2.
double TourOverlay::blockHeight(double width) const
{
    const TourStep& step = currentStep();
    const double title = wrapText(step.title, titleFont(), width - 36, 1.1);
    const double description = wrapText(step.description, descriptionFont(), width, 1.4);
    return std::max(title, 26.0) + 10 + description;
}

void TourOverlay::updateControls()
{
    backButton_->setText(LocalizationService::tr(QStringLiteral("Back"), QStringLiteral("Nyuma")));
    backButton_->setVisible(index_ > 0);
    skipButton_->setText(
        LocalizationService::tr(QStringLiteral("Skip tour"), QStringLiteral("Ruka mwongozo")));
    // The constructor stores a TourDots in dots_, which is what makes this cast valid.
    static_cast<TourDots*>(dots_)->set(stepCount(), index_);
    dots_->setVisible(stepCount() > 1);
    placeControls();
}

// A negative index is ignored, and one past the last step finishes the tour. Otherwise the old
// step's listeners go first, so that its fields cannot move the new step on.
void TourOverlay::goTo(int index)
{
    if (index < 0)
        return;
    stopListening();
    ++generation_;
    if (index >= stepCount()) {
        hole_.reset();
        update();
        // Called through a local copy, because the callback takes down the overlay that owns the
        // original.
        if (auto done = onFinish_)
            done();
        return;
    }
    index_ = index;
    hole_.reset();
    if (enter_) {
        enter_->stop();
        // stop() leaves the last value in place, so it is reset to keep the new step from starting
        // fully drawn.
        entry_ = 0;
        enter_->start();
    }
    updateControls();
    update();
    const quint64 generation = generation_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_)
            prepareStep();
    });
}

// Raises generation_ so that a step still waiting to be prepared is dropped, then reports through
// a local copy of the callback, as goTo() does.
void TourOverlay::skip()
{
    stopListening();
    ++generation_;
    if (auto skipped = onSkip_)
        skipped();
}

// Lists where Tab may go: the step's target, if it takes Tab focus itself, and the visible
// buttons. It is rebuilt for each key press because the step and the positions change.
QList<QWidget*> TourOverlay::focusChain() const
{
    QList<QWidget*> chain;
    if (!steps_.empty()) {
        QWidget* target = PageTour::findTarget(this, currentStep().target);
        if (target && target->isEnabled() && (target->focusPolicy() & Qt::TabFocus))
            chain << target;
    }
    for (QPushButton* button : { backButton_, skipButton_ }) {
        if (button->isVisible() && button->isEnabled())
            chain << button;
    }
    // Reading order: top to bottom, then left to right.
    const auto place = [](const QWidget* w) { return w->mapToGlobal(QPoint(0, 0)); };
    std::stable_sort(chain.begin(), chain.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = place(a);
        const QPoint pb = place(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return chain;
}

// Installed on the application, so it sees the events of every window and leaves early for all but
// Tab presses.
bool TourOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift+Tab usually arrives as its own Backtab key; the modifier test covers the other form.
    const bool backwards = key->key() == Qt::Key_Backtab
        || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return QWidget::eventFilter(watched, event);
    // Only keys meant for this tour's window.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || receiver->window() != window())
        return QWidget::eventFilter(watched, event);
    const QList<QWidget*> chain = focusChain();
    if (chain.isEmpty())
        return QWidget::eventFilter(watched, event);
    const int at = chain.indexOf(QApplication::focusWidget());
    const int n = int(chain.size());
    // With focus outside the chain, Tab enters at the first entry and Shift+Tab at the last.
    // Inside it wraps around: of three entries, going back from 0 gives (0 + 2) % 3 = 2.
    const int next = at < 0 ? (backwards ? n - 1 : 0) : (at + (backwards ? n - 1 : 1)) % n;
    chain[next]->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    // Consumed, so Qt does not move the focus a second time.
    return true;
}

// Brings the target into view, measures it and only then listens for input. A target that has
// vanished since the tour began is passed over.
void TourOverlay::prepareStep()
{
    if (steps_.empty())
        return;
    QWidget* target = PageTour::findTarget(this, currentStep().target);
    if (!target) {
        advance();
        return;
    }
    // A field that already had focus would raise no focus change when clicked, and so would never
    // count as visited.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    // Goes from the innermost scroll area outwards, since a page may nest several. The margin of
    // half the viewport's height brings the target towards the middle.
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (scroll->widget() && scroll->widget()->isAncestorOf(target))
                scroll->ensureWidgetVisible(target, 0, scroll->viewport()->height() / 2);
        }
    }
    // Done after scrolling, because the hole would otherwise mark the place the target has just
    // left.
    measure();
    if (!hole_) {
        advance();
        return;
    }
    listenToInputs();
    update();
}

void TourOverlay::measure()
{
    // The step's control is looked up once; a rebuilt one is found again by its key.
    const bool cached = target_ && target_->isVisible()
        && target_->property(kTourKeyProperty).toString() == currentStep().target;
    if (!cached) {
        target_ = steps_.empty() ? nullptr : PageTour::findTarget(this, currentStep().target);
        // The keep-out lists are gathered only when the target is looked up again, so the repeated
        // calls from the glow animation do not walk the widget tree.
        keepOut_.clear();
        controlsKeepOut_.clear();
        if (QWidget* root = window()) {
            for (QWidget* w : root->findChildren<QWidget*>()) {
                if (w->property(kTourKeepOutProperty).toBool())
                    keepOut_ << w;
                if (w->property(kTourControlsKeepOutProperty).toBool())
                    controlsKeepOut_ << w;
            }
        }
    }
    QWidget* target = target_;
    if (!target || !target->isVisible() || target->window() != window()) {
        hole_.reset();
        return;
    }
    const QRectF box(QPointF(target->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0))),
        QSizeF(target->size()));
    const std::optional<QRectF> before = hole_;
    // The hole leaves 10 px around the control: one of 100 by 40 gets a hole of 120 by 60.
    hole_ = box.adjusted(-10, -10, 10, 10);
    // The glow animation calls this continually, so the controls are laid out again only when the
    // hole has moved.
    if (hole_ != before)
        placeControls();
}

// Connects the current step's fields and focus nodes to the delayed check. Text that is already
// there triggers nothing by itself; a change, a focus move or a tap has to start the check.
void TourOverlay::listenToInputs()
{
    const TourStep& step = currentStep();
    const QList<QLineEdit*> controllers = step.allInputControllers();
    if (controllers.isEmpty() && step.focusNodes.isEmpty())
        return;
    focused_.clear();
    for (QLineEdit* c : controllers) {
        listenedControllers_ << c;
        connections_ << connect(c, &QLineEdit::textChanged, this, [this] { scheduleCheck(); });
    }
    for (const QPointer<QWidget>& node : step.focusNodes) {
        if (node)
            listenedFocus_ << node;
    }
    if (!listenedFocus_.isEmpty()) {
        connections_ << connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            for (const QPointer<QWidget>& node : std::as_const(listenedFocus_)) {
                // Focus on a child counts for its node, so a compound field may be named by its
                // outer widget. A visit stays recorded after the focus moves on.
                if (node && now && (node == now || node->isAncestorOf(now)))
                    focused_.insert(node.data());
            }
            scheduleCheck();
        });
    }
}

// Undoes listenToInputs() and cancels a waiting check. Clearing focused_ keeps visits from
// carrying over to the next step.
void TourOverlay::stopListening()
{
    debounce_.stop();
    for (const QMetaObject::Connection& c : std::as_const(connections_))
        disconnect(c);
    connections_.clear();
    listenedControllers_.clear();
    listenedFocus_.clear();
    focused_.clear();
}

// Each call restarts the wait, so the check runs once, debounceMs after the last keystroke or
// focus change, and not in the middle of a word.
void TourOverlay::scheduleCheck()
{
    debounce_.stop();
    if (steps_.empty())
        return;
    const TourStep& step = currentStep();
    if (!step.allInputControllers().isEmpty() || !step.focusNodes.isEmpty())
        debounce_.start(std::max(0, PageTour::timing().debounceMs));
}

void TourOverlay::resizeEvent(QResizeEvent*)
{
    if (hole_)
        measure();
    // Needed even when the hole has not moved, because the controls are aligned to the window's
    // right edge.
    updateControls();
}

QWidget* TourOverlay::widgetBelow(QPointF at) const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    const QPoint inParent = mapToParent(at.toPoint());
    const QObjectList kids = parent->children();
    // Children are kept in stacking order with the topmost last, so the reverse walk meets first
    // what the user sees. The overlay skips itself, as well as widgets that let the mouse through,
    // such as a toast that is fading out.
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (!w || w == this || !w->isVisible() || w->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        const QPoint local = w->mapFromParent(inParent);
        if (!w->rect().contains(local))
            continue;
        QWidget* child = w->childAt(local);
        return child ? child : w;
    }
    return nullptr;
}

// Sends a copy with the position converted to the receiver's coordinates. Moves and the release go
// to the widget that took the press, even outside the hole, as they would with Qt's own mouse
// grab.
void TourOverlay::forward(QMouseEvent* event)
{
    if (!pressTarget_)
        return;
    QMouseEvent copy(event->type(), pressTarget_->mapFromGlobal(event->globalPosition()),
        event->scenePosition(), event->globalPosition(), event->button(), event->buttons(),
        event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(pressTarget_, &copy);
}

void TourOverlay::mousePressEvent(QMouseEvent* event)
{
    // Accepted in every case, so a press on the scrim does not travel on to the widgets behind it.
    event->accept();
    pressTarget_.clear();
    // Outside the hole nothing reacts; inside, the control beneath gets the press.
    if (!hole_ || !hole_->contains(event->position()))
        return;
    pressTarget_ = widgetBelow(event->position());
    // The window gives focus on a real press; a passed-on one does not, so give it here.
    for (QWidget* w = pressTarget_; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
        if (w->isWindow())
            break;
    }
    forward(event);
}

void TourOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a quick pair arrives as a double click; handled as a press, it sets the
    // target again, and the event keeps its own type when passed on.
    mousePressEvent(event);
}

void TourOverlay::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    forward(event);
}

void TourOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    QPointer<TourOverlay> self(this);
    // Read before the release is passed on, since the control's own handler may move or remove the
    // hole.
    const bool inHole = hole_ && hole_->contains(event->position());
    forward(event);
    pressTarget_.clear();
    if (!self || !inHole || steps_.empty() || !hole_)
        return;
    // The tap both works the control and moves the tour on.
    if (currentStep().isInputStep())
        scheduleCheck();
    else
        advance();
}

void TourOverlay::paintEvent(QPaintEvent*)
{
    if (!hole_ || steps_.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double e = entry_;
    const double g = glow_;
    const QRectF hole = *hole_;
    // Half the shorter side rounds the hole into a pill, or into a circle around a square control.
    const double radius = std::min(hole.width(), hole.height()) / 2;

    // Scrim: the window minus the rounded hole.
    QPainterPath scrim;
    // With this rule the hole, covered by both the window and its own outline, counts as outside
    // and stays unpainted.
    scrim.setFillRule(Qt::OddEvenFill);
    scrim.addRect(rect());
    QPainterPath holePath;
    holePath.addRoundedRect(hole, radius, radius);
    scrim.addPath(holePath);
    p.fillPath(scrim, AppColors::withAlpha(AppColors::black, int(255 * 0.72 * e)));

    // Glow ring, softened by wider, fainter strokes around the 3 px one.
    const double grow = 3 * g + 2;
    const QRectF ring = hole.adjusted(-grow, -grow, grow, grow);
    const QColor amber = QColor::fromRgba(AppColors::primary);
    const double ringAlpha = std::clamp((0.55 + 0.3 * g) * e, 0.0, 1.0);
    // Drawn from the widest and faintest stroke, 21 px at 0.22 / 3 of the strength, to the sharp 3
    // px one, which therefore ends on top.
    for (int pass = 3; pass >= 0; --pass) {
        QColor c = amber;
        c.setAlphaF(float(ringAlpha * (pass == 0 ? 1.0 : 0.22 / pass)));
        p.setPen(QPen(c, 3 + pass * 6.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, radius + grow, radius + grow);
    }
    // Outline.
    p.setPen(QPen(AppColors::withAlpha(AppColors::white, int(255 * 0.9 * e)), 1.6));
    p.drawRoundedRect(hole, radius, radius);

    // Text block, rising into place with the entry.
    const TourTextLayout layout = currentLayout(hole);
    const double width = layout.width;
    const double blockH = layout.height;
    // A 200 px block starts 10 px low and is 1.25 px low halfway through the entry.
    const double rise = (1 - easeOutCubic(e)) * 0.05 * blockH;
    p.save();
    p.setOpacity(e);
    // From here to restore() the origin is the text's top left corner, so card rectangles are
    // shifted back by the layout's position.
    p.translate(layout.left, layout.top + rise);
    // The card under the block: opaque, with a faint light edge, so it stands off the scrim.
    const CardColours colours = cardColours();
    AppTheme::paintShadow(p, cardRect(layout).translated(-layout.left, -layout.top), 18,
        { { AppColors::withAlpha(AppColors::black, 90), QPointF(0, 6), 18 } });
    p.setPen(QPen(AppColors::withAlpha(AppColors::white, 46), 1));
    p.setBrush(colours.fill);
    p.drawRoundedRect(cardRect(layout).translated(-layout.left, -layout.top), 18, 18);
    p.setFont(numberFont());
    p.setPen(amber);
    p.drawText(QRectF(0, 0, 30, 30), Qt::AlignLeft | Qt::AlignTop, stepNumber(index_ + 1));
    p.setPen(Qt::NoPen);
    const TourStep& step = currentStep();
    // A dark halo keeps the white text legible over whatever lies under the scrim.
    const auto halo = [&p](const QString& text, const QFont& font, double w, double lineHeight,
                          QPointF at) {
        // Leaves the painter's pen dark, so the text colour has to be set after each halo.
        p.setPen(AppColors::withAlpha(AppColors::black, 90));
        for (const QPointF off : { QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5),
                 QPointF(1.2, 1.2), QPointF(-1.2, 1.2), QPointF(1.2, -1.2), QPointF(-1.2, -1.2) })
            wrapText(text, font, w, lineHeight, &p, at + off);
    };
    halo(step.title, titleFont(), width - 36, 1.1, QPointF(36, 1));
    p.setPen(colours.title);
    const double titleH = wrapText(step.title, titleFont(), width - 36, 1.1, &p, QPointF(36, 0));
    // The same sum as in blockHeight(); a change to one without the other makes the card the wrong
    // height for its text.
    const QPointF descriptionAt(0, std::max(titleH, 26.0) + 10);
    halo(step.description, descriptionFont(), width, 1.4, descriptionAt);
    p.setPen(colours.description);
    wrapText(step.description, descriptionFont(), width, 1.4, &p, descriptionAt);
    p.restore();

    // Arrow from the text to the control.
    if (e <= 0.05)
        return;
    // The translation has been undone, so the rise is added by hand to keep the arrow attached to
    // the moving card.
    const QPointF s = layout.arrowStart + QPointF(0, rise);
    const QPointF end = ellipsePointToward(hole, s);
    const QPointF d = end - s;
    const double distance = std::hypot(d.x(), d.y());
    if (distance < 1)
        return;
    const QPointF mid = (s + end) / 2;
    // The control point lies to the side of the middle by 18 % of the distance. For 100 px that is
    // 18 px, which bends the curve itself by 9 px. Distances under 1 px returned above, so the
    // division holds.
    const QPointF control = mid + QPointF(-d.y(), d.x()) / distance * (0.18 * distance);
    const QPen arrow(AppColors::withAlpha(AppColors::white, int(255 * 0.85 * e)), 2.4,
        Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    QPainterPath curve(s);
    curve.quadTo(control, end);
    p.drawPath(curve);
    // A quadratic curve arrives along the line from its control point to its end, so the arrowhead
    // follows that direction and not the straight line from the card.
    QPointF u = end - control;
    const double length = std::hypot(u.x(), u.y());
    u = length > 0 ? u / length : u;
    // Each barb is 9 px long, turned 0.5 radians, about 29 degrees, to one side of the direction
    // of arrival.
    QPainterPath head(end - 9 * rotated(u, 0.5));
    head.lineTo(end);
    head.lineTo(end - 9 * rotated(u, -0.5));
    p.drawPath(head);
}

} // namespace kivora
