/*
 * Builds and styles the buttons, boxes and labels of the sign-in screens and opens the WhatsApp
 * help chat. Buttons take their look from style sheets made out of the theme colours, and a busy
 * OnboardingButton lays a spinner, created on first use, over its surface. HelpLink builds a link,
 * passes it to a replaceable launcher or to LinksClient, and falls back to a toast when the chat
 * did not open.
 */
#include "shared/widgets/sign_in/onboarding_controls.h"

#include "core/constants/deployment_links.h"
#include "core/platform/links_client.h"
#include "core/services/localization_service.h"
#include "phone/phone_number_utils.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace kivora {

OnboardingSpinner::OnboardingSpinner(QColor color, int size, double stroke, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , size_(size)
    , stroke_(stroke)
    , timer_(new QTimer(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // At 8 degrees every 16 ms a full turn takes 45 ticks, about 0.72 seconds. The timer is only
    // set up here; showEvent starts it.
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

// The timer runs only while the ring is visible, so a hidden spinner causes no wakeups. With
// reduced motion it never starts and the ring stands still as an open arc.
void OnboardingSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!AppMotion::reduceMotion(this))
        timer_->start();
}

void OnboardingSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_->stop();
}

void OnboardingSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
    // The pen is centred on the arc, so half its width would fall outside the widget; the extra 1
    // leaves room for smoothing. For size 22 and stroke 2.5 the inset is 2.25 and the arc's box is
    // 17.5 wide.
    const double inset = stroke_ / 2 + 1;
    // Qt counts arcs in sixteenths of a degree, counterclockwise. The negated start makes the ring
    // turn clockwise, and the span of 270 leaves a quarter open.
    p.drawArc(QRectF(inset, inset, size_ - 2 * inset, size_ - 2 * inset), -angle_ * 16, 270 * 16);
}

namespace {

// The disabled looks of the amber and navy buttons.
constexpr QRgb kAmberDisabled = 0xFFFFE082;
constexpr QRgb kNavyDisabled = 0xFF6B7794;

// The three filled kinds return from their case; text leaves the switch for the sheet at the end.
// A placeholder used twice in a sheet, such as %2 in the amber one, is filled in both places by
// the same argument.
QString buttonSheet(OnboardingButton::Kind kind)
{
    const QString navy = AppColors::css(AppColors::navy);
    const QString amber = AppColors::css(AppColors::primary);
    switch (kind) {
    case OnboardingButton::Kind::amber:
        return QStringLiteral(
            "QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
            " font-size: 16px; font-weight: 700; padding: 0 16px; }"
            "QPushButton:hover { background: %3; }"
            "QPushButton:focus { border: 2px solid %2; }"
            "QPushButton:disabled { background: %4; color: %2; }")
            .arg(amber, navy, AppColors::css(AppColors::primaryHover),
                AppColors::css(kAmberDisabled));
    case OnboardingButton::Kind::navy:
        return QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
            " font-size: 16px; font-weight: 700; padding: 0 16px; }"
            "QPushButton:hover { background: %2; }"
            "QPushButton:focus { border: 2px solid %3; }"
            "QPushButton:disabled { background: %4; color: white; }")
            .arg(navy, AppColors::css(AppColors::brightNavy), amber, AppColors::css(kNavyDisabled));
    case OnboardingButton::Kind::white:
        return QStringLiteral(
            "QPushButton { background: white; color: %1; border: none; border-radius: 14px;"
            " font-size: 16px; font-weight: 700; padding: 0 16px; }"
            "QPushButton:focus { border: 2px solid %2; }")
            .arg(navy, amber);
    case OnboardingButton::Kind::text:
        break;
    }
    return QStringLiteral(
        "QPushButton { background: transparent; color: %1; border: none; border-radius: 10px;"
        " font-size: 14px; font-weight: 600; padding: 6px 10px; }"
        "QPushButton:hover { background: %2; }"
        "QPushButton:focus { border: 2px solid %3; }"
        "QPushButton:disabled { color: %4; }")
        .arg(navy, AppColors::css(AppColors::paleSurface), amber, AppColors::css(AppColors::faint));
}

} // namespace

OnboardingButton::OnboardingButton(Kind kind, const QString& label, QWidget* parent)
    : QPushButton(label, parent)
    , kind_(kind)
{
    setStyleSheet(buttonSheet(kind));
    setCursor(Qt::PointingHandCursor);
    // In a dialog, push buttons are auto-default and could take an Enter typed in a field. With
    // that off, Enter works only on the focused button, through keyPressEvent.
    setAutoDefault(false);
    // The filled kinds stretch to the width their layout gives them; a text link keeps its natural
    // size.
    if (kind != Kind::text) {
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

// A repeated call with the same state changes nothing, not even the enabled state. Leaving the
// busy state always enables the button, so a caller that wants it disabled must do that
// afterwards.
void OnboardingButton::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    setEnabled(!busy);
    if (busy && !spinner_) {
        // The ring needs contrast with its surface: white on navy, navy on the light kinds.
        const QColor ring = kind_ == Kind::navy ? QColor(Qt::white) : QColor(AppColors::navy);
        spinner_ = new OnboardingSpinner(ring, 22, 2.5, this);
    }
    if (spinner_) {
        // The button may not have its final size yet, or may be resized while busy; paintEvent
        // centres the ring again.
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
        spinner_->setVisible(busy);
    }
    update();
}

void OnboardingButton::paintEvent(QPaintEvent* event)
{
    if (!busy_) {
        QPushButton::paintEvent(event);
        return;
    }
    // The button's surface without its label; the spinner sits in the label's place.
    const QString label = text();
    setText(QString());
    QPushButton::paintEvent(event);
    setText(label);
    if (spinner_)
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

OnboardingTopButton::OnboardingTopButton(
    const QString& icon, const QString& label, bool dark, QWidget* parent)
    : QPushButton(parent)
    , dark_(dark)
{
    const QColor fg = dark ? QColor(Qt::white) : QColor(AppColors::navy);
    setIcon(MaterialIcons::icon(icon, 20, fg));
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setText(label);
    // Has to follow setText, because relook picks the shape from the current text. The icon's
    // colour needs no second look, as dark_ stays what it was at construction.
    relook();
}

void OnboardingTopButton::setLabel(const QString& label)
{
    setText(label);
    relook();
}

// Chooses the round or the pill look by whether there is a label. A change made with plain setText
// would keep the old shape and width, so labels should go through setLabel.
void OnboardingTopButton::relook()
{
    const QColor fg = dark_ ? QColor(Qt::white) : QColor(AppColors::navy);
    // The second argument is an alpha out of 255: 89 is about 35 %, 217 about 85 %.
    const QString bg
        = dark_ ? AppColors::css(AppColors::black, 89) : AppColors::css(AppColors::white, 217);
    const QString amber = AppColors::css(AppColors::primary);
    if (text().isEmpty()) {
        setFixedSize(40, 40);
        setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px;"
                           " min-width: 40px; max-width: 40px; min-height: 40px; max-height: 40px;"
                           " padding: 0; }"
                           "QPushButton:focus { border: 2px solid %2; }")
                .arg(bg, amber));
        return;
    }
    // Lifts the 40 by 40 limits that an earlier round look may have set, while keeping the height
    // at 40.
    setMinimumSize(0, 40);
    setMaximumSize(QWIDGETSIZE_MAX, 40);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                 " border-radius: 20px; padding: 0 14px; font-size: 14px;"
                                 " font-weight: 600; min-height: 40px; max-height: 40px; }"
                                 "QPushButton:focus { border: 2px solid %3; }")
                      .arg(bg, fg.name(), amber));
    // Measured after the new style sheet is set, since its padding and font size decide how wide
    // the label needs to be.
    setFixedWidth(sizeHint().width());
}

// With auto-default off, the base class cannot be relied on to click on Enter, so it is done here.
// animateClick shows the press and releases a moment later, so clicked arrives after this handler
// has returned.
void OnboardingButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// `border` is a complete style sheet value, such as "none" or a width, style and colour. Selecting
// by object name keeps the fill and border off the box's children, which a rule without a selector
// would reach as well.
QWidget* onboardingBox(const QString& objectName, const QString& background, const QString& border,
    int radius, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: %3; border-radius: %4px; }")
                           .arg(objectName, background, border)
                           .arg(radius));
    return box;
}

// takeAt hands over the item, and deleting that does not delete its widget. The widget goes with
// deleteLater because a rebuild may start in the click handler of one of these very widgets, which
// must live until the handler returns.
void clearOnboardingLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Plain text keeps characters such as "<" in a message from being read as markup. `weight` is on
// Qt's numeric scale, where 400 is normal and 700 bold.
QLabel* onboardingText(const QString& text, int pixelSize, int weight, QColor color,
    Qt::Alignment align, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align);
    QFont font(AppTheme::fontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

namespace {

// One launcher for the whole process, empty until a test sets it. It stays in force until
// replaced; setting an empty one brings LinksClient back.
HelpLink::Launcher& launcher()
{
    static HelpLink::Launcher l;
    return l;
}

} // namespace

QUrl HelpLink::url(const QString& message)
{
    return DeploymentLinks::supportChatLink(message);
}

void HelpLink::setLauncherForTesting(Launcher l)
{
    launcher() = std::move(l);
}

QString HelpLink::failureText(bool swahili)
{
    return swahili ? QStringLiteral("Hatukuweza kufungua WhatsApp sasa.")
                   : QStringLiteral("We could not open WhatsApp right now.");
}

QString HelpLink::supportText(bool swahili)
{
    const QString number = PhoneNumberUtils::display(DeploymentLinks::supportPhone());
    return swahili ? QStringLiteral("Msaada: tuandikie WhatsApp kwa %1.").arg(number)
                   : QStringLiteral("Help: write to us on WhatsApp at %1.").arg(number);
}

// The strings are taken by value because they must outlive the caller's arguments while the
// coroutine is suspended. The result is true only if the launcher or client reported success.
QCoro::Task<bool> HelpLink::open(QWidget* context, QString message,
    std::optional<QString> failureToast, std::optional<bool> swahili)
{
    // The widget can be destroyed while the link is being opened; the guarded pointer then turns
    // null and no toast is shown.
    QPointer<QWidget> view(context);
    const QUrl link = url(message);
    bool opened = false;
    // A link with another scheme is not launched at all and is treated like a failed attempt,
    // toast included.
    if (link.scheme() == QLatin1String("https")) {
        // An exception from either way of opening counts as not opened, so it does not reach the
        // awaiting caller and the toast still appears.
        try {
            if (launcher()) {
                opened = co_await launcher()(link);
            } else {
                const LinksClient client;
                opened = co_await client.launch(link);
            }
        } catch (...) {
            opened = false;
        }
    }
    // Without a chat to open, the person still learns where help is.
    if (!opened && view && failureToast)
        AppNotification::error(view, *failureToast);
    else if (!opened && view)
        AppNotification::info(view, supportText(swahili.value_or(LocalizationService::isSwahili())));
    co_return opened;
}

} // namespace kivora
