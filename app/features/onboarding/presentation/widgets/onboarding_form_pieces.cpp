/*
 * Provides the input and message pieces of the onboarding forms: a labelled text field with its
 * error line, a row of PIN boxes, two banners and a handler for going back. The text field and the
 * PIN row wrap a QLineEdit, watch it through an event filter and report to the screen through
 * optional callbacks. In the PIN row the line edit is invisible and holds the digits and focus,
 * while the boxes are painted from its state. The back handler joins a keyboard shortcut and the
 * mouse's back button into one callback.
 */
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"

#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/sign_in/onboarding_controls.h"

#include <QAction>
#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace kivora {

// Compares with '0' to '9' instead of using QChar::isDigit(), which also accepts the digits of
// other scripts. "+255 71" gives "25571"; text without digits gives an empty string.
QString asciiDigits(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            out.append(c);
    }
    return out;
}

namespace {

constexpr QRgb kErrorBannerBorder = 0xFFFECACA; // light red

// The hidden entry of the PIN boxes draws no cursor of its own (the boxes draw one).
class NoCursorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The weight is a number on the QFont::Weight scale, where 500 is Medium and 700 is Bold.
QFont uiFont(int px, int weight)
{
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// WindowText is the palette role a QLabel draws its text with.
void setTextColor(QWidget* w, QColor c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

} // namespace

// ---- OnboardingField ---------------------------------------------------------------------

OnboardingField::OnboardingField(
    const QString& role, const QString& label, const QString& hint, QWidget* parent)
    : QWidget(parent)
    , labelText_(label)
{
    // Both object names come from the role: "phone" gives "phoneField" for the whole and
    // "phoneLineEdit" for the entry.
    setObjectName(role + QStringLiteral("Field"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    label_ = new QLabel(label.toUpper(), this);
    // Plain text keeps a label with markup characters from being read as rich text.
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(uiFont(12, 700));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(role + QStringLiteral("LineEdit"));
    edit_->setPlaceholderText(hint);
    edit_->setMinimumHeight(50);
    edit_->setFont(uiFont(15, 500));
    edit_->installEventFilter(this);
    errorLabel_ = new QLabel(this);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setFont(uiFont(12, 500));
    setTextColor(errorLabel_, QColor(AppColors::error));
    errorLabel_->hide();
    col->addWidget(label_);
    col->addWidget(edit_);
    col->addWidget(errorLabel_);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // No check while typing, but a message already shown follows the text: it goes once
        // the text is valid.
        if (error_)
            validate();
        // Called after the check above, so the callback already finds the error state that fits
        // the new text.
        if (onChanged)
            onChanged(text);
    });
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (onSubmitted)
            onSubmitted(edit_->text());
    });
    // Sets the unfocused look; it needs the label and the entry, so it comes after both are built.
    restyle();
}

// The label shows capitals, so the text as given is kept apart in labelText_.
void OnboardingField::setLabel(const QString& label)
{
    labelText_ = label;
    label_->setText(label.toUpper());
}

// Adds one more leading icon with each call and replaces none, so call it once per field.
void OnboardingField::setPrefixIcon(const QString& icon)
{
    edit_->addAction(
        MaterialIcons::icon(icon, 20, QColor(AppColors::muted)), QLineEdit::LeadingPosition);
}

// Runs the validator on the present text, then stores, shows and returns its message. nullopt
// means valid, which is also the answer when no validator is set.
std::optional<QString> OnboardingField::validate()
{
    error_ = validator_ ? validator_(edit_->text()) : std::nullopt;
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
    restyle();
    return error_;
}

// Hides the message without running the validator. With error_ empty, typing triggers no check
// until validate() is called again.
void OnboardingField::clearError()
{
    error_.reset();
    errorLabel_->hide();
    restyle();
}

// Derives the whole look from focus and error_, so call it after either changes. An error decides
// the border colour and focus its width: a focused field with an error gets 1.5px in the error
// colour, an unfocused one 1px. The label follows focus alone.
void OnboardingField::restyle()
{
    const bool focused = edit_->hasFocus();
    setTextColor(label_, focused ? QColor(AppColors::navy) : QColor(AppColors::muted));
    const QString navy = AppColors::css(AppColors::navy);
    QString border = QStringLiteral("1px solid %1").arg(AppColors::css(AppColors::outline));
    if (error_)
        border = (focused ? QStringLiteral("1.5px solid %1") : QStringLiteral("1px solid %1"))
                     .arg(AppColors::css(AppColors::error));
    else if (focused)
        border = QStringLiteral("1.5px solid %1").arg(navy);
    edit_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: %2; border-radius: 14px;"
                       " padding: 0 14px; color: %3; }")
            .arg(focused ? QStringLiteral("white") : AppColors::css(AppColors::surface), border,
                navy));
}

bool OnboardingField::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed here and still reaches the entry.
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        restyle();
    return QWidget::eventFilter(watched, event);
}

void OnboardingField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Just the first showing takes the focus; when the field is shown again, the focus stays where
    // it is.
    if (autofocus_ && !autofocused_) {
        autofocused_ = true;
        edit_->setFocus(Qt::OtherFocusReason);
    }
}

// ---- PinDotsInput ------------------------------------------------------------------------

PinDotsInput::Geometry PinDotsInput::geometryFor(double width, int length)
{
    // Splits the width evenly and keeps each size within limits. For 240 pixels and 4 boxes the
    // slot is 60, the margin 6, the side 60 - 12 = 48 and the dot about 8. A length below 1 counts
    // as 1, which avoids a division by zero.
    const double slot = width / std::max(1, length);
    const double margin = std::clamp(slot * 0.1, 3.0, 7.0);
    const double side = std::clamp(slot - 2 * margin, 36.0, 60.0);
    const double dot = std::clamp(side * 0.167, 6.0, 10.0);
    return { slot, margin, side, dot };
}

// A length below 1 becomes 1, so the row has at least one box.
PinDotsInput::PinDotsInput(const QString& role, int length, QWidget* parent)
    : QWidget(parent)
    , length_(std::max(1, length))
{
    setObjectName(role + QStringLiteral("Input"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(role + QStringLiteral("LineEdit"));
    // Longer than the row, so that a paste keeps its digits until the filter cuts them.
    edit_->setMaxLength(256);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edit_->setContextMenuPolicy(Qt::NoContextMenu);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Drawn by the boxes: the edit itself shows nothing, not even its cursor or a selection.
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none;"
                                        " color: transparent; selection-background-color: transparent;"
                                        " selection-color: transparent; }"));
    auto* noCursor = new NoCursorStyle;
    // QWidget::setStyle() does not take ownership, so the entry is made the parent and the style
    // is deleted with it.
    noCursor->setParent(edit_);
    edit_->setStyle(noCursor);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &PinDotsInput::onTextChanged);
    popAnimation_ = new QVariantAnimation(this);
    popAnimation_->setDuration(200);
    popAnimation_->setStartValue(1.0);
    popAnimation_->setEndValue(1.18);
    popAnimation_->setEasingCurve(QEasingCurve::OutElastic);
    connect(popAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        popScale_ = v.toDouble();
        update();
    });
    // One pop is two runs: forward to the larger scale, then backward to 1.0. The end of the
    // backward run clears popping_, so no box is scaled any more.
    connect(popAnimation_, &QVariantAnimation::finished, this, [this] {
        if (popAnimation_->direction() == QAbstractAnimation::Forward) {
            popAnimation_->setDirection(QAbstractAnimation::Backward);
            popAnimation_->start();
            return;
        }
        popping_ = -1;
        popScale_ = 1.0;
        update();
    });
    // Runs only while the entry has the focus; the event filter starts and stops it.
    blink_ = new QTimer(this);
    blink_->setInterval(600);
    connect(blink_, &QTimer::timeout, this, [this] {
        cursorOn_ = !cursorOn_;
        update();
    });
}

QSize PinDotsInput::sizeHint() const
{
    // Counts at least 60 pixels per box: 4 boxes in a narrow widget are measured at 240, which
    // gives a side of 48 and a height of 48 + 16 = 64.
    const Geometry g = geometryFor(std::max(width(), 60 * length_), length_);
    return { static_cast<int>(g.slot * length_), static_cast<int>(g.side + 16) };
}

QSize PinDotsInput::minimumSizeHint() const
{
    // A slot of 44 leads to the smallest side, 36, and 36 + 16 gives the height of 52.
    return { 44 * length_, 52 };
}

// Typing does not reset this flag; whoever set it has to clear it.
void PinDotsInput::setHasError(bool hasError)
{
    if (hasError_ == hasError)
        return;
    hasError_ = hasError;
    update();
}

// Drops the sensitive-data flag for a one-time code and sets it again for a PIN. The digits-only
// and no-prediction flags stay as they are.
void PinDotsInput::setOneTimeCodeHint(bool hint)
{
    Qt::InputMethodHints hints = edit_->inputMethodHints();
    hints.setFlag(Qt::ImhSensitiveData, !hint);
    edit_->setInputMethodHints(hints);
}

// A disabled widget cannot take the focus, so the wish is remembered and changeEvent() fulfils it.
void PinDotsInput::focusInput()
{
    if (isEnabled())
        edit_->setFocus(Qt::OtherFocusReason);
    else
        focusAsked_ = true; // taken once the check that disabled it is over
}

void PinDotsInput::onTextChanged(const QString& text)
{
    // Pasted or composed text keeps only its ASCII digits, cut to the row's length.
    const QString digits = asciiDigits(text).left(length_);
    // setText() sends textChanged again, so the cleaned text passes through this method in a
    // nested call and this one must stop. With 4 boxes, a pasted "12a4567" becomes "1245" and the
    // callbacks see only that.
    if (digits != text) {
        edit_->setText(digits);
        return;
    }
    const int n = static_cast<int>(digits.size());
    // Reached when cleaning leaves the digits as they were: a letter typed after "12" gives "12x",
    // then "12" again, and the callbacks stay silent.
    if (digits == lastText_)
        return;
    // Only a growing text pops, and only its last box, so a paste of four digits animates the
    // fourth. Deleting animates nothing.
    if (n > lastLength_ && n <= length_)
        pop(n - 1);
    // Stored before the callbacks run, since a callback may change the text and enter this method
    // again.
    lastLength_ = n;
    lastText_ = digits;
    update();
    // On the last digit onCompleted comes first and onChanged after it.
    if (n == length_ && onCompleted)
        onCompleted();
    if (onChanged)
        onChanged(digits);
}

void PinDotsInput::pop(int box)
{
    popping_ = box;
    // With reduced motion no box is marked as popping, so the painter draws them all at normal
    // size.
    if (AppMotion::reduceMotion(this)) {
        popping_ = -1;
        return;
    }
    // The pop of the previous digit may still be running, perhaps backward, so it is stopped and
    // turned forward before the new box starts.
    popAnimation_->stop();
    popAnimation_->setDirection(QAbstractAnimation::Forward);
    popAnimation_->start();
}

void PinDotsInput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The invisible entry covers the whole row, so a click on any box reaches it and gives it the
    // focus.
    edit_->setGeometry(rect());
}

void PinDotsInput::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (autofocus_ && !autofocused_) {
        autofocused_ = true;
        QPointer<PinDotsInput> self(this);
        // Deferred to the next turn of the event loop, with a guarded pointer in case the row is
        // deleted before then.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->focusInput();
        });
    }
}

// Second half of keeping the focus across a check: the FocusOut case of the event filter notes
// that disabling took the focus, and enabling gives it back here.
void PinDotsInput::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Focus lost to the disabling comes back, unless the person has moved on to another
        // text field meanwhile; focus asked for while disabled comes in any case.
        const bool elsewhere = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
        if (isEnabled() && (focusAsked_ || (refocusOnEnable_ && !elsewhere)))
            focusInput();
        update();
    }
}

// Keeps the hidden cursor at the end of the text, because the boxes can only show digits filled
// from left to right. It also tracks the focus for the blinking cursor and for the return of the
// focus after the row was disabled.
bool PinDotsInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The focus has arrived, so both reasons to ask for it again are settled.
            refocusOnEnable_ = false;
            focusAsked_ = false;
            // The cursor shows at once, whatever phase the last blink ended in. With reduced
            // motion the timer does not start, so it stays on steadily.
            cursorOn_ = true;
            if (!AppMotion::reduceMotion(this))
                blink_->start();
            update();
            break;
        case QEvent::FocusOut:
            // Disabling the entry while it runs a check takes its focus; it comes back after.
            refocusOnEnable_ = !edit_->isEnabled();
            blink_->stop();
            update();
            break;
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            // No selection of the hidden text.
            return true;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Moving the cursor or selecting would make typing land in the middle.
            if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right
                || key->key() == Qt::Key_Home || key->key() == Qt::Key_End
                || key->matches(QKeySequence::SelectAll))
                return true;
            // Typing always lands at the end; a digit typed into a full row starts it anew
            // rather than being dropped without a sign.
            if (!edit_->hasSelectedText())
                edit_->end(false);
            // The event goes on to the entry afterwards. With 4 boxes, "1234" followed by 5 is
            // first cleared, which reports an empty text through onChanged, and then becomes "5".
            const QString typed = key->text();
            if (typed.size() == 1 && typed.front() >= u'0' && typed.front() <= u'9'
                && !edit_->hasSelectedText()
                && edit_->text().size() >= length_)
                edit_->clear();
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PinDotsInput::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometryFor(width(), length_);
    const int n = static_cast<int>(edit_->text().size());
    const bool focused = edit_->hasFocus();
    const double rowWidth = g.slot * length_;
    const double x0 = (width() - rowWidth) / 2;
    const double top = (height() - g.side) / 2;
    const QColor navy(AppColors::navy);
    const QColor red(AppColors::error);
    for (int i = 0; i < length_; ++i) {
        QRectF box(x0 + i * g.slot + g.margin, top, g.side, g.side);
        const double scale = i == popping_ ? popScale_ : 1.0;
        // Grows the box around its centre, so the neighbouring boxes keep their places.
        if (scale != 1.0) {
            const QPointF c = box.center();
            box = QRectF(c.x() - box.width() * scale / 2, c.y() - box.height() * scale / 2,
                box.width() * scale, box.height() * scale);
        }
        const bool filled = i < n;
        // The box that takes the next digit. In a full row n equals length_, so no box is current
        // and no cursor is drawn.
        const bool current = i == n && focused;
        QColor border = filled || current ? navy : QColor(AppColors::outline);
        double borderWidth = filled || current ? 2.0 : 1.5;
        // The error colour wins over the others and is not dimmed when the row is disabled;
        // without an error a disabled row gets a half-transparent border.
        if (hasError_)
            border = red;
        if (!isEnabled() && !hasError_)
            border.setAlphaF(0.5);
        if (filled) {
            AppTheme::paintShadow(
                p, box, 16, { { AppColors::withAlpha(AppColors::navy, 46), QPointF(0, 4), 10 } });
            p.setBrush(navy);
        } else {
            p.setBrush(Qt::NoBrush);
        }
        p.setPen(QPen(border, borderWidth));
        // A pen is centred on its path, so the rectangle shrinks by half the pen width to keep the
        // stroke inside the box: 1 pixel on each side for a width of 2.
        p.drawRoundedRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2,
                              -borderWidth / 2),
            16, 16);
        // A filled box shows a dot, never the digit itself.
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(AppColors::primary));
            p.drawEllipse(box.center(), g.dot / 2, g.dot / 2);
        } else if (current && cursorOn_) {
            p.setPen(Qt::NoPen);
            p.setBrush(navy);
            p.drawRoundedRect(QRectF(box.center().x() - 1, box.center().y() - 12, 2, 24), 1, 1);
        }
    }
}

// ---- Banners -----------------------------------------------------------------------------

OnboardingErrorBanner::OnboardingErrorBanner(const QString& message, QWidget* parent)
    : QWidget(parent)
{
    // The style sheet below selects by this name, so change both together. The selector keeps the
    // border and background off the child labels.
    setObjectName(QStringLiteral("errorBanner"));
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#errorBanner { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }")
            .arg(AppColors::css(AppColors::errorContainer), AppColors::css(kErrorBannerBorder)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    // Made for the pixel ratio at construction, so the icon is sharp on a high-density screen.
    icon->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("error_outline"), 20, QColor(AppColors::error), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    text_ = onboardingText(
        message, 13, 500, QColor(AppColors::error), Qt::AlignLeft | Qt::AlignTop, this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
}

void OnboardingErrorBanner::setMessage(const QString& message)
{
    text_->setText(message);
}

QString OnboardingErrorBanner::message() const
{
    return text_->text();
}

OnboardingOfflineBanner::OnboardingOfflineBanner(
    const std::optional<QString>& title, const QString& message, QWidget* parent)
    : QWidget(parent)
{
    // As in the error banner, this name has to match the selector in the style sheet.
    setObjectName(QStringLiteral("offlineBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#offlineBanner { background: %1; border-radius: 12px; }")
                      .arg(AppColors::css(AppColors::navy)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("wifi_off"), 20, Qt::white, devicePixelRatioF()));
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    title_ = onboardingText(QString(), 14, 700, Qt::white, Qt::AlignLeft, this);
    text_ = onboardingText(QString(), 13, 500, Qt::white, Qt::AlignLeft, this);
    col->addWidget(title_);
    col->addWidget(text_);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(col, 1);
    // The labels are created empty and filled here, so the first texts follow the same rule for a
    // missing title as later ones.
    setTexts(title, message);
}

// Without a title its label is hidden and takes no room in the column. A title that is present but
// empty stays visible as a blank line.
void OnboardingOfflineBanner::setTexts(const std::optional<QString>& title, const QString& message)
{
    title_->setText(title.value_or(QString()));
    title_->setVisible(title.has_value());
    text_->setText(message);
}

// ---- OnboardingBackHandler ---------------------------------------------------------------

OnboardingBackHandler::OnboardingBackHandler(QWidget* screen, std::function<void()> onBack)
    : QObject(screen)
    , screen_(screen)
    , onBack_(std::move(onBack))
{
    // The shortcut works only while the focus is in the screen or one of its children, so it does
    // not fire for another screen in the same window.
    auto* altLeft = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), screen);
    altLeft->setContext(Qt::WidgetWithChildrenShortcut);
    connect(altLeft, &QShortcut::activated, this, &OnboardingBackHandler::trigger);
    // A mouse press is delivered to the child under the pointer, so a filter on the screen alone
    // could miss it. The handler is a child of the screen; when it is destroyed, Qt removes the
    // filter.
    qApp->installEventFilter(this);
}

void OnboardingBackHandler::trigger()
{
    if (onBack_)
        onBack_();
}

// Sees the events of the whole application, so the cheap type test comes first; it also makes the
// cast to QMouseEvent valid.
bool OnboardingBackHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Objects that are not widgets give null in the cast and are passed on. Of the widgets,
        // only the visible screen and those inside it count.
        if (widget && (widget == screen_ || screen_->isAncestorOf(widget)) && screen_->isVisible()) {
            trigger();
            // Consumes the press, so the widget under the pointer does not act on it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kivora
