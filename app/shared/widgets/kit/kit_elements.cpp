/*
 * Builds and paints the shared pieces of a page: the dark header with its pill, buttons and search
 * field, the empty-list placeholder, the status chip and the sheet handle. The header shell has no
 * layout object; it places its parts by hand, and blockHeight, sizeHint, relayout and paintEvent
 * must agree on the same numbers. Movement is a value from 0 to 1 (look_ or slot_) that an
 * animation drives and painting or placement reads, and with reduced motion it jumps straight to
 * its end. Sizes and colours go through the helpers at the top, so text measured in one place is
 * drawn with the same font in another.
 */
#include "shared/widgets/kit/kit_elements.h"

#include "shared/widgets/kit/nav_bar_lift.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

// Colours only this file draws with.
constexpr QRgb kEmptyStateIcon = 0xFFB0C4DE; // light steel blue
constexpr QRgb kPaidFill = 0xFFD1FAE5;
constexpr QRgb kPartialInk = 0xFF92600A;
constexpr QRgb kOverdueFill = 0xFFFEE2E2;
constexpr QRgb kSentFill = 0xFFDBEAFE;

QColor rgb(QRgb c, double opacity = 1.0)
{
    // The opacity replaces whatever alpha the constant carries, so the default of 1.0 gives an
    // opaque colour.
    QColor color = QColor::fromRgba(c);
    color.setAlphaF(opacity);
    return color;
}

QFont kitFont(int pixelSize, int weight)
{
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QString firstGrapheme(const QString& word)
{
    // The finder starts at 0, so the next boundary is the end of the first visible character, even
    // when that takes several QChars. With no boundary found (-1) the whole word is kept.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end < 0 ? word.size() : end);
}

// A pill divider: 1 wide, 28 high, 4 of space either side.
QWidget* pillDivider()
{
    auto* d = new QWidget;
    // dividerCount finds the dividers by this name, so the two strings must change together.
    d->setObjectName(QStringLiteral("headerPillDivider"));
    d->setFixedSize(1, 28);
    // A plain QWidget paints no background of its own; this fills it from the Window colour set
    // below.
    d->setAutoFillBackground(true);
    QPalette p = d->palette();
    p.setColor(QPalette::Window, rgb(AppColors::outline));
    d->setPalette(p);
    return d;
}

// A fixed-size view may give no size hint of its own.
QSize hintOf(const QWidget* view)
{
    // A plain widget with a fixed size and no layout hints (-1, -1); a 40 by 40 HeaderIconButton
    // would then take no room in the header. Its minimum size, set by setFixedSize, gives the true
    // 40 by 40.
    return view->sizeHint().expandedTo(view->minimumSize());
}

QWidget* pillStatView(const HeaderPillStat& stat)
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("headerPillStatView"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* value = makeTextLabel(stat.value, 13, 800, stat.color);
    auto* label = makeTextLabel(stat.label, 10, 500, rgb(AppColors::muted));
    value->setAlignment(Qt::AlignCenter);
    label->setAlignment(Qt::AlignCenter);
    col->addWidget(value);
    col->addWidget(label);
    return w;
}

} // namespace

QLabel* makeTextLabel(const QString& text, int pixelSize, int weight, QColor color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so Qt never gets to guess that a name holding tags is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(kitFont(pixelSize, weight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QString posInitials(const QString& name)
{
    // A blank name leaves no words and ends as "?". Words after the second are ignored: "blue
    // corner shop" gives "BC".
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")),
        Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString initials = firstGrapheme(words.at(0));
    if (words.size() > 1)
        initials += firstGrapheme(words.at(1));
    return initials.toUpper();
}

// ---- HeaderStatsPill

HeaderStatsPill::HeaderStatsPill(QList<HeaderPillStat> stats, HeaderPillLayout layout, QWidget* parent)
    : QWidget(parent)
    , layout_(layout)
{
    setObjectName(QStringLiteral("headerStatsPill"));
    // The shadow falls outside the pill's own box, onto the header and the page below.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    // 31 of 255 is about 0.12, so the centred pill's shadow is slightly stronger than the
    // stretched one's 0.10.
    shadow->setColor(layout_ == HeaderPillLayout::stretched
            ? rgb(AppColors::navy, 0.10)
            : AppColors::withAlpha(AppColors::black, 31));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(12);
    setGraphicsEffect(shadow);
    build(stats);
}

void HeaderStatsPill::setStats(const QList<HeaderPillStat>& stats)
{
    // The old views and then the old layout are deleted at once, because a QWidget refuses a
    // second layout while it still has one and build() creates a new one. Pointers to the old
    // views are dead after this call.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
    delete layout();
    build(stats);
    // The new layout also posts a LayoutRequest to the pill, which DarkHeaderShell::eventFilter
    // uses to place it again.
    adjustSize();
}

void HeaderStatsPill::build(const QList<HeaderPillStat>& stats)
{
    auto* row = new QHBoxLayout(this);
    const bool stretched = layout_ == HeaderPillLayout::stretched;
    // The stretched pill has a fixed height of 44 and needs no vertical margins; the centred one
    // gets its height from its text plus 9 above and below.
    row->setContentsMargins(stretched ? 8 : 16, stretched ? 0 : 9, stretched ? 8 : 16, stretched ? 0 : 9);
    row->setSpacing(0);
    if (stretched) {
        setFixedHeight(44);
        row->addStretch(1);
    }
    // Dividers go only between figures, so n figures have n - 1. When stretched, equal stretches
    // at both ends and on each side of every divider share the spare width: three figures make six
    // of them. When centred, the 4 beside the divider and the 8 of the view's own margin leave 12
    // between a figure and the line.
    for (int i = 0; i < stats.size(); ++i) {
        if (i > 0) {
            if (stretched) {
                row->addStretch(1);
                row->addWidget(pillDivider());
                row->addStretch(1);
            } else {
                row->addSpacing(4);
                row->addWidget(pillDivider());
                row->addSpacing(4);
            }
        }
        auto* view = pillStatView(stats.at(i));
        if (!stretched)
            view->setContentsMargins(8, 0, 8, 0);
        row->addWidget(view);
    }
    if (stretched)
        row->addStretch(1);
    setSizePolicy(stretched ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int HeaderStatsPill::dividerCount() const
{
    return static_cast<int>(findChildren<QWidget*>(QStringLiteral("headerPillDivider")).size());
}

void HeaderStatsPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool stretched = layout_ == HeaderPillLayout::stretched;
    // 22 is half the stretched pill's height and gives it round ends; Qt cuts a radius larger than
    // half the side down to that half.
    const double radius = stretched ? 22 : 30;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(stretched ? rgb(AppColors::surface) : QColor(Qt::white));
    p.drawRoundedRect(r, radius, radius);
}

// ---- HeaderIconButton

HeaderIconButton::HeaderIconButton(
    const QString& icon, const QString& accessibleName, QWidget* parent, int size)
    : QWidget(parent)
    , icon_(icon)
    , size_(size)
{
    setObjectName(QStringLiteral("headerIconButton"));
    setFixedSize(size_, size_);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setToolTip(accessibleName.toHtmlEscaped());
}

void HeaderIconButton::setActive(bool active)
{
    // Returning early keeps a repeated call with the same state from restarting the fade.
    if (active == active_)
        return;
    active_ = active;
    if (animation_)
        animation_->stop();
    if (AppMotion::reduceMotion(this)) {
        look_ = active ? 1 : 0;
        update();
        return;
    }
    // Starts from look_ as it stands, not from 0 or 1, so a change of mind midway turns back
    // without a jump: stopped at 0.4, it fades from 0.4 to 0. The animation deletes itself on
    // stopping, which is why animation_ is a QPointer.
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(200);
    animation_->setStartValue(look_);
    animation_->setEndValue(active ? 1.0 : 0.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        look_ = v.toDouble();
        update();
    });
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void HeaderIconButton::setIcon(const QString& icon)
{
    icon_ = icon;
    update();
}

void HeaderIconButton::setDotColor(std::optional<QColor> color)
{
    dot_ = color;
    update();
}

void HeaderIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = look_;
    const QColor amber = rgb(AppColors::primary);
    // The white fill fades out as the primary one fades in. At t = 0.5 the white has alpha 15 of
    // 255 and the primary an opacity of 0.09.
    QColor fill = AppColors::withAlpha(AppColors::white, qRound(255 * 0.12 * (1 - t)));
    QColor activeFill = rgb(AppColors::primary, 0.18 * t);
    // The inset is half of the 1.5 pen, so the ring's outer edge stays within the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    p.setBrush(activeFill);
    p.drawEllipse(circle);
    QColor border = amber;
    border.setAlphaF(t);
    p.setPen(QPen(border, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    if (hasFocus()) {
        p.setPen(QPen(amber, 2));
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    // Mixes each channel from white (1.0) at t = 0 to the primary colour at t = 1; a channel of
    // 0.6 is 0.8 halfway.
    const QColor iconColor = QColor::fromRgbF(1 + (amber.redF() - 1) * t,
        1 + (amber.greenF() - 1) * t, 1 + (amber.blueF() - 1) * t);
    MaterialIcons::paint(p, rect(), icon_, iconColor, 20);
    if (dot_) {
        const QRectF dot(width() - 7, 0, 7, 7);
        p.setPen(QPen(rgb(AppColors::navy), 1.5));
        p.setBrush(*dot_);
        p.drawEllipse(dot);
    }
}

void HeaderIconButton::tap()
{
    // Mouse and keyboard both end here. Signal listeners run first, then the callback; an owner
    // that sets both is told twice.
    emit tapped();
    if (onTap)
        onTap();
}

void HeaderIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the button, so dragging off before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void HeaderIconButton::keyPressEvent(QKeyEvent* event)
{
    // A held key repeats, and without the auto-repeat test it would tap again and again. Other
    // keys go to the base class, so the parent can still handle them.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter)
        && !event->isAutoRepeat()) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HeaderIconButton::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void HeaderIconButton::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

// ---- HeaderSearchField

HeaderSearchField::HeaderSearchField(const QString& hint, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("headerSearchLineEdit"));
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setFixedHeight(44);
    setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid"
                       " %2; border-radius: 12px; padding: 0 8px; font-size: 14px; }"
                       "QLineEdit:focus { border: 1.5px solid %3; }")
            .arg(AppColors::css(AppColors::white, 31), AppColors::css(AppColors::white, 61),
                AppColors::css(AppColors::primary)));
    QPalette p = palette();
    p.setColor(
        QPalette::PlaceholderText, AppColors::withAlpha(AppColors::white, qRound(255 * 0.38)));
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
    addAction(MaterialIcons::icon(
                  QStringLiteral("search"), 18, AppColors::withAlpha(AppColors::white, 138)),
        QLineEdit::LeadingPosition);
    // textEdited fires for the user's edits but not for setText, so the caller can write its own
    // text back without being told of it again.
    connect(this, &QLineEdit::textEdited, this, &HeaderSearchField::changed);
}

void HeaderSearchField::setShowClear(bool show)
{
    if (show && !clearAction_) {
        clearAction_ = addAction(MaterialIcons::icon(QStringLiteral("close"), 16,
                                     AppColors::withAlpha(AppColors::white, 138)),
            QLineEdit::TrailingPosition);
        clearAction_->setObjectName(QStringLiteral("headerSearchClearAction"));
        clearAction_->setText(LocalizationService::tr(QStringLiteral("Clear"), QStringLiteral("Futa")));
        connect(clearAction_, &QAction::triggered, this, &HeaderSearchField::clearByIcon);
    } else if (!show && clearAction_) {
        // The caller may well hide the icon while handling `changed`, that is, inside this
        // action's own triggered signal. deleteLater lets that signal finish first; clearing the
        // pointer at once lets the next show create a new action.
        removeAction(clearAction_);
        clearAction_->deleteLater();
        clearAction_ = nullptr;
    }
}

void HeaderSearchField::clearByIcon()
{
    // clear() does not fire textEdited, so the empty text has to be announced by hand.
    clear();
    emit changed(QString());
}

// ---- DarkHeaderShell

DarkHeaderShell::DarkHeaderShell(QWidget* title, QWidget* trailing, HeaderStatsPill* statsPill,
    HeaderSearchField* searchField, bool stretchPill, QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , trailing_(trailing)
    , pill_(statsPill)
    , search_(searchField)
    , stretch_(stretchPill)
{
    setObjectName(QStringLiteral("darkHeaderShell"));
    PageTour::setControlsKeepOut(this);
    // Any of the parts may be null. Those given become children of the header, which then deletes
    // them with itself.
    for (QWidget* w : { title_, trailing_, static_cast<QWidget*>(pill_),
             static_cast<QWidget*>(search_) }) {
        if (w)
            w->setParent(this);
    }
    if (search_)
        search_->setVisible(false);
    if (pill_)
        pill_->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool DarkHeaderShell::eventFilter(QObject* watched, QEvent* event)
{
    // New figures in the pill: place it again, and tell the page's layout, since the header's
    // height reaches to the pill's bottom (a pill filled after the page was laid out grows).
    if (watched == pill_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    // The event is only observed, not consumed, so the pill's own layout still gets it.
    return QWidget::eventFilter(watched, event);
}

int DarkHeaderShell::searchSlotHeight() const
{
    if (!search_)
        return 0;
    // The full slot is a 14 gap plus the field: 58 for a field 44 high, and 29 when slot_ is 0.5.
    return static_cast<int>(std::round(slot_ * (14 + search_->height())));
}

int DarkHeaderShell::blockHeight() const
{
    // relayout works out the same row height; change both together or the row and the block drift
    // apart.
    const int row = std::max(title_ ? title_->sizeHint().height() : 0,
        trailing_ ? hintOf(trailing_).height() : 0);
    // Of the 38 below the row the pill covers the lower 22, leaving 16 clear. With no inset and a
    // row of 40 the block is 94 high, or 152 with the search slot fully open.
    return inset_ + 16 + row + searchSlotHeight() + 38;
}

QSize DarkHeaderShell::sizeHint() const
{
    const int pillH = pill_ ? pill_->sizeHint().height() : 0;
    // The pill's top sits 22 above the block's bottom edge; the widget's box reaches to the
    // pill's bottom plus its shadow, so nothing is clipped.
    return { 360, blockHeight() + std::max(0, pillH - pillHang) + 8 };
}

void DarkHeaderShell::setShowSearch(bool show)
{
    if (!search_ || show == showSearch_)
        return;
    showSearch_ = show;
    if (animation_)
        animation_->stop();
    search_->setVisible(true);
    // Reads showSearch_ when it runs, so it settles on the latest request.
    const auto finish = [this] {
        search_->setVisible(showSearch_);
        updateGeometry();
        relayout();
    };
    if (AppMotion::reduceMotion(this)) {
        slot_ = show ? 1 : 0;
        finish();
        return;
    }
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(220);
    // Starting from the current slot_ lets a toggle during the movement reverse from where the
    // field is. The curve starts fast and slows towards the end.
    animation_->setStartValue(slot_);
    animation_->setEndValue(show ? 1.0 : 0.0);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1), QPointF(1, 1));
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        slot_ = v.toDouble();
        // Every step also tells the page's layout, so the content below moves along with the
        // header's growing or shrinking height.
        updateGeometry();
        relayout();
    });
    connect(animation_, &QAbstractAnimation::finished, this, finish);
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void DarkHeaderShell::relayout()
{
    const int w = width();
    const int rowH = std::max(title_ ? title_->sizeHint().height() : 0,
        trailing_ ? hintOf(trailing_).height() : 0);
    int trailingW = 0;
    if (trailing_) {
        // The trailing part gets its full hint and the title takes what is left. At a width of 360
        // with a trailing part 40 wide, that part starts at 300 and the title runs from 20 for
        // 272, leaving a gap of 8. With no trailing part the title gets 320.
        trailingW = hintOf(trailing_).width();
        trailing_->setGeometry(w - 20 - trailingW, inset_ + 16, trailingW, rowH);
    }
    if (title_)
        title_->setGeometry(
            20, inset_ + 16, std::max(0, w - 40 - trailingW - (trailingW ? 8 : 0)), rowH);
    if (search_) {
        const int slotH = searchSlotHeight();
        // The field keeps its full height and is hidden until the slot exceeds the 14 gap. For a
        // field 44 high that is at slot_ 0.25, where 14.5 rounds to 15. This also overrides the
        // setVisible(true) in setShowSearch during the first steps.
        search_->setGeometry(20, inset_ + 16 + rowH + 14, w - 40, search_->height());
        // The slot clips the field while it grows or shrinks.
        search_->setVisible(slotH > 14);
    }
    if (pill_) {
        const QSize hint = pill_->sizeHint();
        const int top = blockHeight() - pillHang;
        if (stretch_)
            pill_->setGeometry(24, top, w - 48, hint.height());
        else
            pill_->setGeometry((w - hint.width()) / 2, top, hint.width(), hint.height());
        // Keeps the pill above its siblings, the search field included.
        pill_->raise();
    }
}

void DarkHeaderShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed in the shell only after it was built: start below the shell's top bar.
    const int inset = TopBarInset::of(this);
    if (inset != inset_) {
        inset_ = inset;
        updateGeometry();
        relayout();
    }
}

void DarkHeaderShell::resizeEvent(QResizeEvent*)
{
    // With no layout object, nothing else would place the parts again when the width changes.
    relayout();
}

void DarkHeaderShell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF block(0, 0, width(), blockHeight());
    // The rectangle starts 24 above the block, more than the radius of 20, so the clip cuts off
    // its upper round corners and only the bottom ones show.
    path.addRoundedRect(block.adjusted(0, -24, 0, 0), 20, 20);
    p.setClipRect(block);
    p.fillPath(path, rgb(AppColors::navy));
}

// ---- EmptyState

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& subtitle,
    const QString& actionLabel, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 36, 40, 36);
    // This stretch and the one at the end share the spare height and keep the content centred
    // vertically.
    outer->addStretch(1);
    auto* tile = new QLabel;
    tile->setObjectName(QStringLiteral("emptyStateIconLabel"));
    tile->setFixedSize(72, 72);
    // The pixmap has 144 by 144 real pixels but is drawn in 72 by 72 coordinates, which keeps the
    // icon sharp on dense screens. The inner block ends the painter before the pixmap is handed to
    // the label.
    QPixmap pm(72 * 2, 72 * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(AppColors::paleSurface));
        p.drawRoundedRect(QRectF(0, 0, 72, 72), 20, 20);
        MaterialIcons::paint(p, QRectF(0, 0, 72, 72), icon, rgb(kEmptyStateIcon), 32);
    }
    tile->setPixmap(pm);
    outer->addWidget(tile, 0, Qt::AlignHCenter);
    outer->addSpacing(20);
    auto* titleLabel = makeTextLabel(title, 15, 700, rgb(AppColors::navy));
    titleLabel->setObjectName(QStringLiteral("emptyStateTitleLabel"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    outer->addWidget(titleLabel);
    outer->addSpacing(6);
    auto* subtitleLabel = makeTextLabel(subtitle, 13, 400, rgb(AppColors::muted));
    subtitleLabel->setObjectName(QStringLiteral("emptyStateSubtitleLabel"));
    subtitleLabel->setAlignment(Qt::AlignCenter);
    subtitleLabel->setWordWrap(true);
    outer->addWidget(subtitleLabel);
    // The button needs both a label and a callback; with either missing, actionButton() returns
    // null.
    if (!actionLabel.isEmpty() && onAction) {
        outer->addSpacing(22);
        // QPushButton takes a single & as a shortcut mark, so "Stock & sales" must be passed as
        // "Stock && sales" to show the sign.
        button_ = new QPushButton(QString(actionLabel).replace(QLatin1Char('&'), QLatin1String("&&")));
        button_->setObjectName(QStringLiteral("emptyStateActionButton"));
        button_->setFixedSize(220, 44);
        button_->setStyleSheet(QStringLiteral(
            "QPushButton { min-height: 44px; border-radius: 11px; font-size: 14px; }"));
        connect(button_, &QPushButton::clicked, this, [onAction] { onAction(); });
        outer->addWidget(button_, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
}

// ---- PaymentStatusChip

PaymentStatusChip::Look PaymentStatusChip::lookFor(const QString& status)
{
    static const QList<Look> looks = {
        { "paid", "Paid", "Imelipwa", rgb(kPaidFill), rgb(AppColors::success), "check_circle" },
        { "partial", "Partial", "Sehemu", rgb(AppColors::primaryContainer), rgb(kPartialInk),
            "timelapse" },
        { "overdue", "Overdue", "Imechelewa", rgb(kOverdueFill), rgb(AppColors::error), "warning" },
        { "sent", "Sent", "Imetumwa", rgb(kSentFill), rgb(AppColors::tertiary), "send" },
        { "draft", "Draft", "Rasimu", rgb(AppColors::paleSurface), rgb(AppColors::muted), "edit" },
        { "cancelled", "Cancelled", "Imefutwa", rgb(AppColors::paleSurface), rgb(AppColors::faint),
            "cancel" },
        { "written_off", "Written Off", "Imeandikwa", rgb(AppColors::paleSurface),
            rgb(AppColors::faint), "remove_circle_outline" },
    };
    static const Look pending { {}, "Pending", "Inasubiri", rgb(AppColors::warningContainer),
        rgb(AppColors::warning), "hourglass_empty" };
    // Case and outer spaces do not matter, but inner ones do: " PAID " finds "paid", while
    // "written off" with a space misses "written_off" and comes out as pending.
    const QString key = status.toLower().trimmed();
    for (const Look& look : looks) {
        if (look.key == key)
            return look;
    }
    return pending;
}

PaymentStatusChip::PaymentStatusChip(const QString& status, QWidget* parent)
    : QWidget(parent)
    , look_(lookFor(status))
{
    setObjectName(QStringLiteral("paymentStatusChip"));
    setAccessibleName(label());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PaymentStatusChip::label() const
{
    // The look holds both languages, and the choice is made on each call, for measuring and
    // painting alike.
    return LocalizationService::tr(look_.english, look_.swahili);
}

static QFont chipFont()
{
    // Shared by sizeHint and paintEvent: if only one of them had the letter spacing, the measured
    // width would no longer fit the drawn text.
    QFont f = kitFont(10, 700);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

QSize PaymentStatusChip::sizeHint() const
{
    const QFontMetrics fm(chipFont());
    // Left to right: 8 of padding, the 11 icon, a 3 gap, the text and 8 of padding, so a text 40
    // wide makes a chip of 70. paintEvent repeats these offsets and starts the text at 22. The
    // height is at least 20.
    return { 8 + 11 + 3 + fm.horizontalAdvance(label()) + 8, 3 + std::max(14, fm.height()) + 3 };
}

void PaymentStatusChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look_.background);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
    MaterialIcons::paint(p, QRectF(8, 0, 11, height()), look_.icon, look_.foreground, 11);
    p.setFont(chipFont());
    p.setPen(look_.foreground);
    p.drawText(QRectF(8 + 11 + 3, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft,
        label());
}

// ---- SheetHandle

SheetHandle::SheetHandle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sheetHandle"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SheetHandle::sizeHint() const
{
    // In a sheet the 20 are 12 of space, the 4 high bar and 4 below it, matching the bar's place
    // in paintEvent.
    return { 40, AppSheetScope::isSidePanelOf(this) ? 12 : 12 + 4 + 4 };
}

bool SheetHandle::event(QEvent* event)
{
    // Whether the handle sits in a side panel depends on its ancestors, so its height is worked
    // out again once it gets a new parent.
    if (event->type() == QEvent::ParentChange) {
        updateGeometry();
        setFixedHeight(sizeHint().height());
    }
    return QWidget::event(event);
}

void SheetHandle::paintEvent(QPaintEvent*)
{
    if (AppSheetScope::isSidePanelOf(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(AppColors::outlineStrong));
    p.drawRoundedRect(QRectF((width() - 40) / 2.0, 12, 40, 4), 2, 2);
}

} // namespace kivora
