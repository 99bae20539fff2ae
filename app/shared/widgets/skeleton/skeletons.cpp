/*
 * Builds the placeholder shapes shown while data loads and swaps them with the real content.
 * Visible ShimmerBox widgets register with one shared ShimmerTicker, whose tick makes them repaint
 * at the same phase and which rests when none is attached. The builder functions arrange these
 * boxes into rows, cards and whole pages of preset sizes that need no data. SmartSkeleton decides
 * when a placeholder appears: setState() arms a delay or ends the wait, and showSkeleton()
 * cross-fades between placeholder and content.
 */
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/kit/nav_bar_lift.h"

#include "shared/theme/app_theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kivora {

// ---- ShimmerTicker

ShimmerTicker::ShimmerTicker()
{
    // A tick every 16 ms gives about 60 repaints a second. The phase comes from clock_ and not
    // from counting ticks, so a late tick skips ahead instead of slowing the sweep.
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ShimmerTicker::tick);
    clock_.start();
}

// The ticker is allocated once and never deleted, so it outlasts static destruction and a box torn
// down late can still detach.
ShimmerTicker& ShimmerTicker::instance()
{
    static ShimmerTicker* ticker = new ShimmerTicker;
    return *ticker;
}

// The phase runs from 0 up to, but not including, 1: it is the time into the current period as a
// fraction of that period. A quarter of the way through periodMs it is 0.25.
double ShimmerTicker::value() const
{
    if (frozen_)
        return *frozen_;
    return double(clock_.elapsed() % periodMs) / periodMs;
}

// A value pins the phase for all boxes. An empty one returns to the clock, which kept running
// meanwhile, so the sweep resumes at the current time's phase and not where it was pinned. The
// extra tick repaints the attached boxes at once.
void ShimmerTicker::freezeAt(std::optional<double> value)
{
    frozen_ = value;
    emit tick();
}

// The connection is unique per box, but users_ counts calls, so each attach() must be matched by
// one detach(). The first user starts the timer and the last one to leave stops it, which avoids
// idle wake-ups while no box is on show.
void ShimmerTicker::attach(QWidget* shimmer)
{
    connect(this, &ShimmerTicker::tick, shimmer, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    if (++users_ == 1)
        timer_.start();
}

void ShimmerTicker::detach(QWidget* shimmer)
{
    disconnect(this, &ShimmerTicker::tick, shimmer, nullptr);
    if (--users_ <= 0) {
        users_ = 0;
        timer_.stop();
    }
}

// ---- ShimmerBox

ShimmerBox::ShimmerBox(std::optional<double> width, double height, std::optional<double> radius,
    QColor color, QWidget* parent)
    : QWidget(parent)
    , width_(width)
    , height_(height)
    , radius_(radius)
    , color_(color)
{
    setObjectName(QStringLiteral("shimmerBox"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(static_cast<int>(std::ceil(height_)));
    // The width has three forms: empty stretches into the space on offer, zero or more is a fixed
    // number of pixels, and a negative value is a share of the window's width, which showEvent()
    // settles later.
    setSizePolicy(width_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (width_ && *width_ >= 0)
        setFixedWidth(resolvedWidth());
}

// Turns the width into pixels: -0.42 in a window 400 wide gives 168, while 46 stays 46. An empty
// width yields 0, so the callers here test width_ first.
int ShimmerBox::resolvedWidth() const
{
    if (!width_)
        return 0;
    if (*width_ < 0) {
        const QWidget* win = window();
        const int w = win ? win->width() : 420;
        return static_cast<int>(std::round(-*width_ * w));
    }
    return static_cast<int>(std::round(*width_));
}

QSize ShimmerBox::sizeHint() const
{
    return { width_ ? resolvedWidth() : 40, static_cast<int>(std::ceil(height_)) };
}

// A stretching box may shrink to nothing, although sizeHint() asks for 40.
QSize ShimmerBox::minimumSizeHint() const
{
    return { width_ ? resolvedWidth() : 0, static_cast<int>(std::ceil(height_)) };
}

void ShimmerBox::showEvent(QShowEvent*)
{
    // A share of the window is known only once the box sits in one.
    if (width_ && *width_ < 0)
        setFixedWidth(resolvedWidth());
    // The flag keeps attach() and detach() paired even if show events arrive without a hide event
    // between them.
    if (!attached_) {
        ShimmerTicker::instance().attach(this);
        attached_ = true;
    }
}

void ShimmerBox::hideEvent(QHideEvent*)
{
    if (attached_) {
        ShimmerTicker::instance().detach(this);
        attached_ = false;
    }
}

// The band is drawn over the box only (source-atop on the box's own shape): a tilted darker
// stripe from (2.4t − 1.2, −0.2) to (2.4t − 0.2, 0.2) in the box's −1..1 coordinates.
void ShimmerBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The radius is capped at half the shorter side, so an oversized one gives a pill: 999 on a
    // 150 × 12 line becomes 6.
    const double radius = radius_ ? std::min(*radius_, std::min(r.width(), r.height()) / 2) : 0;
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color_);
    const double t = ShimmerTicker::instance().value();
    // Maps -1 to the left or top edge and 1 to the right or bottom one. At t = 0.5 on a 100 × 20
    // box, the band runs from (50, 8) to (100, 12).
    const auto toPx = [&](double x, double y) {
        return QPointF((x + 1) / 2 * r.width(), (y + 1) / 2 * r.height());
    };
    QLinearGradient band(toPx(2.4 * t - 1.2, -0.2), toPx(2.4 * t - 0.2, 0.2));
    band.setColorAt(0.25, AppColors::withAlpha(AppColors::black, 0x12));
    band.setColorAt(0.5, AppColors::withAlpha(AppColors::black, 0x1F));
    band.setColorAt(0.75, AppColors::withAlpha(AppColors::black, 0x12));
    // Padding carries the outer stops' alpha past both ends, so the whole box is darkened a little
    // and the stripe stands out only by its stronger middle.
    band.setSpread(QGradient::PadSpread);
    p.fillPath(path, band);
}

ShimmerBox* SkeletonBox(std::optional<double> width, double height, std::optional<double> radius,
    QWidget* parent)
{
    return new ShimmerBox(width, height, radius, ShimmerBox::placeholderGrey(), parent);
}

// The radius of 999 relies on the cap in ShimmerBox::paintEvent() to give round ends at any
// height.
ShimmerBox* SkeletonText(std::optional<double> width, double height, QWidget* parent)
{
    return SkeletonBox(width, height, 999, parent);
}

ShimmerBox* SkeletonAvatar(double size, bool circle, QWidget* parent)
{
    return SkeletonBox(size, size, circle ? size / 2 : 12, parent);
}

namespace {

// A white, optionally bordered and rounded block.
class Card : public QWidget {
public:
    Card(int radius, bool border, QColor fill = Qt::white)
        : radius_(radius)
        , border_(border)
        , fill_(fill)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border_ ? QPen(QColor::fromRgba(AppColors::outline), 1) : Qt::NoPen);
        p.setBrush(fill_);
        // Moving the edges in by half a pixel centres the 1-pixel pen on whole pixels, so the
        // border stays sharp and is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    int radius_;
    bool border_;
    QColor fill_;
};

// The margins are zeroed because a new layout would otherwise take the style's own. The layout has
// no parent yet: the caller must set it on a widget or add it to another layout, which then owns
// it.
QVBoxLayout* column(int spacing)
{
    auto* c = new QVBoxLayout;
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

QWidget* named(QWidget* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A line in the outline colour that starts indent_ pixels from the left; whatever lies behind
// shows through before that.
class Divider : public QWidget {
public:
    explicit Divider(int indent)
        : indent_(indent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(indent_, 0, width() - indent_, 1), QColor::fromRgba(AppColors::outline));
    }

private:
    int indent_;
};

// A row is 61 high with the leading box (11 + 38 + 11, plus 1 for the divider) and 52 without it,
// where the two text lines and their gap make up 29.
QWidget* flatRow(bool leadingBox)
{
    auto* w = named(new QWidget, "flatPageRowSkeleton");
    auto* outer = column(0);
    w->setLayout(outer);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 11, 16, 0);
    row->setSpacing(0);
    if (leadingBox) {
        row->addWidget(SkeletonBox(38, 38, 12));
        row->addSpacing(10);
    }
    auto* texts = column(7);
    texts->addWidget(SkeletonText(150, 12), 0, Qt::AlignLeft);
    texts->addWidget(SkeletonText(100, 10), 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    row->addSpacing(10);
    row->addWidget(SkeletonText(66, 12));
    outer->addLayout(row);
    outer->addSpacing(11);
    outer->addWidget(new Divider(leadingBox ? 48 : 0));
    return w;
}

// The white pill sizes itself from its figures, and the page header relies on that size hint to
// place it. Each figure takes 70 in width, each separator 9 and the side margins 32, so three
// figures give 260. The height is 45: 9 + 13 + 5 + 9 + 9.
class StatsPillSkeleton : public QWidget {
public:
    explicit StatsPillSkeleton(int figures)
    {
        setObjectName(QStringLiteral("statsPillSkeleton"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 9, 16, 9);
        row->setSpacing(0);
        for (int i = 0; i < figures; ++i) {
            if (i > 0) {
                row->addSpacing(4);
                auto* d = new Divider(0);
                d->setFixedSize(1, 28);
                row->addWidget(d);
                row->addSpacing(4);
            }
            auto* col = column(5);
            col->setContentsMargins(12, 0, 12, 0);
            col->addWidget(SkeletonText(46, 13), 0, Qt::AlignHCenter);
            col->addWidget(SkeletonText(30, 9), 0, Qt::AlignHCenter);
            row->addLayout(col);
        }
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 30, 30);
    }
};

// The navy header block with its left box and right circles, and the stats pill hanging 22
// below it; the widget's own box reaches to the pill's bottom.
class DarkPageHeaderSkeleton : public QWidget {
public:
    // Exactly one of bar_ and pill_ is created, and the other stays null; fitHeight() depends on
    // this and so must come last. The business form ignores the number of figures and has one
    // circle instead of two.
    DarkPageHeaderSkeleton(int figures, bool business)
    {
        setObjectName(QStringLiteral("darkPageHeaderSkeleton"));
        const QColor shape = business ? ShimmerBox::placeholderGrey() : ShimmerBox::onNavy();
        left_ = new ShimmerBox(business ? 150 : 135, business ? 30 : 28, 8, shape, this);
        circles_ << new ShimmerBox(40, 40, 20, shape, this);
        if (!business)
            circles_ << new ShimmerBox(40, 40, 20, shape, this);
        if (business) {
            bar_ = new Card(30, false, QColor::fromRgba(AppColors::surface));
            bar_->setParent(this);
        } else {
            pill_ = new StatsPillSkeleton(figures);
            pill_->setParent(this);
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        fitHeight();
    }
    // The inset, 16 above the row of shapes, 40 for the row and 38 below it: 94 when there is no
    // inset.
    int blockHeight() const { return inset_ + 16 + 40 + 38; }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // Under the shell's top bar, as the header it stands for.
        const int inset = TopBarInset::of(this);
        if (inset != inset_) {
            // The inset is read again at each show, once the widget sits among its final parents.
            // A new value changes the height, and the resize event that follows moves the
            // children.
            inset_ = inset;
            fitHeight();
        }
    }
    void resizeEvent(QResizeEvent*) override
    {
        left_->setGeometry(20, inset_ + 16 + (40 - left_->height()) / 2, left_->sizeHint().width(),
            left_->height());
        // Circles are placed from the right edge inwards, last one first. At a width of 400 they
        // land at x = 340 and 290, which leaves a gap of 10.
        int x = width() - 20 - 40;
        for (auto it = circles_.rbegin(); it != circles_.rend(); ++it) {
            (*it)->setGeometry(x, inset_ + 16, 40, 40);
            x -= 50;
        }
        if (pill_) {
            const QSize s = pill_->sizeHint();
            // With no inset the pill starts at 94 - 22 = 72 and, being 45 high, ends at 117, the
            // very height that fitHeight() sets. The two formulas must change together, or the
            // pill is cut off.
            pill_->setGeometry((width() - s.width()) / 2, blockHeight() - 22, s.width(), s.height());
        }
        if (bar_)
            bar_->setGeometry(44, blockHeight() - 22, width() - 88, 44);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF block(0, 0, width(), blockHeight());
        // The shape starts 24 above the widget, more than its corner radius of 20, and is clipped
        // to the block, so only the bottom corners look round.
        path.addRoundedRect(block.adjusted(0, -24, 0, 0), 20, 20);
        p.setClipRect(block);
        p.fillPath(path, QColor::fromRgba(AppColors::navy));
    }

private:
    // Only the part hanging below the block is added: 22 of the bar's 44, or the pill's height
    // less the 22 that overlap.
    void fitHeight()
    {
        setFixedHeight(blockHeight() + (bar_ ? 22 : pill_->sizeHint().height() - 22));
    }

    int inset_ = 0;
    ShimmerBox* left_;
    QList<ShimmerBox*> circles_;
    QWidget* pill_ = nullptr;
    QWidget* bar_ = nullptr;
};

// Common frame of the page placeholders. With no figures the header is left out and the rows start
// at the top. The filled background hides whatever lies behind, and the final stretch takes the
// spare height so that the rows keep their own.
QWidget* pageSkeleton(const char* name, int figures, int rows, bool leading)
{
    auto* w = named(new QWidget, name);
    w->setAutoFillBackground(true);
    auto* col = column(0);
    w->setLayout(col);
    if (figures > 0) {
        col->addWidget(new DarkPageHeaderSkeleton(figures, false));
        col->addSpacing(8); // 30 below the block: the pill hangs 22 inside the header
    }
    col->addWidget(FlatRowsSkeleton(rows, leading, true));
    col->addStretch(1);
    return w;
}

// Six cards of 78 with gaps of 10 take 518 in height, plus the margins. The stretch at the end
// keeps the cards at the top of a taller parent.
QWidget* debtCards(const char* name, QMargins margins)
{
    auto* w = named(new QWidget, name);
    auto* col = column(10);
    col->setContentsMargins(margins);
    w->setLayout(col);
    for (int i = 0; i < 6; ++i)
        col->addWidget(DebtCardSkeleton());
    col->addStretch(1);
    return w;
}

} // namespace

QWidget* SkeletonCard(int height, int inset, QWidget* parent)
{
    auto* card = new Card(16, true);
    card->setParent(parent);
    card->setObjectName(QStringLiteral("skeletonCard"));
    card->setFixedHeight(height);
    auto* col = column(8);
    col->setContentsMargins(inset, inset, inset, inset);
    // Equal stretches above and below centre the two lines at any card height.
    col->addStretch(1);
    col->addWidget(SkeletonText(120, 14), 0, Qt::AlignLeft);
    col->addWidget(SkeletonText(180, 11), 0, Qt::AlignLeft);
    col->addStretch(1);
    card->setLayout(col);
    return card;
}

// With shrinkWrap the widget is exactly as tall as its rows, which suits a column that adds its
// own stretch. Without it, it fills the space on offer and the stretch holds the rows at the top.
// A count of 0 gives an empty widget.
QWidget* FlatRowsSkeleton(int count, bool leadingBox, bool shrinkWrap, QWidget* parent)
{
    auto* w = named(new QWidget(parent), "flatRowsSkeleton");
    auto* col = column(0);
    w->setLayout(col);
    for (int i = 0; i < count; ++i)
        col->addWidget(flatRow(leadingBox));
    if (!shrinkWrap)
        col->addStretch(1);
    w->setSizePolicy(QSizePolicy::Preferred, shrinkWrap ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    return w;
}

QWidget* SkeletonListTile(QWidget* parent)
{
    auto* w = named(new QWidget(parent), "skeletonListTile");
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(SkeletonBox(40, 40, 12));
    auto* col = column(6);
    // Negative widths are shares of the window: 42 % and 28 % of it here, worked out when the
    // boxes are shown.
    col->addWidget(SkeletonText(-0.42, 14), 0, Qt::AlignLeft);
    col->addWidget(SkeletonText(-0.28, 11), 0, Qt::AlignLeft);
    row->addLayout(col, 1);
    return w;
}

QWidget* SkeletonListItem(QWidget* parent)
{
    auto* card = new Card(16, true);
    card->setParent(parent);
    card->setObjectName(QStringLiteral("skeletonListItem"));
    // Less the margins of 14 above and below, 72 leaves 44, the height of the leading box.
    card->setFixedHeight(72);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(SkeletonBox(44, 44, 14));
    auto* col = column(8);
    col->addStretch(1);
    // This line has no alignment on purpose: an empty width stretches only when the layout may
    // fill the cell, and with AlignLeft it would stay at its size hint of 40.
    col->addWidget(SkeletonText(std::nullopt, 12));
    col->addWidget(SkeletonText(140, 10), 0, Qt::AlignLeft);
    col->addStretch(1);
    row->addLayout(col, 1);
    row->addWidget(SkeletonText(64, 12));
    return card;
}

QWidget* SkeletonList(QWidget* parent)
{
    auto* w = named(new QWidget(parent), "skeletonList");
    auto* col = column(10);
    w->setLayout(col);
    for (int i = 0; i < 4; ++i)
        col->addWidget(SkeletonListItem());
    col->addStretch(1);
    return w;
}

// The height comes to 74: 14 above, the 46 avatar, 13 below and the 1-pixel divider.
QWidget* SkeletonBusinessCard(QWidget* parent)
{
    auto* w = named(new QWidget(parent), "skeletonBusinessCard");
    auto* outer = column(0);
    w->setLayout(outer);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 14, 20, 0);
    row->setSpacing(12);
    row->addWidget(SkeletonAvatar(46, true));
    auto* col = column(7);
    col->addWidget(SkeletonText(150, 13), 0, Qt::AlignLeft);
    col->addWidget(SkeletonText(110, 10), 0, Qt::AlignLeft);
    row->addLayout(col, 1);
    row->addWidget(SkeletonBox(18, 18, 4));
    outer->addLayout(row);
    outer->addSpacing(13);
    outer->addWidget(new Divider(58));
    return w;
}

QWidget* SkeletonBusinessList(QWidget* parent)
{
    auto* w = named(new QWidget(parent), "skeletonBusinessList");
    auto* col = column(0);
    w->setLayout(col);
    col->addWidget(new DarkPageHeaderSkeleton(0, true));
    // With no inset the header ends at 116, since its bar hangs 22 below the block, so the first
    // card starts at 146.
    col->addSpacing(30);
    for (int i = 0; i < 4; ++i)
        col->addWidget(SkeletonBusinessCard());
    col->addStretch(1);
    return w;
}

// The entry is 46 high: the 28 box just exceeds the two text lines with their gap (27), and the
// margins add 18.
QWidget* SkeletonSyncEntry(QWidget* parent)
{
    auto* w = named(new QWidget(parent), "skeletonSyncEntry");
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 9, 16, 9);
    row->setSpacing(0);
    row->addWidget(SkeletonBox(28, 28, 8));
    row->addSpacing(10);
    auto* col = column(5);
    col->addWidget(SkeletonText(150, 12), 0, Qt::AlignLeft);
    col->addWidget(SkeletonText(-0.38, 10), 0, Qt::AlignLeft);
    row->addLayout(col, 1);
    row->addSpacing(8);
    row->addWidget(SkeletonText(50, 10));
    return w;
}

QWidget* SkeletonForm(QWidget* parent)
{
    auto* w = named(new QWidget(parent), "skeletonForm");
    auto* col = column(0);
    col->setContentsMargins(20, 8, 20, 40);
    w->setLayout(col);
    // Number of fields in each section. The loop below runs over exactly two entries, so its bound
    // must change along with this list.
    const int sections[] = { 2, 3 };
    for (int s = 0; s < 2; ++s) {
        if (s > 0)
            col->addSpacing(26);
        col->addWidget(SkeletonText(120, 11), 0, Qt::AlignLeft);
        col->addSpacing(12);
        for (int f = 0; f < sections[s]; ++f) {
            // Gaps go before every field but the first, so none trails a section. The first
            // section is thus 11 + 12 + 52 + 14 + 52 = 141 high.
            if (f > 0)
                col->addSpacing(14);
            col->addWidget(SkeletonBox(std::nullopt, 52, 14));
        }
    }
    col->addStretch(1);
    return w;
}

// With no inset this page needs 489 in height: 117 for the header, 8 of space and seven rows of
// 52, as its rows have no leading box.
QWidget* SalesPageSkeleton(QWidget* parent)
{
    QWidget* w = pageSkeleton("salesPageSkeleton", 3, 7, false);
    w->setParent(parent);
    return w;
}

// The fourth figure widens the pill from 260 to 339: one more column of 70 and one more separator
// of 9.
QWidget* InventoryPageSkeleton(QWidget* parent)
{
    QWidget* w = pageSkeleton("inventoryPageSkeleton", 4, 7, true);
    w->setParent(parent);
    return w;
}

QWidget* TeamPageSkeleton(QWidget* parent)
{
    QWidget* w = pageSkeleton("teamPageSkeleton", 3, 6, true);
    w->setParent(parent);
    return w;
}

QWidget* CustomerPageSkeleton(QWidget* parent)
{
    QWidget* w = pageSkeleton("customerPageSkeleton", 3, 7, true);
    w->setParent(parent);
    return w;
}

// Zero figures means no header, so the rows begin at the very top.
QWidget* ExpensePageSkeleton(QWidget* parent)
{
    QWidget* w = pageSkeleton("expensePageSkeleton", 0, 6, true);
    w->setParent(parent);
    return w;
}

QWidget* NotificationsPageSkeleton(QWidget* parent)
{
    QWidget* w = pageSkeleton("notificationsPageSkeleton", 0, 7, true);
    w->setParent(parent);
    return w;
}

QWidget* DebtCardSkeleton(QWidget* parent)
{
    auto* card = new Card(14, true);
    card->setParent(parent);
    card->setObjectName(QStringLiteral("debtCardSkeleton"));
    card->setFixedHeight(78);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(SkeletonBox(42, 42, 12));
    auto* col = column(7);
    col->addStretch(1);
    col->addWidget(SkeletonText(140, 11), 0, Qt::AlignLeft);
    col->addWidget(SkeletonText(90, 10), 0, Qt::AlignLeft);
    col->addStretch(1);
    row->addLayout(col, 1);
    // The amounts are aligned to the right edge, so the shorter second line ends level with the
    // first.
    auto* right = column(6);
    right->addStretch(1);
    right->addWidget(SkeletonText(72, 12), 0, Qt::AlignRight);
    right->addWidget(SkeletonText(40, 9), 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
    return card;
}

// The bottom margin of 100 leaves empty room after the last card. DebtTabSkeleton() differs only
// in its name and in a top margin of 8 instead of 4.
QWidget* SliverDebtListSkeleton(QWidget* parent)
{
    QWidget* w = debtCards("sliverDebtListSkeleton", QMargins(16, 4, 16, 100));
    w->setParent(parent);
    return w;
}

QWidget* DebtTabSkeleton(QWidget* parent)
{
    QWidget* w = debtCards("debtTabSkeleton", QMargins(16, 8, 16, 100));
    w->setParent(parent);
    return w;
}

// ---- SmartSkeleton

SmartSkeleton::SmartSkeleton(
    QWidget* skeleton, QWidget* content, QWidget* parent, int delayMs, int fadeMs)
    : QWidget(parent)
    , skeleton_(skeleton)
    , content_(content)
    , fadeMs_(fadeMs)
{
    setObjectName(QStringLiteral("smartSkeleton"));
    auto* stack = new QStackedLayout(this);
    // Both widgets stay in the stack together, which a cross-fade needs: the default mode would
    // show only the current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(skeleton_);
    if (content_)
        stack->addWidget(content_);
    // Hidden after it was added, because the stack shows the first widget it receives. Until the
    // delay runs out, the content stays visible.
    skeleton_->hide();
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The state is checked again when the delay ends, so the placeholder appears only if data
        // is still awaited.
        if (loading_ && !hasData_)
            showSkeleton(true);
    });
}

// Repeated calls while waiting do not restart the delay. With a delay of 200 ms, data that arrives
// after 150 stops the timer and the placeholder never appears; data that arrives after 300 fades
// it out. Loading with data already present counts as ready, so a refresh keeps the content on
// screen.
void SmartSkeleton::setState(bool loading, bool hasData)
{
    loading_ = loading;
    hasData_ = hasData;
    if (loading && !hasData) {
        if (!timer_.isActive() && !shown_)
            timer_.start();
        return;
    }
    timer_.stop();
    if (shown_)
        showSkeleton(false);
}

// Takes over the new content and schedules the old one for deletion, so the widget passed must not
// be the one already held. Null leaves the content side empty. The cast relies on the stacked
// layout set in the constructor.
void SmartSkeleton::setContent(QWidget* content)
{
    auto* stack = static_cast<QStackedLayout*>(layout());
    if (content_) {
        stack->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        stack->addWidget(content_);
        // While the placeholder is up, new content waits hidden until showSkeleton(false) brings
        // it in.
        content_->setVisible(!shown_);
    }
}

void SmartSkeleton::showSkeleton(bool show)
{
    // Set at the start of the fade, so a setState() call in the middle of it already sees the side
    // being faded to.
    shown_ = show;
    if (fade_)
        fade_->stop();
    QWidget* incoming = show ? skeleton_ : content_.data();
    QWidget* outgoing = show ? content_.data() : skeleton_;
    if (incoming) {
        incoming->show();
        incoming->raise();
    }
    // Without a fade time the switch happens at once and no effects are created.
    if (fadeMs_ <= 0) {
        if (outgoing)
            outgoing->hide();
        return;
    }
    auto* inFx = new QGraphicsOpacityEffect;
    inFx->setOpacity(0);
    if (incoming)
        incoming->setGraphicsEffect(inFx);
    QGraphicsOpacityEffect* outFx = nullptr;
    if (outgoing) {
        outFx = new QGraphicsOpacityEffect;
        outgoing->setGraphicsEffect(outFx);
    }
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(fadeMs_);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    // Weak pointers, because setContent() may replace the content while the fade runs; the
    // handlers then skip the side that is gone.
    QPointer<QWidget> in(incoming);
    QPointer<QWidget> out(outgoing);
    connect(fade_, &QVariantAnimation::valueChanged, this, [in, out](const QVariant& v) {
        // The two opacities add up to 1: at t = 0.25 the incoming side has 0.25 and the outgoing
        // one 0.75. The casts hold as long as these widgets carry no graphics effect of another
        // kind.
        const double t = v.toDouble();
        if (in && in->graphicsEffect())
            static_cast<QGraphicsOpacityEffect*>(in->graphicsEffect())->setOpacity(t);
        if (out && out->graphicsEffect())
            static_cast<QGraphicsOpacityEffect*>(out->graphicsEffect())->setOpacity(1 - t);
    });
    // Runs only when the fade reaches its end, not when a newer call stops it. The effects are
    // removed so that later repaints skip the detour through an off-screen image, and the outgoing
    // side is hidden only now because it had to stay visible while fading.
    connect(fade_, &QAbstractAnimation::finished, this, [in, out] {
        if (in)
            in->setGraphicsEffect(nullptr);
        if (out) {
            out->setGraphicsEffect(nullptr);
            out->hide();
        }
    });
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
    Q_UNUSED(outFx);
}

} // namespace kivora
