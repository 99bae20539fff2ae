/*
 * Draws a card with a picture above a few lines of text and arranges widgets such as these in a
 * scrolling grid. The painting functions get everything as arguments; the tile widget adds what
 * changes over time, the hover strength and the press scale, which animations move and paintEvent
 * passes on. Mouse events become taps on release, delayed when a double tap is also possible. The
 * height of the text is computed first and the picture takes the rest, so measuring and drawing
 * must use the same fonts and gaps. The grid derives its columns from the viewport's width and
 * places its items again on each resize.
 */
#include "shared/widgets/kit/pos_tile.h"

#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kivora {

namespace {

constexpr double kRadius = 16;
// 16.25 for each name line, used both to measure the text block and to draw it.
constexpr double kNameLineHeight = 13 * 1.25;

// Pixel sizes are whole numbers in QFont, so the 12.5 of the plain amount becomes 13.
QFont tileFont(double pixelSize, int weight, bool mono = false)
{
    QFont f(mono ? AppTheme::monoFontFamily : AppTheme::fontFamily);
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QFont nameFont() { return tileFont(13, 700); }
QFont subtitleFont() { return tileFont(11, 400); }
QFont amountFont(bool mono) { return mono ? tileFont(13, 800, true) : tileFont(12.5, 700); }
QFont footerFont() { return tileFont(11, 600); }

// The name broken into at most `maxLines` lines of `width`, the last one cut with an ellipsis
// when the name goes on.
QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can, and inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    // The width must be set before the line's start and length are read. createLine() returns an
    // invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (int i = 0; i < spans.size() && i < maxLines; ++i) {
        // True only when lines are left over. The last line then gets all the remaining text, so
        // that elidedText can fill the width before the ellipsis; a name that ends on the last
        // allowed line stays whole.
        const bool last = i == maxLines - 1 && spans.size() > maxLines;
        const QString piece = last ? text.mid(spans[i].first) : text.mid(spans[i].first, spans[i].second);
        lines << (last ? metrics.elidedText(piece.simplified(), Qt::ElideRight, width) : piece.trimmed());
    }
    return lines;
}

// The text block's height for a name broken into `lines` lines.
double textBlockHeightFor(const PosTile::Spec& spec, int lines)
{
    // Counts the same gaps as paintTile: 8 above, 2 before the subtitle and the footer, 4 before
    // the amount, 10 below. An empty name still takes one line. A two-line name alone gives 8 +
    // 32.5 + 10 = 50.5.
    double h = 8 + std::max(1, lines) * kNameLineHeight;
    if (spec.subtitle && !spec.subtitle->isEmpty())
        h += 2 + QFontMetricsF(subtitleFont()).height();
    if (!spec.amount.isEmpty())
        h += 4 + QFontMetricsF(amountFont(spec.monoAmount)).height();
    if (!spec.footer.isEmpty())
        h += 2 + QFontMetricsF(footerFont()).height();
    return h + 10;
}

} // namespace

// ---- PosTileImage

PosTileImage::PosTileImage(const QString& name, const QString& imageUrl, double initialsSize, QWidget* parent)
    : QWidget(parent)
    , name_(name)
    , initialsSize_(initialsSize)
    , picture_(new RemotePicture(this))
{
    connect(picture_, &RemotePicture::changed, this, qOverload<>(&QWidget::update));
    picture_->setUrl(imageUrl);
}

void PosTileImage::setLoadPolicy(RemoteImagePolicy policy)
{
    picture_->setPolicy(std::move(policy));
}

void PosTileImage::setImageUrl(const QString& imageUrl)
{
    picture_->setUrl(imageUrl);
}

QColor PosTileImage::backgroundFor(const QString& name)
{
    // Tile tints of their own, picked by the name's first letter.
    static constexpr QRgb pastels[] = { 0xFFE0F2FE, 0xFFFEF3C7, 0xFFDCFCE7, 0xFFFCE7F3, 0xFFEDE9FE,
        0xFFFFEDD5 };
    // The same name gets the same tint on every run: "A" is 65, and 65 % 6 = 5 picks the last one.
    // An empty name takes the first.
    return QColor::fromRgba(pastels[name.isEmpty() ? 0 : name.at(0).unicode() % 6]);
}

void PosTileImage::paint(QPainter& p, const QRectF& area, const QString& name, const QImage& picture,
    double initialsSize)
{
    if (!picture.isNull()) {
        // Fills the area without distortion and cuts what sticks out. A 200 by 100 picture in an
        // area of 100 by 80 becomes 160 by 80 and loses 30 on each side.
        const QSizeF cover = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(area.center().x() - cover.width() / 2, area.center().y() - cover.height() / 2,
            cover.width(), cover.height());
        p.save();
        // Intersecting, not replacing, keeps the rounded corners that paintTile has already
        // clipped to.
        p.setClipRect(area, Qt::IntersectClip);
        p.drawImage(target, picture);
        p.restore();
        return;
    }
    p.fillRect(area, backgroundFor(name));
    QColor ink = QColor::fromRgba(AppColors::navy);
    ink.setAlphaF(0.75);
    p.setPen(ink);
    p.setFont(tileFont(initialsSize, 800));
    p.drawText(area, Qt::AlignCenter, posInitials(name));
}

void PosTileImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paint(p, rect(), name_, picture_->image(), initialsSize_);
}

// ---- PosTile

PosTile::PosTile(Spec spec, QWidget* parent, RemoteImagePolicy imagePolicy)
    : QWidget(parent)
    , spec_(std::move(spec))
    , picture_(new RemotePicture(this))
{
    setAccessibleName(spec_.name);
    setAccessibleDescription(spec_.footer);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The policy and the connection are in place before the address is given, so whatever setUrl
    // starts finds both.
    picture_->setPolicy(std::move(imagePolicy));
    connect(picture_, &RemotePicture::changed, this, qOverload<>(&QWidget::update));
    picture_->setUrl(spec_.imageUrl);
    tapTimer_.setSingleShot(true);
    // Runs a tap held back by tap(). The tile may have changed during the wait, so the callback
    // and the disabled state are looked at again.
    connect(&tapTimer_, &QTimer::timeout, this, [this] {
        if (onTap && !spec_.disabled)
            onTap();
    });
    // The callbacks are set after construction: the cursor and focus follow on first show.
    QTimer::singleShot(0, this, [this] { updateCursor(); });
    updateCursor();
}

void PosTile::updateCursor()
{
    if (spec_.disabled)
        setCursor(Qt::ForbiddenCursor);
    else if (onTap || onDoubleTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    setFocusPolicy(isTappable() ? Qt::StrongFocus : Qt::NoFocus);
}

QStringList PosTile::nameLines() const
{
    return nameLinesFor(spec_, width());
}


void PosTile::setHovered(bool hovered)
{
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    // A disabled tile keeps its resting look.
    const double target = hovered_ && !spec_.disabled ? 1.0 : 0.0;
    // Stopping also disposes of the old animation, which was started with DeleteWhenStopped. The
    // new one begins at the current hover_, so a pointer that leaves halfway fades back from there
    // without a jump.
    if (hoverAnimation_)
        hoverAnimation_->stop();
    // With reduced motion the end state is applied at once.
    if (AppMotion::reduceMotion(this)) {
        applyHover(target);
        return;
    }
    hoverAnimation_ = new QVariantAnimation(this);
    hoverAnimation_->setDuration(160);
    hoverAnimation_->setStartValue(hover_);
    hoverAnimation_->setEndValue(target);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { applyHover(v.toDouble()); });
    hoverAnimation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void PosTile::applyHover(double hover)
{
    hover_ = hover;
    if (hover_ <= 0) {
        // Removing the effect deletes it, so a resting tile is painted without the detour through
        // a shadow.
        setGraphicsEffect(nullptr);
    } else {
        // The shadow is made once for a hover and afterwards only recoloured, from clear to a
        // tenth of full strength.
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
        if (!shadow) {
            shadow = new QGraphicsDropShadowEffect(this);
            shadow->setOffset(0, 6);
            shadow->setBlurRadius(14);
            setGraphicsEffect(shadow);
        }
        QColor c = QColor::fromRgba(AppColors::navy);
        c.setAlphaF(0.10 * hover_);
        shadow->setColor(c);
    }
    update();
}

void PosTile::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void PosTile::leaveEvent(QEvent*)
{
    setHovered(false);
}

// Shrinks to 0.96 while held. As with hover, the animation starts at the current scale, so a quick
// release turns it round smoothly.
void PosTile::setPressed(bool pressed)
{
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    const double target = pressed ? 0.96 : 1.0;
    if (press_)
        press_->stop();
    if (AppMotion::reduceMotion(this)) {
        scale_ = target;
        update();
        return;
    }
    press_ = new QVariantAnimation(this);
    press_->setDuration(110);
    press_->setStartValue(scale_);
    press_->setEndValue(target);
    connect(press_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        update();
    });
    press_->start(QAbstractAnimation::DeleteWhenStopped);
}

void PosTile::tap()
{
    // Without a double tap handler there is nothing to wait for. With one, the tap is held for the
    // system's double click interval, and mouseDoubleClickEvent cancels it if a second click
    // comes.
    if (!onDoubleTap) {
        if (onTap)
            onTap();
        return;
    }
    tapTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void PosTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isTappable()) {
        setPressed(true);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PosTile::mouseReleaseEvent(QMouseEvent* event)
{
    // pressed_ is also false when event() has ended the press early; such a release must not tap.
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setPressed(false);
    // The release that ends a double click taps nothing more.
    const bool ofDoubleClick = doubleClicked_;
    doubleClicked_ = false;
    // Letting go outside the tile cancels the tap.
    if (!ofDoubleClick && rect().contains(event->position().toPoint()))
        tap();
    event->accept();
}

// Qt sends press, release, double click, release. The first release may have started the timer, so
// it is stopped here. Without a double tap handler the second click counts as another tap, and two
// quick clicks call onTap twice.
void PosTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isTappable()) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    tapTimer_.stop();
    setPressed(true);
    // Set before the callbacks, so the release that follows is recognised as part of this double
    // click.
    doubleClicked_ = true;
    event->accept();
    if (onDoubleTap)
        onDoubleTap();
    else if (onTap)
        onTap();
}

void PosTile::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Keys tap at once, without the wait for a double click.
    if (isTappable() && onTap && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PosTile::event(QEvent* event)
{
    // Only adds to the handling: the event still goes on to QWidget::event, which calls the
    // specific handlers. Show is the moment when callbacks set after construction take effect on
    // cursor and focus.
    switch (event->type()) {
    case QEvent::Show:
        updateCursor();
        break;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
        // A press that never sees its release ends here.
        setPressed(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PosTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintTile(p, QRectF(rect()), spec_, picture_->image(), hover_, scale_, hasFocus());
}

QStringList PosTile::nameLinesFor(const Spec& spec, double tileWidth)
{
    // The 20 is the margin of 10 on both sides that paintTile draws with. A subtitle leaves two
    // lines for the name, otherwise there are four; it counts as present even when its text is
    // empty.
    return wrapped(spec.name, nameFont(), tileWidth - 20, spec.subtitle ? 2 : 4);
}

void PosTile::paintTile(QPainter& p, const QRectF& box, const Spec& spec, const QImage& picture,
    double hover, double scale, bool focused)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(box.topLeft());
    const QRectF local(QPointF(0, 0), box.size());
    if (scale != 1.0) {
        // Moves the centre to the origin and back, so the card shrinks toward its middle. At 0.96
        // a tile 100 wide draws in by 2 on each side.
        p.translate(local.center());
        p.scale(scale, scale);
        p.translate(-local.center());
    }
    // The inset of 0.8 is half of the widest outline, 1.6, which therefore stays inside the tile.
    const QRectF card = local.adjusted(0.8, 0.8, -0.8, -0.8);
    QPainterPath outline;
    outline.addRoundedRect(card, kRadius, kRadius);
    if (spec.disabled)
        p.setOpacity(0.5);
    p.fillPath(outline, Qt::white);

    // The name is broken once: its lines set the picture's height and are drawn below it.
    const QStringList nameLines = nameLinesFor(spec, local.width());
    const double textH = textBlockHeightFor(spec, static_cast<int>(nameLines.size()));
    p.save();
    p.setClipPath(outline);
    // The picture gets what the text leaves over, never less than nothing on a very low tile.
    const QRectF pictureArea(card.left(), card.top(), card.width(), std::max(0.0, card.height() - textH));
    PosTileImage::paint(p, pictureArea, spec.name, picture, 26);
    // The badge draws with its origin 8 in from the picture's corner. save and restore keep its
    // painter changes away from the text.
    if (spec.badge) {
        p.save();
        p.translate(pictureArea.topLeft() + QPointF(8, 8));
        spec.badge(p);
        p.restore();
    }
    p.restore();

    const double left = 10;
    const double w = local.width() - 20;
    // From here y runs down through the text, and the steps must match textBlockHeightFor or the
    // last line would leave the card.
    double y = pictureArea.bottom() + 8;
    p.setFont(nameFont());
    p.setPen(QColor::fromRgba(AppColors::navy));
    for (const QString& line : nameLines) {
        p.drawText(QRectF(left, y, w, kNameLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += kNameLineHeight;
    }
    if (spec.name.isEmpty())
        y += kNameLineHeight;
    // Draws one elided line and moves y on by the gap and the line's height; lines without text
    // are skipped by the callers and take no space.
    const auto oneLine = [&](const QString& text, const QFont& font, const QColor& color, double gap) {
        const QFontMetricsF metrics(font);
        y += gap;
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(left, y, w, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(text, Qt::ElideRight, w));
        y += metrics.height();
    };
    if (spec.subtitle && !spec.subtitle->isEmpty())
        oneLine(*spec.subtitle, subtitleFont(), QColor::fromRgba(AppColors::muted), 2);
    if (!spec.amount.isEmpty())
        oneLine(spec.amount, amountFont(spec.monoAmount), spec.amountColor, 4);
    if (!spec.footer.isEmpty())
        oneLine(spec.footer, footerFont(), spec.footerColor.value_or(QColor::fromRgba(AppColors::muted)), 2);

    QColor border = QColor::fromRgba(AppColors::outline);
    double borderWidth = 1;
    // Selection wins over hover, so a selected tile keeps its border under the pointer.
    if (spec.selected) {
        border = QColor::fromRgba(AppColors::tertiary);
        borderWidth = 1.6;
    } else if (hover > 0 && !spec.disabled) {
        // From border grey toward teal at half strength as the pointer comes in.
        const QColor from = QColor::fromRgba(AppColors::outline);
        QColor to = QColor::fromRgba(AppColors::tertiary);
        to.setAlphaF(0.5);
        const auto mix = [hover](double a, double b) { return a + (b - a) * hover; };
        border = QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
    }
    // Ends the half opacity of a disabled tile, whose border is drawn at full strength.
    p.setOpacity(1);
    p.setPen(QPen(border, borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    if (focused) {
        p.setPen(QPen(QColor::fromRgba(AppColors::primary), 2));
        p.drawRoundedRect(card.adjusted(2, 2, -2, -2), kRadius - 2, kRadius - 2);
    }
    p.restore();
}

// ---- PosTileGrid

PosTileGrid::PosTileGrid(int itemCount, const std::function<QWidget*(int index)>& itemBuilder,
    QMargins margin, QWidget* parent)
    : QScrollArea(parent)
    , canvas_(new QWidget)
    , margin_(margin)
{
    setObjectName(QStringLiteral("posTileGrid"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setObjectName(QStringLiteral("posTileGridCanvas"));
    canvas_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The canvas takes over the widgets the builder returns, so the builder must give a real
    // widget for every index. They are added before the canvas is shown and appear together with
    // it.
    for (int i = 0; i < itemCount; ++i) {
        QWidget* item = itemBuilder(i);
        item->setParent(canvas_);
        items_.push_back(item);
    }
    setWidget(canvas_);
}

int PosTileGrid::columnsFor(double width)
{
    // At least one column, even for a width of zero, because tileSizeFor and relayout divide by
    // the result.
    return std::max(1, static_cast<int>(std::ceil(width / (maxTileWidth + spacing))));
}

QSizeF PosTileGrid::tileSizeFor(double width)
{
    const int columns = columnsFor(width);
    // n columns have n - 1 gaps between them; what remains is shared evenly, so a row fills the
    // width exactly.
    const double tileWidth = (width - spacing * (columns - 1)) / columns;
    return { tileWidth, tileWidth / aspectRatio };
}

void PosTileGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Also reached when the vertical scroll bar appears or goes, since that changes the viewport's
    // width.
    relayout();
}

void PosTileGrid::relayout()
{
    const int outer = viewport()->width();
    const double inner = std::max(1, outer - margin_.left() - margin_.right());
    columns_ = columnsFor(inner);
    const QSizeF tile = tileSizeFor(inner);
    const int count = itemCount();
    // Rounds up: 7 items in 3 columns give 9 / 3 = 3 rows. No items give 0 rows, and the canvas is
    // then as high as its margins.
    const int rows = (count + columns_ - 1) / columns_;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns_;
        const int column = i % columns_;
        const double x = margin_.left() + column * (tile.width() + spacing);
        const double y = margin_.top() + row * (tile.height() + spacing);
        items_[static_cast<size_t>(i)]->setGeometry(QRectF(x, y, tile.width(), tile.height()).toRect());
    }
    const double height = margin_.top() + rows * tile.height() + std::max(0, rows - 1) * spacing + margin_.bottom();
    // The scroll area does not resize the canvas itself, so its size is set here; rounding up
    // keeps the last row from being cut.
    canvas_->resize(outer, static_cast<int>(std::ceil(height)));
}

} // namespace kivora
