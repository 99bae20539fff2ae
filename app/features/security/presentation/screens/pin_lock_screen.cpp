/*
 * Collects a four-digit PIN from on-screen keys or the keyboard and unlocks the app through a set
 * of replaceable hooks. Both inputs meet in enterDigit, and the fourth digit starts verifyPin,
 * which either unlocks or clears the digits, shakes the dots and reads the lockout again. A
 * biometric prompt runs beside this and reaches the same unlock hook. Handlers change the state
 * fields and then call refresh, which derives visibility, texts and the keypad's enabled state
 * from them. The coroutines can outlast the screen, so after waiting they check a QPointer before
 * touching members.
 */
#include "features/security/presentation/screens/pin_lock_screen.h"

#include "core/constants/app_info.h"
#include "core/services/localization_service.h"
#include "core/services/security_service.h"
#include "features/security/presentation/screens/pin_lock_logic.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_timer.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivora {

namespace {

constexpr QRgb kErrorOnNavy = 0xFFF87171; // a red that reads on the navy page

using L = LocalizationService;

// The four dots; drawn by the screen's state.
class DotsRow : public QWidget {
public:
    DotsRow(std::function<void(QPainter&, QRect)> paint, QWidget* parent)
        : QWidget(parent)
        , paint_(std::move(paint))
    {
        setObjectName(QStringLiteral("lockDotsRow"));
        // An 18 px dot in 30 px of height leaves 6 px above and below.
        setFixedHeight(30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paint_(p, rect());
    }

private:
    std::function<void(QPainter&, QRect)> paint_;
};

// A round key, its radius being half its 72 px side. It takes focus, so the keypad can also be
// worked with Tab and Enter.
class NumpadKey : public QPushButton {
public:
    NumpadKey(const QString& objectName, QWidget* parent)
        : QPushButton(parent)
    {
        setObjectName(objectName);
        setFixedSize(72, 72);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; color: white; border: none;"
                " border-radius: 36px; font-size: 26px; font-weight: 600; min-width: 72px;"
                " max-width: 72px; min-height: 72px; max-height: 72px; padding: 0; }"
                "QPushButton:pressed { background: %2; }"
                "QPushButton:focus { border: 2px solid %3; }")
                .arg(AppColors::css(AppColors::white, 20), AppColors::css(AppColors::primary, 51),
                    AppColors::css(AppColors::primary)));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Return and Enter press the focused key with its visual feedback and emit clicked. Other
        // keys go to the base class; digits and Backspace are ignored there and travel up to the
        // screen's own keyPressEvent, so typing a PIN works even while a key has the focus.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

PinLockScreen::Hooks PinLockScreen::defaultHooks()
{
    Hooks h;
    h.verifyPin = [](QString pin) { return SecurityService::verifyPin(std::move(pin)); };
    h.pinLockoutRemaining = [] { return SecurityService::pinLockoutRemaining(); };
    h.unlockApp = [] { SecurityService::unlockApp(); };
    // Read at the time of the call, so a setting changed after the hooks were made is still seen.
    h.biometricEnabled = [] { return SecurityService::biometricEnabledNotifier().value(); };
    h.canUseBiometrics = [] { return SecurityService::canUseBiometrics(); };
    h.authenticateWithBiometrics = [](QString reason) {
        return SecurityService::authenticateWithBiometrics(std::move(reason));
    };
    return h;
}

PinLockScreen::PinLockScreen(Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("pinLockScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 56, 24, 40);
    col->setSpacing(0);

    auto* brand = new QWidget(this);
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(10);
    auto* badge = onboardingText(AppInfo::productName().left(1).toUpper(), 18, 800,
        QColor(AppColors::navy), Qt::AlignCenter, brand);
    badge->setFixedSize(36, 36);
    badge->setAutoFillBackground(false);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;")
                             .arg(AppColors::css(AppColors::primary)));
    auto* name = onboardingText(AppInfo::productName().toUpper(), 22, 900, Qt::white, Qt::AlignVCenter, brand);
    QFont spaced = name->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    name->setFont(spaced);
    name->setWordWrap(false);
    brandRow->addStretch(1);
    brandRow->addWidget(badge);
    brandRow->addWidget(name);
    brandRow->addStretch(1);
    col->addWidget(brand);
    col->addSpacing(36);

    QColor faded(Qt::white);
    faded.setAlphaF(0.75);
    col->addWidget(onboardingText(L::tr(QStringLiteral("Enter PIN to continue"), QStringLiteral("Ingiza PIN kuendelea")),
        16, 500, faded, Qt::AlignCenter, this));
    col->addSpacing(24);
    dots_ = new DotsRow(
        [this](QPainter& p, QRect r) {
            p.setRenderHint(QPainter::Antialiasing);
            // The shake moves the row while it plays; at rest the row stays centred.
            const bool shaking = shake_ && shake_->state() == QAbstractAnimation::Running;
            // An offset applies only while the animation runs. The end value 1 maps to 12 px, so
            // without the running check the row would come to rest off centre.
            const double shift = error_ && shaking ? PinLockLogic::shakeOffset(shakeValue_) : 0.0;
            // Four dots of 18 px and three gaps of 20 px make 132 px. In a row 332 px wide the
            // first dot starts at x = 100, and each next one 38 px (dot plus gap) further on.
            const double total = 4 * 18 + 3 * 20;
            const double x0 = (r.width() - total) / 2 + shift;
            const double y = (r.height() - 18) / 2.0;
            for (int i = 0; i < 4; ++i) {
                const QRectF dot(x0 + i * 38, y, 18, 18);
                QColor ring;
                QColor fill;
                // An error colours all four dots, although the digits have been cleared by then.
                if (error_) {
                    ring = fill = QColor(AppColors::error);
                } else if (i < count_) {
                    ring = fill = QColor(AppColors::primary);
                } else {
                    ring = AppColors::withAlpha(AppColors::white, 102);
                    fill = Qt::transparent;
                }
                p.setPen(QPen(ring, 2));
                p.setBrush(fill);
                // The 2 px pen is centred on the outline, so the ellipse is drawn 1 px inside its
                // box to keep the ring within 18 px.
                p.drawEllipse(dot.adjusted(1, 1, -1, -1));
            }
        },
        this);
    col->addWidget(dots_);
    col->addSpacing(16);
    wrongLine_ = onboardingText(L::tr(QStringLiteral("Incorrect PIN. Try again."),
                                    QStringLiteral("PIN si sahihi. Jaribu tena.")),
        14, 600, QColor(kErrorOnNavy), Qt::AlignCenter, this);
    wrongLine_->setObjectName(QStringLiteral("lockWrongPinLabel"));
    lockoutLine_ = onboardingText(QString(), 14, 600, QColor(kErrorOnNavy), Qt::AlignCenter, this);
    lockoutLine_->setObjectName(QStringLiteral("lockLockoutLabel"));
    col->addWidget(wrongLine_);
    col->addWidget(lockoutLine_);
    col->addStretch(1);
    keypad_ = buildKeypad();
    // A phone's keypad spreads over its width; on a desktop window it keeps a phone's width.
    keypad_->setMaximumWidth(400);
    col->addWidget(keypad_, 0, Qt::AlignHCenter);

    refreshTimer_ = OnboardingTimer::create(this);
    connect(refreshTimer_, &OnboardingTimer::timeout, this, [this] { refreshLockoutState(); });
    shake_ = new QVariantAnimation(this);
    shake_->setDuration(400);
    shake_->setStartValue(0.0);
    shake_->setEndValue(1.0);
    shake_->setEasingCurve(QEasingCurve::InElastic);
    connect(shake_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shakeValue_ = v.toDouble();
        dots_->update();
    });
    // Once finished is emitted the animation no longer counts as running, so this last repaint
    // puts the row back in the centre.
    connect(shake_, &QVariantAnimation::finished, dots_, qOverload<>(&QWidget::update));
    // These calls come last because refresh uses the labels, keypad and dots, and the lockout read
    // uses the timer. A coroutine runs straight on until it first has to wait, so refresh may be
    // reached before the constructor returns.
    refresh();
    checkBiometricAvailability();
    refreshLockoutState();
}

QWidget* PinLockScreen::buildKeypad()
{
    auto* pad = new QWidget(this);
    pad->setObjectName(QStringLiteral("lockKeypad"));
    // Three keys and two 40 px gaps, 296 px in all.
    pad->setMinimumWidth(3 * 72 + 2 * 40);
    pad->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* grid = new QVBoxLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    // Equal stretches before, between and after the keys share the spare width, so the columns
    // line up from row to row.
    auto addRow = [&](std::array<QWidget*, 3> keys) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            row->addStretch(1);
            row->addWidget(keys[i]);
        }
        row->addStretch(1);
        grid->addLayout(row);
    };
    auto digitKey = [&](int d) -> QWidget* {
        auto* key = new NumpadKey(QStringLiteral("numpadKey%1Button").arg(d), pad);
        key->setText(QString::number(d));
        // The digit is captured by value because the handler outlives this function.
        connect(key, &QPushButton::clicked, this, [this, d] { enterDigit(QString::number(d)); });
        return key;
    };
    addRow({ digitKey(1), digitKey(2), digitKey(3) });
    addRow({ digitKey(4), digitKey(5), digitKey(6) });
    addRow({ digitKey(7), digitKey(8), digitKey(9) });
    // The biometric key sits in a holder of fixed key size. Hiding the key leaves the holder in
    // place, so 0 stays in the middle column.
    auto* slot = new QWidget(pad);
    slot->setFixedSize(72, 72);
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    biometricKey_ = new NumpadKey(QStringLiteral("numpadBiometricButton"), slot);
    biometricKey_->setIcon(MaterialIcons::icon(QStringLiteral("fingerprint"), 30, Qt::white));
    biometricKey_->setIconSize(QSize(30, 30));
    biometricKey_->hide();
    slotLayout->addWidget(biometricKey_);
    biometricSpace_ = slot;
    connect(biometricKey_, &QPushButton::clicked, this, [this] { tryBiometric(); });
    auto* backspace = new NumpadKey(QStringLiteral("numpadBackspaceButton"), pad);
    backspace->setIcon(MaterialIcons::icon(QStringLiteral("backspace"), 26, Qt::white));
    backspace->setIconSize(QSize(26, 26));
    connect(backspace, &QPushButton::clicked, this, &PinLockScreen::deleteDigit);
    addRow({ slot, digitKey(0), backspace });
    return pad;
}

// Adds one digit if there is room. The lockout is tested here as well as by disabling the keypad,
// because keyboard input reaches this method without passing through the keys.
void PinLockScreen::enterDigit(const QString& digit)
{
    if (count_ >= 4 || lockout_ || verifying_)
        return;
    digits_[count_] = digit;
    ++count_;
    error_ = false;
    refresh();
    // verifyPin runs up to its first wait within this call and sets verifying_ at once, so no
    // further digit or deletion gets in while the check is pending.
    if (count_ == 4)
        verifyPin();
}

// Removes the last digit and also drops the error colour. With no digits entered it does nothing,
// so after a wrong PIN the error stays until a new digit is typed.
void PinLockScreen::deleteDigit()
{
    if (count_ <= 0 || lockout_ || verifying_)
        return;
    --count_;
    digits_[count_].clear();
    error_ = false;
    refresh();
}

QCoro::Task<> PinLockScreen::verifyPin()
{
    verifying_ = true;
    QPointer<PinLockScreen> self(this);
    const QString pin = digits_[0] + digits_[1] + digits_[2] + digits_[3];
    // The hook is copied into the coroutine, so the callable stays alive during the wait even if
    // the screen is destroyed.
    const auto verify = hooks_.verifyPin;
    bool ok = false;
    try {
        ok = co_await verify(pin);
    } catch (...) {
        // A check that throws is handled like a wrong PIN and never unlocks.
        ok = false;
    }
    if (!self)
        co_return;
    verifying_ = false;
    if (ok) {
        hooks_.unlockApp();
        co_return;
    }
    // Stopping first makes the shake play from the beginning even if an earlier one is still
    // running.
    shake_->stop();
    shakeValue_ = 0;
    shake_->start();
    error_ = true;
    for (QString& d : digits_)
        d.clear();
    count_ = 0;
    refresh();
    // The failed attempt may have started a lockout, so it is read now; the timer runs only once a
    // lockout is known.
    co_await refreshLockoutState();
}

// Reads the remaining lockout and stores it; an empty value means no lockout, while a present zero
// still counts as locked. It is called at start-up, after a wrong PIN and on each timer tick.
QCoro::Task<> PinLockScreen::refreshLockoutState()
{
    QPointer<PinLockScreen> self(this);
    const auto read = hooks_.pinLockoutRemaining;
    std::optional<std::chrono::milliseconds> left;
    try {
        left = co_await read();
    } catch (...) {
        left.reset();
    }
    if (!self)
        co_return;
    lockout_ = left;
    // The timer is stopped on each pass and started again only during a lockout, so the countdown
    // text is renewed about once a second and the polling ends by itself.
    refreshTimer_->stop();
    if (lockout_)
        refreshTimer_->start(1000, false);
    refresh();
}

QCoro::Task<> PinLockScreen::checkBiometricAvailability()
{
    // Without the hook, or with the setting off, the biometric key stays hidden and no prompt
    // opens.
    if (!hooks_.biometricEnabled || !hooks_.biometricEnabled())
        co_return;
    QPointer<PinLockScreen> self(this);
    const auto can = hooks_.canUseBiometrics;
    bool available = false;
    try {
        available = co_await can();
    } catch (...) {
        available = false;
    }
    if (!self)
        co_return;
    biometricsAvailable_ = available;
    refresh();
    if (!available)
        co_return;
    // The hooks are copied before the pause because the screen may be gone when it ends.
    const Hooks hooks = hooks_;
    co_await OnboardingTimer::wait(300);
    // A prompt already due still opens; its result is used only while the screen is shown.
    co_await runBiometric(self, hooks);
}

QCoro::Task<> PinLockScreen::tryBiometric()
{
    co_await runBiometric(QPointer<PinLockScreen>(this), hooks_);
}

// Works only from its by-value parameters, so the prompt may finish after the screen is gone. A
// refusal or an exception changes nothing, and the PIN can still be entered.
QCoro::Task<> PinLockScreen::runBiometric(QPointer<PinLockScreen> self, Hooks hooks)
{
    if (!hooks.authenticateWithBiometrics)
        co_return;
    bool ok = false;
    try {
        ok = co_await hooks.authenticateWithBiometrics(
            L::tr(QStringLiteral("Authenticate to unlock Kivora"), QStringLiteral("Thibitisha kufungua Kivora")));
    } catch (...) {
        ok = false;
    }
    if (ok && self)
        hooks.unlockApp();
}

void PinLockScreen::refresh()
{
    // The lockout line replaces the wrong-PIN line. error_ survives the lockout, so the wrong-PIN
    // line returns afterwards until the next digit.
    wrongLine_->setVisible(error_ && !lockout_);
    lockoutLine_->setVisible(lockout_.has_value());
    if (lockout_)
        lockoutLine_->setText(PinLockLogic::lockoutLine(*lockout_, L::isSwahili()));
    biometricKey_->setVisible(biometricsAvailable_);
    // The effect is looked up each time instead of being stored, since the widget owns it and
    // deletes it when it is replaced by null.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(keypad_->graphicsEffect());
    if (lockout_) {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(keypad_);
            keypad_->setGraphicsEffect(effect);
        }
        effect->setOpacity(0.4);
    } else if (effect) {
        keypad_->setGraphicsEffect(nullptr);
    }
    // The biometric key is inside the keypad, so it is disabled and dimmed along with the digits.
    keypad_->setEnabled(!lockout_);
    dots_->update();
}

void PinLockScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(AppColors::navy));
}

void PinLockScreen::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Only the characters 0 to 9 count; digits of other scripts go on to the base class.
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9') {
        enterDigit(text);
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        deleteDigit();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kivora
