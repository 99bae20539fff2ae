/*
 * Arranges the sign-in page: a picture behind, and in front of it a white sheet that is a
 * draggable bottom sheet in a narrow window and a card at the right in a wide one. Each resize of
 * OnboardingPage runs relayout, which sizes the picture and the top bar and hands the page size to
 * OnboardingSheet::place. The sheet stores that size, so drags and wheel turns can change its
 * extent and place it again without the page. Top bar and overlay are raised after each layout to
 * stay in front.
 */
#include "shared/widgets/sign_in/onboarding_layout.h"

#include "core/utils/responsive.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/sign_in/onboarding_controls.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace kivora {

// Takes 42 % of the window within limits: 1000 gives 420, 800 would give 336 and is raised to 380,
// 1200 would give 504 and is held at 480.
double OnboardingLayout::wideCardWidth(QSizeF window)
{
    return std::clamp(window.width() * 0.42, 380.0, 480.0);
}

bool OnboardingLayout::isWide(QSizeF window)
{
    return Responsive::isWide(window);
}

// ---- OnboardingHero ----------------------------------------------------------------------

OnboardingHero::OnboardingHero(QImage picture, QWidget* parent)
    : QWidget(parent)
    , picture_(std::move(picture))
{
    setObjectName(QStringLiteral("onboardingHero"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnboardingHero::setPicture(QImage picture)
{
    picture_ = std::move(picture);
    update();
}

void OnboardingHero::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Also guards the divisions below, since a null image has width and height 0.
    if (picture_.isNull()) {
        p.fillRect(rect(), QColor(AppColors::primaryContainer));
        return;
    }
    // Cover: scale to fill, centre, crop.
    const double scale = std::max(width() / double(picture_.width()), height() / double(picture_.height()));
    // The larger ratio wins, so no gap is left. A 200 by 100 picture in a 400 by 300 widget has
    // ratios 2 and 3, is drawn at 600 by 300 and starts at x = -100, losing 100 on each side.
    const QSizeF drawn(picture_.width() * scale, picture_.height() * scale);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
        drawn.height());
    p.setClipRect(rect());
    p.drawImage(target, picture_);
}

// ---- OnboardingSheet ---------------------------------------------------------------------

OnboardingSheet::OnboardingSheet(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , content_(content)
{
    setObjectName(QStringLiteral("onboardingSheet"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("onboardingSheetScrollArea"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Viewport and content stay unfilled so that the rounded white panel from paintEvent shows
    // through; a filled viewport would paint its own square background over it.
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    // The scroll area takes ownership of the content here.
    scroll_->setWidget(content_);
    // Wheel events reach the viewport first, so the filter can turn them into a change of extent
    // before the content scrolls.
    scroll_->viewport()->installEventFilter(this);
    // The scroll bar floats over the content's right margin instead of taking its width, so
    // a banner that makes the content scroll does not move the centred rows sideways.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    overlayBar_ = new QScrollBar(Qt::Vertical, this);
    overlayBar_->setObjectName(QStringLiteral("onboardingSheetScrollBar"));
    overlayBar_->hide();
    QScrollBar* inner = scroll_->verticalScrollBar();
    // The inner bar is never shown but still holds the true range and position; the overlay bar
    // copies them and appears only when there is something to scroll.
    connect(inner, &QScrollBar::rangeChanged, overlayBar_, [this](int min, int max) {
        overlayBar_->setRange(min, max);
        overlayBar_->setPageStep(scroll_->verticalScrollBar()->pageStep());
        overlayBar_->setVisible(max > min);
        overlayBar_->raise();
    });
    // The two bars drive each other. This does not loop, because setValue emits valueChanged only
    // when the value really changes.
    connect(inner, &QScrollBar::valueChanged, overlayBar_, &QScrollBar::setValue);
    connect(overlayBar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
}

// Before the first place call there is no page size, so the extent is only stored. In the wide
// layout it is stored as well but has no effect until the window is narrow again.
void OnboardingSheet::setExtent(double extent)
{
    extent_ = std::clamp(extent, OnboardingLayout::sheetMinExtent, OnboardingLayout::sheetMaxExtent);
    if (!pageSize_.isEmpty())
        place(pageSize_, topInset_, bottomInset_);
}

// Undoes the enlargement that place adds around the panel for the shadow, so the margins in both
// must match. In the narrow layout only the top has one, since the other sides meet the window's
// edges.
QRect OnboardingSheet::panelRect() const
{
    const int m = shadowMargin();
    if (wide_)
        return rect().adjusted(m, m, -m, -m);
    return rect().adjusted(0, m, 0, 0);
}

void OnboardingSheet::place(QSize pageSize, int topInset, int bottomInset)
{
    pageSize_ = pageSize;
    topInset_ = topInset;
    bottomInset_ = bottomInset;
    // Must be set before setGeometry, because the resize event that follows reads wide_ through
    // panelRect.
    wide_ = OnboardingLayout::isWide(QSizeF(pageSize));
    const int m = shadowMargin();
    QRect panel;
    if (wide_) {
        const int cardWidth = qRound(OnboardingLayout::wideCardWidth(QSizeF(pageSize)));
        // The card keeps the room of its shadow inside the window, so neither is cut off.
        const int edge = OnboardingLayout::wideCardEdge;
        // The top bar is 64 high, so with no inset the card starts 8 below it.
        const int top = topInset + 72;
        const int bottom = bottomInset + edge;
        panel = QRect(pageSize.width() - edge - cardWidth, top, cardWidth,
            std::max(0, pageSize.height() - top - bottom));
        setGeometry(panel.adjusted(-m, -m, m, m));
    } else {
        // `extent_` is the share of the page's height that the sheet covers: on a page 800 high,
        // 0.6 puts the top at 320 and leaves a panel of 480.
        const int top = qRound(pageSize.height() * (1.0 - extent_));
        panel = QRect(0, top, pageSize.width(), pageSize.height() - top);
        setGeometry(panel.adjusted(0, -m, 0, 0));
    }
    update();
}

void OnboardingSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect panel = panelRect();
    // Room at the top for the rounded corners' curve; the content clips to the panel.
    const QRect scrollRect = panel.adjusted(0, wide_ ? 8 : 4, 0, wide_ ? -8 : 0);
    scroll_->setGeometry(scrollRect);
    // The bar is 8 wide and ends 2 pixels short of the panel's right edge, with 16 free above and
    // below to stay clear of the rounded corners. The height is held at 0 or more for very small
    // windows.
    overlayBar_->setGeometry(scrollRect.right() - 9, scrollRect.top() + 16, 8,
        std::max(0, scrollRect.height() - 32));
}

void OnboardingSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    QPainterPath path;
    if (wide_) {
        // The shadow is painted first, so that the white fill covers the part of it lying under
        // the panel.
        AppTheme::paintShadow(
            p, panel, 28, { { AppColors::withAlpha(AppColors::navy, 0x1F), QPointF(0, 10), 30 } });
        path.addRoundedRect(panel, 28, 28);
    } else {
        AppTheme::paintShadow(
            p, panel, 28, { { AppColors::withAlpha(AppColors::black, 31), QPointF(0, -5), 20 } });
        // Only the top corners are round.
        path.moveTo(panel.left(), panel.bottom() + 1);
        // Runs up the left side and clockwise round the corners. Each arc's box is 56, twice the
        // radius of 28, and the sweep of -90 is clockwise because Qt's angles grow
        // counterclockwise.
        path.lineTo(panel.left(), panel.top() + 28);
        path.arcTo(QRectF(panel.left(), panel.top(), 56, 56), 180, -90);
        path.lineTo(panel.right() - 28, panel.top());
        path.arcTo(QRectF(panel.right() - 56, panel.top(), 56, 56), 90, -90);
        path.lineTo(panel.right() + 1, panel.bottom() + 1);
        path.closeSubpath();
    }
    p.fillPath(path, Qt::white);
}

void OnboardingSheet::mousePressEvent(QMouseEvent* event)
{
    if (!wide_ && event->button() == Qt::LeftButton) {
        dragging_ = true;
        // Global coordinates are needed because the sheet itself moves during the drag; a position
        // relative to it would shift along with it.
        dragStartY_ = qRound(event->globalPosition().y());
        dragStartExtent_ = extent_;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OnboardingSheet::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && pageSize_.height() > 0) {
        // Measured from the start of the drag, not from the last move, so pulling past a limit and
        // back stays in step with the pointer. Upward movement is negative: 80 up on a page 800
        // high raises the extent by 0.1.
        const double dy = event->globalPosition().y() - dragStartY_;
        setExtent(dragStartExtent_ - dy / pageSize_.height());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void OnboardingSheet::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

// Applies to the narrow layout only; a wide card leaves the wheel to its content. Returning true
// consumes the event, so one wheel turn moves either the sheet or the content, not both.
bool OnboardingSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (!wide_ && watched == scroll_->viewport() && event->type() == QEvent::Wheel
        && pageSize_.height() > 0) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        // One wheel event moves the sheet's edge by 60 pixels whatever the page height; at 800
        // high that is 0.075 of the extent.
        const double step = 60.0 / pageSize_.height();
        // Scrolling down the content first grows the sheet; scrolling back up at the top of the
        // content shrinks it again.
        if (dy < 0 && extent_ < OnboardingLayout::sheetMaxExtent) {
            setExtent(extent_ + step);
            return true;
        }
        if (dy > 0 && scroll_->verticalScrollBar()->value() == 0
            && extent_ > OnboardingLayout::sheetMinExtent) {
            setExtent(extent_ - step);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- OnboardingPage ----------------------------------------------------------------------

QWidget* onboardingGrabBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setFixedSize(36, 4);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                           .arg(AppColors::css(AppColors::outline)));
    return bar;
}

OnboardingPage::OnboardingPage(QImage picture, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    hero_ = new OnboardingHero(std::move(picture), this);
    // Created without a parent; the sheet's scroll area adopts it below.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("onboardingContent"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(24, 12, 24, 40);
    column_->setSpacing(14);
    column_->addWidget(onboardingGrabBar(content_), 0, Qt::AlignHCenter);
    sheet_ = new OnboardingSheet(content_, this);
    topBar_ = new QWidget(this);
    topBar_->setObjectName(QStringLiteral("onboardingTopBar"));
    topRow_ = new QHBoxLayout(topBar_);
    topRow_->setContentsMargins(16, 12, 16, 0);
    // The slot holds 40 by 40 in the row whether or not a back button exists or is visible, so
    // hiding the button does not disturb the top bar.
    backSlot_ = new QWidget(topBar_);
    backSlot_->setFixedSize(40, 40);
    topRow_->addWidget(backSlot_);
    topRow_->addStretch(1);
    topBar_->raise();
}

// Call it once per page. The button is not in a layout, so if the page is already on screen it
// stays hidden until shown, for instance by setBackVisible.
OnboardingTopButton* OnboardingPage::setBackButton(std::function<void()> onBack)
{
    back_ = new OnboardingTopButton(QStringLiteral("arrow_back"), QString(), false, backSlot_);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->move(0, 0);
    connect(back_, &QPushButton::clicked, this, [onBack = std::move(onBack)] {
        // Calling an empty std::function throws, so a button without a handler simply does
        // nothing.
        if (onBack)
            onBack();
    });
    return back_;
}

void OnboardingPage::setBackVisible(bool visible)
{
    if (back_)
        back_->setVisible(visible);
}

// Adds the button after the stretch, which keeps it at the right end of the row. Until this is
// called, setHelpLabel has no effect.
OnboardingTopButton* OnboardingPage::setHelpButton(const QString& label, std::function<void()> onHelp)
{
    help_ = new OnboardingTopButton(QStringLiteral("headset_mic"), label, false, topBar_);
    help_->setObjectName(QStringLiteral("helpButton"));
    topRow_->addWidget(help_);
    connect(help_, &QPushButton::clicked, this, [onHelp = std::move(onHelp)] {
        if (onHelp)
            onHelp();
    });
    return help_;
}

void OnboardingPage::setHelpLabel(const QString& label)
{
    if (help_)
        help_->setLabel(label);
}

// The page takes ownership of the layer and disposes of the one before; null just removes it. The
// layer passed must not be the current one, as that has just been scheduled for deletion.
void OnboardingPage::setOverlayLayer(QWidget* layer)
{
    if (overlay_)
        overlay_->deleteLater();
    overlay_ = layer;
    if (layer) {
        layer->setParent(this);
        // The layer covers the whole page, so without this it would swallow the clicks meant for
        // the buttons and fields beneath.
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
        layer->setGeometry(rect());
        // setParent hides a widget, so the layer has to be shown again explicitly.
        layer->show();
        layer->raise();
    }
}

bool OnboardingPage::isWideLayout() const
{
    return OnboardingLayout::isWide(QSizeF(size()));
}

void OnboardingPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OnboardingPage::relayout()
{
    const QSize s = size();
    const bool wide = OnboardingLayout::isWide(QSizeF(s));
    if (wide) {
        const int card = qRound(OnboardingLayout::wideCardWidth(QSizeF(s)));
        // The picture ends 24 before the card's left edge. In a window 1200 wide the card takes
        // 480, leaving 696 less the card's edge distance; a window too small for both gives 0
        // instead of a negative width.
        hero_->setGeometry(0, 0, std::max(0, s.width() - (card + OnboardingLayout::wideCardEdge + 24)), s.height());
        topBar_->setGeometry(0, 0, s.width(), 64);
    } else {
        hero_->setGeometry(0, 0, s.width(), qRound(s.height() * OnboardingLayout::narrowHeroShare));
        topBar_->setGeometry(0, 0, s.width(), 64);
    }
    sheet_->place(s);
    // Restores the stacking order: the top bar goes above the sheet, which can reach under it when
    // pulled up, and the overlay above both.
    topBar_->raise();
    if (overlay_) {
        overlay_->setGeometry(rect());
        overlay_->raise();
    }
}

// The picture and the sheet need not cover the whole page, so the rest is given a white ground
// here.
void OnboardingPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

} // namespace kivora
