/*
 * Shows a card that asks for a star rating and, depending on the answer, thanks the user or asks
 * for the store review. The stars only report hover, leave and choice; the dialog passes these to
 * logic_ and refresh() redraws badge, stars, mood text and main button from it, so logic_ is the
 * one place the rating state lives. Submitting either swaps the rating view for the thank-you view
 * in the same card or closes the overlay with reviewResult. show() opens the dialog, awaits that
 * result and starts the native review request only when it matches.
 */
#include "shared/widgets/rate_app_dialog.h"

#include "core/services/app_rating_service.h"
#include "core/services/localization_service.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivora {

namespace {

constexpr QRgb kEmptyStar = 0xFF9CA3AF; // grey outline of a star not chosen

constexpr int cardWidth = 340;
constexpr int cardRadius = 24;
constexpr int cardPadding = 24;

// The rating bookkeeping runs beside the dialog; a failure of it must not reach the screen.
void runLogged(QCoro::Task<> task, const char* what)
{
    // The lambda captures nothing and takes the task as a parameter, so the coroutine frame owns
    // it after runLogged returns. Only the pointer of `name` is copied, so callers must pass text
    // that outlives the task, such as a literal.
    [](QCoro::Task<> t, const char* name) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[RateAppDialog]" << name << "failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << "[RateAppDialog]" << name << "failed";
        }
    }(std::move(task), what);
}

QColor tinted(quint32 argb, double opacity)
{
    QColor c = QColor::fromRgba(argb);
    // Replaces the alpha of the given colour instead of multiplying it: 0.14 gives about 36 of 255
    // whatever `argb` carried.
    c.setAlphaF(float(opacity));
    return c;
}

QFont emojiFont(int pixelSize)
{
    QFont f(AppTheme::fontFamily);
    // Qt takes a glyph from the first family that has it, so letters keep the app font and emoji
    // fall through to the second.
    f.setFamilies({ AppTheme::fontFamily, QStringLiteral("Noto Color Emoji") });
    f.setPixelSize(pixelSize);
    return f;
}

QLabel* centredText(int pixelSize, int weight, QRgb color, QWidget* parent)
{
    // Labels start empty because applyTexts() and refresh() fill them, which lets the same code
    // serve a language change. Word wrap makes their height depend on the card's width, which
    // sizeHint() has to account for.
    QLabel* label = makeTextLabel(QString(), pixelSize, weight, QColor::fromRgba(color), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

void styleMainButton(QPushButton* button, RateAppDialogLogic::ButtonStyle style)
{
    const QString navy = AppColors::css(AppColors::navy);
    const QString amber = AppColors::css(AppColors::primary);
    QString look;
    switch (style) {
    case RateAppDialogLogic::ButtonStyle::improve:
        look = QStringLiteral("background: %1; color: white;").arg(navy);
        break;
    case RateAppDialogLogic::ButtonStyle::store:
        look = QStringLiteral("background: %1; color: %2;").arg(amber, navy);
        break;
    case RateAppDialogLogic::ButtonStyle::disabled:
        look = QStringLiteral("background: %1; color: %2;")
                   .arg(AppColors::css(AppColors::chipDisabled), AppColors::css(AppColors::muted));
        break;
    }
    // The two-argument arg() fills both places in one pass, so nothing inside `look` is taken for
    // a placeholder.
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: 46px; max-height: 46px; %1 }"
                                         " QPushButton:focus { border: 2px solid %2; }")
                              .arg(look, amber));
    button->setProperty("rateStyle", int(style));
}

} // namespace

// The value finish(true) closes the overlay with and show() compares against; the other ways of
// closing from this dialog give no result.
const QString RateAppDialog::reviewResult = QStringLiteral("review");

// ---- The star.

RateStarButton::RateStarButton(int star, QWidget* parent)
    : QWidget(parent)
    , star_(star)
    , grow_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("rateStar%1Button").arg(star));
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    grow_->setDuration(180);
    // scale_ is the size painted at this moment, while targetScale_ is where the animation is
    // heading; paintEvent reads only scale_.
    connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        update();
    });
    setTexts();
}

void RateStarButton::setTexts()
{
    // One star needs its own singular English text; the others put the number in, as in "3 stars"
    // and "Nyota 3". The dialog calls this again when the language changes.
    setAccessibleName(star_ == 1 ? tr2("1 star", "Nyota 1")
                                 : LocalizationService::tr(QStringLiteral("%1 stars").arg(star_),
                                       QStringLiteral("Nyota %1").arg(star_)));
}

void RateStarButton::setLook(bool filled, double scale)
{
    filled_ = filled;
    // refresh() calls this for all stars on each change, so the comparison is with the target, not
    // the current scale. A star already growing towards the same size is left to finish instead of
    // starting over.
    if (scale != targetScale_) {
        targetScale_ = scale;
        grow_->stop();
        // With reduced motion, or before the star is on screen, the new size applies at once.
        if (AppMotion::reduceMotion(this) || !isVisible()) {
            scale_ = scale;
        } else {
            // Starting from the painted scale lets a star that is interrupted halfway turn back
            // without a jump.
            grow_->setStartValue(scale_);
            grow_->setEndValue(scale);
            grow_->start();
        }
    }
    update();
}

void RateStarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(AppColors::primary), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    // At scale 1 the 32 px icon leaves 6 px on each side of the 44 px widget. The widget does not
    // grow with it, so a scale above 1.375 (44 / 32) would be cut off at the edges.
    const double size = 32 * scale_;
    const QRectF box(QPointF(width() / 2.0 - size / 2, height() / 2.0 - size / 2), QSizeF(size, size));
    MaterialIcons::paint(p, box, filled_ ? QStringLiteral("star") : QStringLiteral("star_border"),
        filled_ ? QColor::fromRgba(AppColors::primary) : QColor::fromRgba(kEmptyStar), size);
}

void RateStarButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit hovered(star_);
}

void RateStarButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit left(star_);
}

void RateStarButton::mousePressEvent(QMouseEvent* event)
{
    // QWidget ignores a press by default, which would hand it to the parent. Accepting it keeps
    // the mouse with this star, so the release arrives here too.
    event->accept();
}

void RateStarButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The release arrives even when the pointer has left the star, so dragging off before letting
    // go cancels the choice.
    if (rect().contains(event->position().toPoint()))
        emit chosen(star_);
    event->accept();
}

void RateStarButton::keyPressEvent(QKeyEvent* event)
{
    // Holding the key down chooses once; the repeats go to the base class like other keys.
    if (!event->isAutoRepeat()
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter)) {
        emit chosen(star_);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- The emoji badge.

RateEmojiBadge::RateEmojiBadge(int diameter, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
    , pop_(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    pop_->setDuration(220);
    pop_->setStartValue(0.6);
    pop_->setEndValue(1.0);
    // The elastic curve runs past 1.0 before it settles, so the emoji briefly paints larger than
    // its final size.
    pop_->setEasingCurve(QEasingCurve::OutElastic);
    connect(pop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        update();
    });
}

void RateEmojiBadge::setEmoji(const QString& emoji, QColor tint)
{
    tint_ = tint;
    if (emoji != emoji_) {
        // The first emoji appears without a pop, because there is no earlier one it replaces. The
        // tint is taken over in either case, even when the emoji stays the same.
        const bool first = emoji_.isEmpty();
        emoji_ = emoji;
        pop_->stop();
        // Stopping a pop midway would leave the emoji at a partial size, so the scale is reset
        // before deciding whether a new pop runs.
        scale_ = 1;
        if (!first && isVisible() && !AppMotion::reduceMotion(this))
            pop_->start();
    }
    update();
}

void RateEmojiBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint_);
    p.drawEllipse(QRectF(rect()));
    // The circle is already drawn, so the scaling affects only the emoji. Moving the origin to the
    // centre first makes it grow from the middle and not from the top left corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale_, scale_);
    // The glyph size follows the badge: 84 gives 37 px and 72 gives 32 px after the fraction is
    // cut.
    p.setFont(emojiFont(int(diameter_ * 0.45)));
    p.setPen(QColor::fromRgba(AppColors::navy));
    p.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter, emoji_);
}

// ---- The dialog.

RateAppDialog::RateAppDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rateAppDialog"));
    // The corners outside the rounded card stay see-through; paintEvent draws the card itself.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(cardWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(cardPadding, cardPadding, cardPadding, 16);
    outer->setSpacing(0);

    ratingView_ = new QWidget(this);
    ratingView_->setObjectName(QStringLiteral("rateRatingView"));
    auto* rating = new QVBoxLayout(ratingView_);
    rating->setContentsMargins(0, 0, 0, 0);
    rating->setSpacing(0);
    badge_ = new RateEmojiBadge(84, ratingView_);
    badge_->setObjectName(QStringLiteral("rateEmojiBadge"));
    rating->addWidget(badge_, 0, Qt::AlignHCenter);
    rating->addSpacing(16);
    title_ = centredText(20, 800, AppColors::navy, ratingView_);
    title_->setObjectName(QStringLiteral("rateTitleLabel"));
    rating->addWidget(title_);
    rating->addSpacing(8);
    subtitle_ = centredText(13, 400, AppColors::muted, ratingView_);
    subtitle_->setObjectName(QStringLiteral("rateSubtitleLabel"));
    rating->addWidget(subtitle_);
    rating->addSpacing(16);
    auto* starRow = new QHBoxLayout;
    starRow->setSpacing(2);
    starRow->addStretch(1);
    // Five 44 px stars with four 2 px gaps take 228 of the 292 px inside the card's padding, and
    // the stretches on both sides share the rest. Stars are numbered from 1, their slots in stars_
    // from 0.
    for (int i = 1; i <= 5; ++i) {
        auto* s = new RateStarButton(i, ratingView_);
        stars_[std::size_t(i - 1)] = s;
        connect(s, &RateStarButton::hovered, this, &RateAppDialog::hoverStar);
        connect(s, &RateStarButton::left, this, &RateAppDialog::leaveStar);
        connect(s, &RateStarButton::chosen, this, &RateAppDialog::chooseStar);
        starRow->addWidget(s);
    }
    starRow->addStretch(1);
    rating->addLayout(starRow);
    rating->addSpacing(8);
    mood_ = centredText(14, 700, AppColors::navy, ratingView_);
    mood_->setObjectName(QStringLiteral("rateMoodLabel"));
    rating->addWidget(mood_);
    rating->addSpacing(16);
    mainButton_ = new QPushButton(ratingView_);
    mainButton_->setObjectName(QStringLiteral("rateMainButton"));
    connect(mainButton_, &QPushButton::clicked, this, &RateAppDialog::submit);
    rating->addWidget(mainButton_);
    rating->addSpacing(4);
    laterButton_ = new QPushButton(ratingView_);
    laterButton_->setObjectName(QStringLiteral("rateLaterButton"));
    laterButton_->setProperty("variant", QStringLiteral("text"));
    connect(laterButton_, &QPushButton::clicked, this, [this] { finish(false); });
    rating->addWidget(laterButton_);
    outer->addWidget(ratingView_);

    thankYouView_ = new QWidget(this);
    thankYouView_->setObjectName(QStringLiteral("rateThankYouView"));
    auto* thanks = new QVBoxLayout(thankYouView_);
    thanks->setContentsMargins(0, 0, 0, 8);
    thanks->setSpacing(0);
    auto* praying = new RateEmojiBadge(72, thankYouView_);
    // This badge is set once and not touched by refresh(), so it never pops.
    praying->setEmoji(QStringLiteral("\U0001F64F"), tinted(RateAppDialogLogic::teal, 0.14));
    thanks->addWidget(praying, 0, Qt::AlignHCenter);
    thanks->addSpacing(16);
    thanksTitle_ = centredText(20, 800, AppColors::navy, thankYouView_);
    thanksTitle_->setObjectName(QStringLiteral("rateThanksTitleLabel"));
    thanks->addWidget(thanksTitle_);
    thanks->addSpacing(8);
    thanksText_ = centredText(13, 400, AppColors::body, thankYouView_);
    thanksText_->setObjectName(QStringLiteral("rateThanksTextLabel"));
    thanks->addWidget(thanksText_);
    thanks->addSpacing(20);
    okButton_ = new QPushButton(thankYouView_);
    okButton_->setObjectName(QStringLiteral("rateOkButton"));
    okButton_->setStyleSheet(QStringLiteral("QPushButton { min-height: 46px; max-height: 46px; }"));
    connect(okButton_, &QPushButton::clicked, this, [this] { finish(false); });
    thanks->addWidget(okButton_);
    outer->addWidget(thankYouView_);
    // A hidden widget takes no room in a layout, so the card is sized for one view at a time.
    // showThankYou() swaps the two.
    thankYouView_->hide();

    height_ = new QVariantAnimation(this);
    height_->setDuration(220);
    height_->setEasingCurve(QEasingCurve::OutCubic);
    connect(height_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { setFixedHeight(v.toInt()); });
    // setFixedHeight pins both the minimum and the maximum on each animation step. Both are
    // released at the end, otherwise the card could not follow a later change of its texts.
    connect(height_, &QVariantAnimation::finished, this, [this] {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    });

    applyTexts();
    refresh();
}

QSize RateAppDialog::sizeHint() const
{
    // Wrapped texts: the height the card needs at its one width.
    QLayout* l = layout();
    const int h = l && l->hasHeightForWidth() ? l->totalHeightForWidth(cardWidth)
                                              : QWidget::sizeHint().height();
    return { cardWidth, h };
}

RateStarButton* RateAppDialog::star(int star) const
{
    // Numbers outside 1 to 5 give null: star(1) is stars_[0], star(6) is nullptr.
    return star >= 1 && star <= 5 ? stars_[std::size_t(star - 1)] : nullptr;
}

void RateAppDialog::applyTexts()
{
    title_->setText(RateAppDialogLogic::title());
    subtitle_->setText(RateAppDialogLogic::subtitle());
    laterButton_->setText(RateAppDialogLogic::maybeLaterText());
    thanksTitle_->setText(RateAppDialogLogic::thankYouTitle());
    thanksText_->setText(RateAppDialogLogic::thankYouText());
    okButton_->setText(RateAppDialogLogic::okText());
    for (RateStarButton* s : stars_)
        s->setTexts();
    // The mood text, the badge's accessible name and the main button's text depend on the rating
    // as well as the language, so they are set in refresh() and not above.
    refresh();
}

void RateAppDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
}

void RateAppDialog::refresh()
{
    // Safe to repeat for an unchanged state: the badge and the stars compare with what they
    // already show and start no animation then.
    badge_->setEmoji(logic_.emoji(), tinted(logic_.badgeColor(), 0.14));
    badge_->setAccessibleName(logic_.moodText());
    for (int i = 1; i <= 5; ++i)
        stars_[std::size_t(i - 1)]->setLook(logic_.starFilled(i), logic_.starScale(i));
    mood_->setText(logic_.moodText());
    QPalette pal = mood_->palette();
    pal.setColor(QPalette::WindowText,
        QColor::fromRgba(logic_.moodIsPlaceholder() ? AppColors::muted : AppColors::navy));
    mood_->setPalette(pal);
    // The "&" of a text would make a shortcut.
    mainButton_->setText(QString(logic_.mainButtonText()).replace(u'&', QStringLiteral("&&")));
    mainButton_->setEnabled(logic_.mainButtonEnabled());
    styleMainButton(mainButton_, logic_.mainButtonStyle());
}

void RateAppDialog::hoverStar(int star)
{
    logic_.hover(star);
    refresh();
}

void RateAppDialog::leaveStar(int star)
{
    // Going from star 2 to star 3 yields a leave and an enter. If the preview is already 3 when
    // the leave of 2 is handled, it must not be cleared.
    if (logic_.preview() == star) {
        logic_.unhover();
        refresh();
    }
}

void RateAppDialog::chooseStar(int star)
{
    logic_.choose(star);
    refresh();
}

void RateAppDialog::submit()
{
    // logic_ decides what a submit means; `none` leaves the dialog open as it is.
    switch (logic_.submit()) {
    case RateAppDialogLogic::SubmitAction::none:
        return;
    case RateAppDialogLogic::SubmitAction::showThankYou:
        showThankYou();
        return;
    case RateAppDialogLogic::SubmitAction::closeAndReview:
        finish(true);
        return;
    }
}

void RateAppDialog::showThankYou()
{
    // Read before the views are swapped, since this is the height the animation starts from.
    const int from = height();
    ratingView_->hide();
    thankYouView_->show();
    // The button that had the focus is hidden with the rating view, so the keyboard needs a new
    // place inside the dialog.
    okButton_->setFocus();
    if (AppMotion::reduceMotion(this) || !isVisible()) {
        adjustSize();
        return;
    }
    // The card's height follows the new view while that view fades in.
    layout()->activate();
    // Measured after activate(), so the layout has already dropped the rating view and counts only
    // the thank-you view, margins included.
    const int to = layout()->totalHeightForWidth(width());
    height_->stop();
    height_->setStartValue(from);
    height_->setEndValue(to);
    height_->start();
    auto* fade = new QGraphicsOpacityEffect(thankYouView_);
    thankYouView_->setGraphicsEffect(fade);
    auto* in = new QPropertyAnimation(fade, "opacity", fade);
    in->setDuration(200);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    QPointer<QWidget> view(thankYouView_);
    connect(in, &QPropertyAnimation::finished, thankYouView_, [view] {
        if (view)
            view->setGraphicsEffect(nullptr);
    });
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

void RateAppDialog::finish(bool review)
{
    // The dialog knows only itself, so the overlay is looked up from it. Without a review the
    // result is none, the same as a tap on the barrier.
    OverlayEntry::closeOf(this, review ? std::optional<QVariant>(reviewResult) : std::nullopt);
}

void RateAppDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Painted first, so that the white card covers the part of the shadow beneath it.
    AppTheme::paintShadow(p, card, cardRadius, AppTheme::modalShadow());
    QPainterPath path;
    path.addRoundedRect(card, cardRadius, cardRadius);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
    p.drawPath(path);
}

QCoro::Task<> RateAppDialog::show(QWidget* context)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return;
    // Not awaited: the dialog opens without waiting for the record, and the prompt counts however
    // the user answers.
    runLogged(AppRatingService::recordPrompted(), "recordPrompted");
    OverlayOptions options;
    options.barrierDismissible = true;
    OverlayEntry* entry = host->open(OverlayKind::dialog, new RateAppDialog, options);
    // The coroutine sleeps here until the overlay closes. `context` and `entry` are not used
    // afterwards, since either widget may be gone by then.
    const std::optional<QVariant> result = co_await entry->result();
    if (result && result->toString() == reviewResult)
        runLogged(AppRatingService::requestNativeReview(), "requestNativeReview");
}

} // namespace kivora
