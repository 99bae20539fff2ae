/*
 * Draws and fills the cards at the top of the home page: the hero card, its loading placeholder, a
 * percentage badge, and the revenue and insights cards on a shared white frame. Data comes in
 * through setters. The hero card turns its values, the eye's state and the language into ready
 * texts in refresh(), and painting reads those texts without deciding again what may be seen. A
 * period chip only reports the tap; the revenue card changes its period when setValues() is
 * called.
 */
#include "features/dashboard/presentation/widgets/dashboard_cards.h"

#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "features/business/presentation/widgets/business_logo_view.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/remote_picture.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractButton>
#include <QPushButton>
#include <QRadialGradient>
#include <QToolButton>
#include <QTransform>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace kivora {

namespace {

// cardRect(), heightForWidth() and sizeHint() all use this gap, so the painted card and the room
// asked of the layout agree.
constexpr int sideMargin = 12;
const QColor lightRed(0xFC, 0xA5, 0xA5);
const QColor lightGreen(0x86, 0xEF, 0xAC);

// Replaces whatever alpha the colour carried; the new one runs from 0 to 1.
QColor withAlpha(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(alpha);
    return c;
}

QFont cardFont(double pixelSize, int weight, double spacing = 0)
{
    QFont f(AppTheme::fontFamily);
    // QFont takes whole pixels only, so a fractional size is rounded. Letter spacing is in pixels
    // too, not a percentage.
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setWeight(QFont::Weight(weight));
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

void paintTexture(QPainter& p, const QRectF& r)
{
    const double w = r.width(), h = r.height();
    // Both centres lie outside the card, one beyond the top right corner and one beyond the bottom
    // left, so only arcs cross it. The circles reach far past the edges and rely on the clip the
    // caller has set.
    const QPointF a(r.left() + 1.05 * w, r.top() - 0.25 * h);
    const QPointF b(r.left() - 0.1 * w, r.top() + 1.3 * h);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.035)), 0.7));
    // The step is fixed while the limits follow the width, so a wider card gets more rings: at 400
    // wide the radius runs from 120 up to 460 in steps of 16, which makes 22.
    for (double radius = 0.3 * w; radius <= 1.15 * w; radius += 16)
        p.drawEllipse(a, radius, radius);
    p.setPen(QPen(withAlpha(AppColors::tertiary, 0.07), 0.7));
    for (double radius = 0.22 * w; radius <= 0.85 * w; radius += 14)
        p.drawEllipse(b, radius, radius);
    p.setPen(QPen(withAlpha(AppColors::primary, 0.10), 1.1));
    p.drawEllipse(a, 0.72 * w, 0.72 * w);
}

void paintChip(QPainter& p, const QRectF& chip)
{
    QLinearGradient gold(chip.topLeft(), chip.bottomRight());
    gold.setColorAt(0, QColor(0xF6, 0xD3, 0x65));
    gold.setColorAt(0.5, QColor(0xE5, 0xAC, 0x00));
    gold.setColorAt(1, QColor(0xC9, 0x92, 0x1A));
    p.setPen(Qt::NoPen);
    // The shadow goes first, 1.5 lower, so the gold covers all but its lower edge. The pen and
    // brush are left changed, and callers set their own afterwards.
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRoundedRect(chip.translated(0, 1.5), 5, 5);
    p.setBrush(gold);
    p.drawRoundedRect(chip, 5, 5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x5C, 0x3A, 0x0A, 128), 0.8));
    const QRectF inner = chip.adjusted(4, 3, -4, -3);
    p.drawRoundedRect(inner, 3, 3);
    p.drawLine(QPointF(inner.center().x(), inner.top()), QPointF(inner.center().x(), inner.bottom()));
    p.drawLine(QPointF(inner.left(), inner.center().y()), QPointF(inner.right(), inner.center().y()));
}

// Label in tiny spaced capitals above the value.
void paintStat(QPainter& p, const QPointF& bottomLeft, const QString& label, const QString& value,
    const QColor& color, double* width)
{
    const QFont lf = cardFont(9, QFont::DemiBold, 1.1);
    const QFont vf = cardFont(13, QFont::Bold);
    // The metrics serve twice: they place both lines upwards from the bottom edge, and they give
    // the wider of the two widths, which the caller needs to place the next figure.
    const QFontMetricsF lm(lf), vm(vf);
    p.setFont(vf);
    p.setPen(color);
    // drawText() takes the baseline, so the descent is subtracted to rest the text's lower edge on
    // the given point.
    p.drawText(QPointF(bottomLeft.x(), bottomLeft.y() - vm.descent()), value);
    p.setFont(lf);
    p.setPen(QColor(255, 255, 255, int(255 * 0.42)));
    // The label stands one value height and a gap of 2 above the bottom edge, less its own
    // descent.
    p.drawText(QPointF(bottomLeft.x(), bottomLeft.y() - vm.height() - 2 - lm.descent()), label);
    *width = std::max(lm.horizontalAdvance(label), vm.horizontalAdvance(value));
}

} // namespace

DashboardHeroCard::DashboardHeroCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("heroCard"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the layout ask heightForWidth(), without which the card would not get the height its
    // fixed proportions need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    eye_ = new QToolButton(this);
    eye_->setObjectName(QStringLiteral("heroEyeButton"));
    eye_->setCursor(Qt::PointingHandCursor);
    eye_->setFixedSize(30, 30);
    eye_->setIconSize(QSize(18, 18));
    eye_->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,0.12); border: none; border-radius: 8px; }"
                                       "QToolButton:hover { background: rgba(255,255,255,0.2); }"));
    connect(eye_, &QToolButton::clicked, this, &DashboardHeroCard::toggle);
    crossFade_ = new QVariantAnimation(this);
    crossFade_->setDuration(260);
    crossFade_->setStartValue(0.0);
    crossFade_->setEndValue(1.0);
    // fade_ is the share of the new balance text: at 0 only the previous one is drawn, at 1 only
    // the present one. Each step of the 260 ms repaints the card.
    connect(crossFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fade_ = v.toDouble();
        update();
    });
    logo_ = new RemotePicture(this);
    logo_->setPolicy(BusinessLogoView::loadPolicy());
    // The picture may arrive after the first paint; this repaint then puts it in place of the
    // initial.
    connect(logo_, &RemotePicture::changed, this, qOverload<>(&QWidget::update));
    // Comes last because refresh() uses the eye button, and it gives the card its texts before any
    // values are set.
    refresh();
}

bool DashboardHeroCard::showsLogoPicture() const
{
    // Until both hold, the painter draws the business's initial in the circle.
    return logo_->state() == RemotePicture::State::loaded && !logo_->image().isNull();
}

void DashboardHeroCard::setValues(const Values& values)
{
    // Equal values stop here, so a page that renders again with the same figures neither sets the
    // logo address again nor repaints.
    if (values == values_)
        return;
    values_ = values;
    logo_->setUrl(values.logoUrl.value_or(QString()));
    // New figures replace the old ones without a cross-fade being started; that belongs to
    // toggle().
    refresh();
}

void DashboardHeroCard::toggle()
{
    visible_ = !visible_;
    // Must be kept before refresh(), which overwrites texts_; afterwards the fade would run from
    // the new text to itself.
    previousBalance_ = texts_.balance;
    refresh();
    // With reduced motion the new text stands at full strength at once, and the painter skips the
    // previous one.
    if (MotionService::reducedMotionEnabled()) {
        fade_ = 1;
    } else {
        // A second tap within the 260 ms starts the fade again from 0 instead of carrying on from
        // the middle.
        crossFade_->stop();
        fade_ = 0;
        crossFade_->start();
    }
    update();
}

// Rebuilds the cached texts and has to run after each change to the values, the eye's state or the
// language, because the painter does not compute them itself.
void DashboardHeroCard::refresh()
{
    texts_ = DashboardScreenLogic::heroTexts(values_.totalBalance, values_.totalExpenses, values_.netProfit,
        values_.clientCount, values_.businessName, visible_, values_.rights, LocalizationService::isSwahili());
    // A user without the right to financial reports gets no button, since there is nothing it
    // could reveal.
    eye_->setVisible(texts_.eyeButton);
    eye_->setIcon(MaterialIcons::icon(
        visible_ ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), 18, QColor(255, 255, 255, 235)));
    // The icon shows the present state, while the spoken name tells what a press will do: visible
    // amounts show the open eye and are announced as "Hide amounts".
    eye_->setAccessibleName(visible_ ? LocalizationService::tr(QStringLiteral("Hide amounts"), QStringLiteral("Ficha kiasi"))
                                     : LocalizationService::tr(QStringLiteral("Show amounts"), QStringLiteral("Onyesha kiasi")));
    update();
}

void DashboardHeroCard::changeEvent(QEvent* event)
{
    // The texts and the button's name are stored in one language and must be built again. The
    // labels chosen while painting follow through the repaint that refresh() asks for.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

QRect DashboardHeroCard::cardRect() const
{
    // A widget 400 wide gives a card of 376 by 237 starting at 12. At 600 the width stops at 440,
    // the height is 277 and the card is centred with 80 on either side.
    const int w = std::min(width() - 2 * sideMargin, DashboardScreenLogic::heroMaxWidth);
    const int h = int(std::lround(w / DashboardScreenLogic::heroRatio));
    return QRect((width() - w) / 2, 0, w, h);
}

int DashboardHeroCard::heightForWidth(int width) const
{
    // Has to match cardRect(), or the card would be cut off or leave a gap below. A width under 24
    // gives height 0 rather than a negative one.
    const int w = std::min(width - 2 * sideMargin, DashboardScreenLogic::heroMaxWidth);
    return int(std::lround(std::max(w, 0) / DashboardScreenLogic::heroRatio));
}

QSize DashboardHeroCard::sizeHint() const
{
    // Asks for 464 by 277, the smallest size at which the card reaches its full width of 440.
    return { DashboardScreenLogic::heroMaxWidth + 2 * sideMargin, heightForWidth(DashboardScreenLogic::heroMaxWidth + 2 * sideMargin) };
}

QSize DashboardHeroCard::minimumSizeHint() const
{
    // At 240 the card itself is 216 wide, which makes the height 136.
    return { 240, heightForWidth(240) };
}

void DashboardHeroCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void DashboardHeroCard::paintEvent(QPaintEvent*)
{
    const QRectF card = cardRect();
    // The card's face is the same from one figure to the next: drawn once per size.
    const qreal ratio = devicePixelRatioF();
    // The pixmap is kept in device pixels: a widget of 400 by 237 at ratio 2 needs 800 by 474. The
    // ratio is compared as well, so moving to a screen with another scale draws the face anew.
    if (face_.isNull() || face_.size() != size() * ratio || face_.devicePixelRatio() != ratio) {
        face_ = QPixmap(size() * ratio);
        face_.setDevicePixelRatio(ratio);
        // A new pixmap has undefined contents; clearing it lets the parent show through beside the
        // card and at its rounded corners.
        face_.fill(Qt::transparent);
        QPainter f(&face_);
        f.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(card, 20, 20);

        // A soft shadow under the card.
        f.setPen(Qt::NoPen);
        f.setBrush(QColor(13, 27, 62, 28));
        // Drawn before the clip is set, because it reaches 4 below the card and the clip would cut
        // that part away.
        f.drawRoundedRect(card.adjusted(2, 6, -2, 4), 20, 20);

        // Holds the rings, the glow and the highlight line inside the rounded corners;
        // paintTexture() in particular draws far outside the card.
        f.setClipPath(shape);
        QLinearGradient navy(card.topLeft(), card.bottomRight());
        navy.setColorAt(0, QColor(0x1C, 0x3A, 0x7A));
        navy.setColorAt(0.55, QColor(0x0D, 0x1B, 0x3E));
        navy.setColorAt(1, QColor(0x07, 0x10, 0x26));
        f.fillPath(shape, navy);
        paintTexture(f, card);
        // The light fades to nothing at 70 percent of the card's width from the top left corner.
        QRadialGradient glow(card.topLeft(), card.width() * 0.7);
        glow.setColorAt(0, QColor(255, 255, 255, 38));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        f.fillRect(card, glow);
        f.setPen(QPen(QColor(255, 255, 255, 60), 1));
        // Starts and ends 20 in, where the corners' curve of radius 20 meets the straight edge.
        f.drawLine(QPointF(card.left() + 20, card.top() + 0.5), QPointF(card.right() - 20, card.top() + 0.5));
    }
    QPainter p(this);
    p.drawPixmap(0, 0, face_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF content = card.adjusted(20, 16, -20, -14);
    const QColor amber = QColor::fromRgba(AppColors::primary);

    // Top row: name, contactless symbol, logo circle.
    const double logoD = 34;
    const QRectF logo(content.right() - logoD, content.top(), logoD, logoD);
    const QRectF contactless(logo.left() - 28, content.top() + 7, 20, 20);
    QFont nameFont = cardFont(11, QFont::Bold, 1.4);
    p.setFont(nameFont);
    p.setPen(amber);
    const QFontMetricsF nm(nameFont);
    // The name may run to 8 before the contactless symbol and is cut with an ellipsis beyond that.
    // On a card 376 wide, from 12 to 388, the text starts at 32 and the symbol at 306, which
    // leaves 266.
    const double nameWidth = contactless.left() - 8 - content.left();
    p.drawText(QPointF(content.left(), content.top() + logoD / 2 + nm.ascent() / 2 - 1),
        nm.elidedText(texts_.businessName, Qt::ElideRight, nameWidth));
    MaterialIcons::paint(p, contactless, QStringLiteral("contactless"), QColor(255, 255, 255, 170), 20);
    p.setPen(Qt::NoPen);
    p.setBrush(amber);
    p.drawEllipse(logo);
    if (showsLogoPicture()) {
        QPainterPath circle;
        circle.addEllipse(logo.adjusted(1, 1, -1, -1));
        // The round clip must be undone afterwards, or everything painted later would be confined
        // to the logo circle.
        p.save();
        p.setClipPath(circle);
        const QImage& img = logo_->image();
        // The picture is scaled to cover the circle, not to fit in it, and keeps its proportions:
        // 200 by 100 becomes 68 by 34, centred, with 17 cut off at each side.
        const QSizeF scaled = QSizeF(img.size()).scaled(logo.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(logo.center().x() - scaled.width() / 2, logo.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height()),
            img);
        p.restore();
    } else {
        p.setFont(cardFont(15, QFont::Black));
        p.setPen(QColor::fromRgba(AppColors::navy));
        p.drawText(logo, Qt::AlignCenter, texts_.initial);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    p.drawEllipse(logo.adjusted(0.5, 0.5, -0.5, -0.5));

    // Footer row: the three figures and the wordmark, on the bottom edge.
    const QColor valueColor(255, 255, 255, int(255 * 0.92));
    // Masked figures keep the neutral colour. profitNegative is set even while the amounts are
    // hidden, so a red or green mask would give away whether there is a loss.
    const QColor expenseColor = texts_.amountsShown ? lightRed : valueColor;
    const QColor profitColor = texts_.amountsShown ? (texts_.profitNegative ? lightRed : lightGreen) : valueColor;
    double x = content.left();
    double w = 0;
    const bool sw = LocalizationService::isSwahili();
    paintStat(p, QPointF(x, content.bottom()), sw ? QStringLiteral("WATEJA") : QStringLiteral("CLIENTS"),
        texts_.clients, valueColor, &w);
    // Each figure starts 18 after the wider of the previous label and value, so long amounts push
    // the following ones to the right.
    x += w + 18;
    paintStat(p, QPointF(x, content.bottom()), sw ? QStringLiteral("GHARAMA") : QStringLiteral("EXPENSES"),
        texts_.expenses, expenseColor, &w);
    x += w + 18;
    paintStat(p, QPointF(x, content.bottom()), sw ? QStringLiteral("FAIDA") : QStringLiteral("NET PROFIT"),
        texts_.netProfit, profitColor, &w);
    {
        const QFont mark = cardFont(13, QFont::Black, 0.5);
        const QFontMetricsF mm(mark);
        const QString kiv = QStringLiteral("KIV"), ora = QStringLiteral("ORA");
        const double markWidth = mm.horizontalAdvance(kiv + ora);
        // The wordmark is left out when it would come closer than 12 to the last figure; the
        // figures take precedence on a narrow card.
        if (x + w + 12 < content.right() - markWidth) {
            p.save();
            p.translate(content.right() - markWidth, content.bottom() - mm.descent());
            // Combined with the translation above, so the letters lean around their own baseline.
            // Without the save and restore the slant would also affect the middle row.
            p.setTransform(QTransform().shear(-0.18, 0), true);
            p.setFont(mark);
            p.setPen(Qt::white);
            p.drawText(QPointF(0, 0), kiv);
            p.setPen(amber);
            p.drawText(QPointF(mm.horizontalAdvance(kiv), 0), ora);
            p.restore();
        }
    }

    // Middle row: chip, label over the balance, eye button at the end.
    const double middleBottom = content.top() + (content.bottom() - content.top()) * 0.68;
    // On a card 237 high the content runs from 16 to 223, so 68 percent of it puts the row's
    // bottom at 156.76. The chip ends 4 above that and spans 124.76 to 152.76.
    const QRectF chip(content.left(), middleBottom - 28 - 4, 38, 28);
    paintChip(p, chip);
    const QFont balanceFont = cardFont(25, QFont::Bold);
    const QFontMetricsF bm(balanceFont);
    const double textX = chip.right() + 14;
    const double baseline = middleBottom - bm.descent();
    p.setFont(cardFont(9, QFont::DemiBold, 1.1));
    p.setPen(QColor(255, 255, 255, int(255 * 0.42)));
    p.drawText(QPointF(textX, baseline - bm.ascent() - 4), sw ? QStringLiteral("JUMLA YA FEDHA") : QStringLiteral("TOTAL BALANCE"));
    p.setFont(balanceFont);
    // The 40 kept free at the end hold the 30 wide eye button and a gap of 10, so a long balance
    // is shortened before it reaches the button.
    const double balanceWidth = content.right() - 40 - textX;
    const auto drawBalance = [&](const QString& text, double opacity) {
        if (opacity <= 0)
            return;
        // The dark copy, slightly offset and at 35 percent of the given strength, lies under the
        // white text and lifts it off the background. The opacity goes back to 1 at the end so
        // that later drawing is not faded.
        p.setOpacity(opacity * 0.35);
        p.setPen(Qt::black);
        p.drawText(QPointF(textX + 1, baseline + 1.5), bm.elidedText(text, Qt::ElideRight, balanceWidth));
        p.setOpacity(opacity);
        p.setPen(Qt::white);
        p.drawText(QPointF(textX, baseline), bm.elidedText(text, Qt::ElideRight, balanceWidth));
        p.setOpacity(1);
    };
    // Halfway through the fade both texts are drawn at half strength on the same spot. Once fade_
    // reaches 1 the previous balance is no longer painted.
    if (fade_ < 1)
        drawBalance(previousBalance_, 1 - fade_);
    drawBalance(texts_.balance, fade_);
    // The button is placed from the same row position as the balance, so it follows the card when
    // its size changes. Moving it to where it already stands has no effect, so repeated paints
    // leave it in place.
    eye_->move(int(content.right() - eye_->width()), int(middleBottom - eye_->height()));
}

DashboardHeroSkeleton::DashboardHeroSkeleton(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("heroSkeleton"));
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the border and fill would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(160);
    // The selector names this object, so the border and fill do not spread to the placeholder bars
    // inside it.
    setStyleSheet(QStringLiteral("#heroSkeleton { background: #F8FAFC; border: 1px solid %1; border-radius: 20px; }")
                      .arg(AppColors::css(AppColors::outline)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(0);
    col->addWidget(SkeletonBox(100, 12, 6, this));
    col->addSpacing(12);
    col->addWidget(SkeletonBox(180, 28, 8, this));
    col->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    row->addWidget(SkeletonBox(80, 10, 5, this));
    row->addWidget(SkeletonBox(80, 10, 5, this));
    row->addStretch(1);
    col->addLayout(row);
    // Takes up the spare height, so the bars stay together at the top of the fixed 160.
    col->addStretch(1);
}

ChangeBadge::ChangeBadge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("weekChangeBadge"));
    // Gives the badge a text, and so a usable size hint, before the first real change is set.
    setChange(0);
}

void ChangeBadge::setChange(double percent)
{
    // Zero counts as a rise. The text carries no sign, so -3.2 becomes "3.2%" and only the arrow
    // and colour show the direction.
    positive_ = percent >= 0;
    text_ = DashboardScreenLogic::badgeText(percent);
    setAccessibleName(text_);
    // The width depends on the text, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QSize ChangeBadge::sizeHint() const
{
    const QFontMetrics m(cardFont(12, QFont::Bold));
    // The painter starts the text at 24, after the arrow, and leaves 6 at the end. A text 40 wide
    // asks for 76 and gets 46 to stand in, enough for small differences in measuring.
    return { m.horizontalAdvance(text_) + 36, 26 };
}

void ChangeBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgba(positive_ ? AppColors::success : AppColors::error);
    QColor fill = c, border = c;
    fill.setAlphaF(0.10);
    border.setAlphaF(0.20);
    // Half a pixel inwards keeps the one-pixel border wholly inside the widget, where the edge
    // would otherwise cut off half of it.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    MaterialIcons::paint(p, QRectF(8, (height() - 14) / 2.0, 14, 14),
        positive_ ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), c, 14);
    p.setFont(cardFont(12, QFont::Bold));
    p.setPen(c);
    p.drawText(QRectF(24, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

// Only paints the white rounded ground; the cards that use it put their layout on it and keep
// their contents clear of the border with their own margins.
DashboardCardFrame::DashboardCardFrame(QWidget* parent)
    : QWidget(parent)
{
}

void DashboardCardFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

namespace {

// A rounded chip: navy with white bold text when chosen, light with grey text otherwise.
class PeriodChip : public QAbstractButton {
public:
    explicit PeriodChip(QWidget* parent)
        : QAbstractButton(parent)
    {
        // A checkable button flips its own state on a click, before clicked() is sent. The card
        // that owns the chips corrects this in its handler.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(32);
    }
    QSize sizeHint() const override
    {
        // Measured in bold even when the chip is painted in medium, so choosing a period does not
        // change widths and shift the neighbouring chips.
        QFont f = cardFont(13, QFont::Bold);
        return { QFontMetrics(f).horizontalAdvance(text()) + 30, 32 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = isChecked();
        p.setPen(QPen(on ? QColor::fromRgba(AppColors::navy) : QColor::fromRgba(AppColors::outline), 1));
        p.setBrush(on ? QColor::fromRgba(AppColors::navy) : QColor::fromRgba(AppColors::surface));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(cardFont(13, on ? QFont::Bold : QFont::Medium));
        p.setPen(on ? Qt::white : QColor::fromRgba(AppColors::muted));
        p.drawText(rect(), Qt::AlignCenter, text());
        // Marks the chip that the keyboard would act on. The ring lies 1 further in with a radius
        // smaller by 1, so it runs parallel to the outer border.
        if (hasFocus()) {
            p.setPen(QPen(QColor::fromRgba(AppColors::primary), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
        }
    }
};

// The order matters twice: each entry pairs with the object name at the same place below, and
// periodButton() uses the enum's number as the index of the button built from it.
const DashPeriod periods[4] = { DashPeriod::today, DashPeriod::week, DashPeriod::month, DashPeriod::year };
const char* periodNames[4] = { "todayPeriodButton", "weekPeriodButton", "monthPeriodButton", "yearPeriodButton" };
} // namespace

RevenueSnapshotCard::RevenueSnapshotCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("revenueSnapshotCard"));
    auto* frame = new DashboardCardFrame(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(12);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (int i = 0; i < 4; ++i) {
        auto* b = new PeriodChip(frame);
        b->setObjectName(QString::fromLatin1(periodNames[i]));
        // Copied for each turn of the loop, so every chip's handler keeps its own period.
        const DashPeriod period = periods[i];
        // A tap on the chosen chip is told as well; the page decides what changes.
        connect(b, &QAbstractButton::clicked, this, [this, b, period] {
            // Undoes the flip the click has just made. The chips keep showing the period in force
            // until setValues() brings another, so a tap that the receiver ignores leaves them
            // unchanged.
            b->setChecked(period_ == period);
            emit periodChosen(period);
        });
        buttons_[i] = b;
        chips->addWidget(b);
    }
    chips->addStretch(1);
    col->addLayout(chips);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    caption_ = makeTextLabel(QString(), 12, QFont::Medium, QColor::fromRgba(AppColors::muted), frame);
    amount_ = makeTextLabel(QString(), 24, QFont::ExtraBold, QColor::fromRgba(AppColors::navy), frame);
    amount_->setObjectName(QStringLiteral("periodRevenueLabel"));
    left->addWidget(caption_);
    left->addWidget(amount_);
    row->addLayout(left, 1);
    // Holds the arrow, the percentage and the comparison together, so that setValues() can hide
    // all three at once.
    changeBox_ = new QWidget(frame);
    auto* right = new QVBoxLayout(changeBox_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    auto* changeRow = new QHBoxLayout;
    changeRow->setSpacing(4);
    trendIcon_ = new QLabel(changeBox_);
    change_ = makeTextLabel(QString(), 14, QFont::Bold, QColor::fromRgba(AppColors::success), changeBox_);
    change_->setObjectName(QStringLiteral("periodChangeLabel"));
    changeRow->addStretch(1);
    changeRow->addWidget(trendIcon_);
    changeRow->addWidget(change_);
    right->addLayout(changeRow);
    comparison_ = makeTextLabel(QString(), 11, QFont::Normal, QColor::fromRgba(AppColors::muted), changeBox_);
    comparison_->setAlignment(Qt::AlignRight);
    right->addWidget(comparison_);
    row->addWidget(changeBox_, 0, Qt::AlignBottom);
    col->addLayout(row);
    // Needs every chip and label to exist, so it ends the constructor. It fills in the texts and
    // marks the week until real figures arrive.
    setValues(DashPeriod::week, 0, 0);
}

QAbstractButton* RevenueSnapshotCard::periodButton(DashPeriod period) const
{
    return buttons_[int(period)];
}

QString RevenueSnapshotCard::amountText() const
{
    return amount_->text();
}

QString RevenueSnapshotCard::changeText() const
{
    return change_->text();
}

bool RevenueSnapshotCard::showsChange() const
{
    // Asks whether the box was hidden on purpose. isVisible() would also be false while the card's
    // window is not yet shown.
    return !changeBox_->isHidden();
}

void RevenueSnapshotCard::setValues(DashPeriod period, double revenue, double changePercent, bool hasBase)
{
    period_ = period;
    const bool sw = LocalizationService::isSwahili();
    for (int i = 0; i < 4; ++i) {
        buttons_[i]->setText(DashboardScreenLogic::periodLabel(periods[i], sw));
        // The chip's width follows its text, which differs between the languages.
        buttons_[i]->updateGeometry();
        // Checks exactly the chip that matches the period, whatever state earlier clicks left
        // behind.
        buttons_[i]->setChecked(periods[i] == period);
    }
    caption_->setText(LocalizationService::tr(QStringLiteral("Revenue"), QStringLiteral("Mapato")));
    amount_->setText(DashboardScreenLogic::amountText(revenue));
    // Empty for the year, so the change box is then hidden even when there is a base to compare
    // with.
    const QString comparison = DashboardScreenLogic::comparisonLabel(period, sw);
    // A change from nothing says nothing: no "+100.0 %" against a day without revenue.
    changeBox_->setHidden(comparison.isEmpty() || !hasBase);
    // No change counts as up: 0 is shown in the success colour with the rising arrow and as
    // "+0.0%".
    const bool up = changePercent >= 0;
    const QColor c = QColor::fromRgba(up ? AppColors::success : AppColors::error);
    trendIcon_->setPixmap(MaterialIcons::pixmap(up ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), 18, c));
    change_->setText(DashboardScreenLogic::changeText(changePercent));
    change_->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
    comparison_->setText(comparison);
}

BusinessInsightsCard::BusinessInsightsCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("insightsCard"));
    auto* frame = new DashboardCardFrame(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new QLabel(frame);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("lightbulb"), 18, QColor::fromRgba(AppColors::primary)));
    head->addWidget(icon);
    head->addWidget(makeTextLabel(LocalizationService::tr(QStringLiteral("Business Insights"), QStringLiteral("Mwanga wa Biashara")),
        15, QFont::Bold, QColor::fromRgba(AppColors::navy), frame));
    head->addStretch(1);
    col->addLayout(head);
    // The rows have a layout of their own, so setInsights() can empty it while the heading above
    // stays.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    col->addLayout(rows_);
}

void BusinessInsightsCard::setInsights(const QStringList& insights)
{
    // An unchanged list keeps its labels, which saves building them again and laying out the card
    // anew.
    if (insights == insights_)
        return;
    insights_ = insights;
    // takeAt() hands over ownership, and deleting a layout item does not delete its widget. So
    // each row's labels go first, then their items, then the row; otherwise the old labels would
    // stay on the card.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        // For a row this is null, since the item is a layout, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    QWidget* frame = parentWidget() ? findChild<DashboardCardFrame*>() : nullptr;
    for (const QString& text : insights) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* bullet = new QLabel(frame);
        // A square of 8 with corners of radius 4 comes out as a round dot.
        bullet->setFixedSize(8, 8);
        bullet->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(AppColors::css(AppColors::tertiary)));
        row->addWidget(bullet, 0, Qt::AlignTop);
        QLabel* label = makeTextLabel(text, 13, QFont::Normal, QColor::fromRgba(AppColors::body), frame);
        // A long insight wraps, so the card's height depends on its width and on the texts, not
        // only on the number of rows.
        label->setWordWrap(true);
        row->addWidget(label, 1);
        // The row now belongs to rows_, from which the loop above takes it at the next change.
        rows_->addLayout(row);
    }
}

} // namespace kivora
