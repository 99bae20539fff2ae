/*
 * Shows the account choice of a money form as wrapping pill buttons and reports taps through
 * callbacks. New account lists, a language change and setSelection all lead to rebuild, which asks
 * PaymentAccountChipsLogic for the chips, matches the buttons to them by position and lays them
 * out again. A tap goes from the button to onChipTap, where the logic decides between selecting,
 * credit and the activation message. A tap alone does not move the selection shown: that waits for
 * the form to call setSelection.
 */
#include "features/finance/presentation/widgets/payment_account_chips.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/material_icons.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivora {

namespace {

constexpr int kChipHeight = 40;
constexpr int kGap = 8;
constexpr int kIcon = 18;
constexpr int kPadding = 14;

QString chipGlyph(const QString& key)
{
    if (key == QLatin1String("lock"))
        return QStringLiteral("lock");
    if (key == QLatin1String("receipt"))
        return QStringLiteral("receipt_long");
    return accountGlyph(key);
}

QFont chipFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

QColor mix(QRgb from, QRgb to, double t)
{
    const QColor a = QColor::fromRgba(from);
    const QColor b = QColor::fromRgba(to);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The identity of a chip across rebuilds. A method gives its spec's account id even while locked,
// so its key stays the same when the account is activated; a default chip gives an empty key.
QString chipKey(const PaymentAccountChipsLogic::Chip& chip)
{
    if (chip.kind == PaymentAccountChipsLogic::Kind::credit)
        return QStringLiteral("credit");
    if (chip.spec)
        return chip.spec->methodAccountId;
    return chip.account ? chip.account->id() : QString();
}

// The chips in rows, 8 apart both ways.
class ChipFlow : public QWidget {
public:
    explicit ChipFlow(QWidget* parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        int w = 0;
        for (const QWidget* c : chips())
            w += c->sizeHint().width() + kGap;
        return { std::max(0, w - kGap), kChipHeight };
    }
    QSize minimumSizeHint() const override { return { 0, kChipHeight }; }
    // Places the chips at the present width as well, because a changed chip need not change this
    // widget's size, and then no resizeEvent would follow.
    void relayout()
    {
        updateGeometry();
        place(width(), true);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    bool event(QEvent* e) override
    {
        // A chip's size changed (its label, its font once polished).
        if (e->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(e);
    }

private:
    // children() is in creation order, which matches buttons_ because rebuild adds and removes at
    // the end. A removed button is unparented first, so it drops out here before it is deleted.
    QList<QWidget*> chips() const
    {
        QList<QWidget*> out;
        for (QObject* o : children())
            if (auto* w = qobject_cast<PaymentChipButton*>(o))
                out << w;
        return out;
    }
    // One pass both measures and places, so heightForWidth and the real rows agree. At width 300,
    // chips 120, 100 and 90 wide start at x 0 and 128; the third would end at 326, so it moves to
    // y 48 and the height is 88. Without chips the result is still one row, 40.
    int place(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        for (QWidget* c : chips()) {
            // A chip wider than the row is cut to it and elides its label when painted. The x > 0
            // test below matters at width 0, where a first chip of width 1 would otherwise wrap
            // and leave an empty row.
            const int w = std::min(c->sizeHint().width(), std::max(width, 1));
            if (x > 0 && x + w > width) {
                x = 0;
                y += kChipHeight + kGap;
            }
            if (apply)
                c->setGeometry(x, y, w, kChipHeight);
            x += w + kGap;
        }
        return y + kChipHeight;
    }
};

} // namespace

// ---- one chip ----

PaymentChipButton::PaymentChipButton(QWidget* parent)
    : QWidget(parent)
    , look_(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    look_->setDuration(160);
    look_->setStartValue(0.0);
    look_->setEndValue(0.0);
    connect(look_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    tapTimer_.setSingleShot(true);
    connect(&tapTimer_, &QTimer::timeout, this, [this] {
        if (onTap)
            onTap();
    });
}

// An empty old label marks a button that has shown nothing yet, or one that rebuild has just reset
// with an empty chip: its colours jump to the new state. Otherwise a changed selection fades.
void PaymentChipButton::setChip(const PaymentAccountChipsLogic::Chip& chip)
{
    const bool wasSelected = chip_.selected;
    const bool first = chip_.label.isEmpty();
    chip_ = chip;
    setAccessibleName(chip.label);
    setToolTip(chip.label);
    const double target = chip.selected ? 1.0 : 0.0;
    if (first) {
        look_->setStartValue(target);
        look_->setEndValue(target);
        look_->setCurrentTime(0);
    } else if (wasSelected != chip.selected) {
        look_->stop();
        // Starts from the colour now on screen, so a reversed choice does not jump: a fade to 1
        // broken off at 0.4 goes back from 0.4 to 0.
        look_->setStartValue(look_->currentValue().isValid() ? look_->currentValue().toDouble() : 1.0 - target);
        look_->setEndValue(target);
        look_->start();
    }
    updateGeometry();
    update();
}

// Must add up to what paintEvent takes off around the text. A label 60 wide gives 14 + 18 + 6 + 60
// + 2 + 14 = 114, or 132 with the activation hint; painting then has 62 left for the label in both
// cases.
QSize PaymentChipButton::sizeHint() const
{
    const QFontMetrics fm(chipFont(this));
    // A little room: the advance is rounded, the elision measures exactly.
    int w = kPadding + kIcon + 6 + fm.horizontalAdvance(chip_.label) + 2 + kPadding;
    if (chip_.offersActivation)
        w += 4 + 14;
    return { w, kChipHeight };
}

void PaymentChipButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = look_->currentValue().isValid() ? look_->currentValue().toDouble() : (chip_.selected ? 1 : 0);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = mix(AppColors::white, AppColors::navy, t);
    const QColor border = mix(AppColors::outline, AppColors::navy, t);
    const QRgb restingInk = chip_.active ? AppColors::body : AppColors::faint;
    const QColor ink = mix(restingInk, AppColors::white, t);
    p.setPen(QPen(hasFocus() ? QColor::fromRgba(AppColors::navy) : border, hasFocus() ? 1.5 : 1));
    p.setBrush(pressed_ ? fill.darker(104) : fill);
    p.drawRoundedRect(box, kChipHeight / 2.0, kChipHeight / 2.0);
    int x = kPadding;
    MaterialIcons::paint(p, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), chipGlyph(chip_.icon), ink, kIcon);
    x += kIcon + 6;
    p.setFont(chipFont(this));
    p.setPen(ink);
    const int hint = chip_.offersActivation ? 18 : 0;
    const QRect textBox(x, 0, width() - x - kPadding - hint, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(p.font()).elidedText(chip_.label, Qt::ElideRight, textBox.width()));
    if (chip_.offersActivation) {
        QColor hintInk = ink;
        hintInk.setAlphaF(hintInk.alphaF() * 0.7f);
        MaterialIcons::paint(p, QRectF(width() - kPadding - 14, (height() - 14) / 2.0, 14, 14),
            QStringLiteral("touch_app"), hintInk, 14);
    }
}

void PaymentChipButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void PaymentChipButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
    event->accept();
}

// Letting go outside the chip cancels the tap. After a handled double click pressed_ is false, so
// the release that follows does not count as another tap.
void PaymentChipButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    if (rect().contains(event->position().toPoint()))
        tapped();
}

// With a double-tap action the order is press, release, double click, release: the first release
// started the timer, and stopping it here drops the single tap. Without one, QWidget's default
// handler calls mousePressEvent, so a quick second click counts as a tap of its own.
void PaymentChipButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    pressed_ = false;
    if (!onDoubleTap)
        return QWidget::mouseDoubleClickEvent(event);
    tapTimer_.stop();
    event->accept();
    onDoubleTap();
}

void PaymentChipButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Shared by mouse and keyboard. Without onDoubleTap there is nothing to wait for and onTap runs at
// once; otherwise a further call restarts the timer, so quick repeated taps end in one onTap.
void PaymentChipButton::tapped()
{
    if (!onDoubleTap) {
        if (onTap)
            onTap();
        return;
    }
    tapTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

// ---- the chips ----

PaymentAccountChips::PaymentAccountChips(ProviderContainer& container,
    std::optional<QString> selectedAccountId, std::function<void(const CashAccount&)> onSelected,
    Options options, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , onSelected_(std::move(onSelected))
    , options_(std::move(options))
    , selected_(std::move(selectedAccountId))
    , flow_(new ChipFlow(this))
    , banner_(new ValidationBanner(this))
{
    setObjectName(QStringLiteral("paymentAccountChips"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    flow_->setObjectName(QStringLiteral("paymentChipsFlow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    column->addWidget(flow_);
    column->addWidget(banner_);
    banner_->setObjectName(QStringLiteral("paymentChipsBanner"));
    banner_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    banner_->onClose = [this] { setBanner({}); };

    // While the list is loading or has failed, the accounts are empty, which shows the methods
    // locked and no custom chips.
    container_.listen(cashAccountListProvider, this, [this](const auto&, const auto& next) {
        accounts_ = next.isData() && next.valueOrNull() ? *next.valueOrNull() : std::vector<CashAccount>();
        rebuild();
    });
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this, [this] { rebuild(); });
    const auto value = container_.read(cashAccountListProvider);
    accounts_ = value.isData() && value.valueOrNull() ? *value.valueOrNull() : std::vector<CashAccount>();
    rebuild();
}

// An empty id becomes none first, so the two compare equal; an unchanged choice returns without a
// rebuild.
void PaymentAccountChips::setSelection(std::optional<QString> accountId, bool isCredit)
{
    if (accountId && accountId->isEmpty())
        accountId.reset();
    if (selected_ == accountId && credit_ == isCredit)
        return;
    selected_ = std::move(accountId);
    credit_ = isCredit;
    rebuild();
}

QString PaymentAccountChips::bannerMessage() const
{
    return banner_->message();
}

PaymentChipButton* PaymentAccountChips::chipButton(const QString& accountIdOrCredit) const
{
    for (PaymentChipButton* b : buttons_)
        if (chipKey(b->chip()) == accountIdOrCredit)
            return b;
    return nullptr;
}

void PaymentAccountChips::rebuild()
{
    PaymentAccountChipsLogic::Input input;
    input.accounts = accounts_;
    input.selectedAccountId = selected_;
    input.selectedIsCredit = credit_;
    input.allowCredit = options_.allowCredit;
    input.canActivate = bool(options_.onActivateMethod);
    input.swahili = LocalizationService::isSwahili();
    chips_ = PaymentAccountChipsLogic::chips(input);

    // Chips keep their widget by position kind and key, so a selection change animates.
    while (buttons_.size() > chips_.size()) {
        // Not deleted at once: the tap that led here may still be running in it.
        buttons_.back()->setParent(nullptr);
        buttons_.back()->deleteLater();
        buttons_.pop_back();
    }
    while (buttons_.size() < chips_.size()) {
        auto* b = new PaymentChipButton(flow_);
        const int index = int(buttons_.size());
        // The handler keeps a position, not a chip: buttons come and go at the end of the list, so
        // the index stays right while the chip behind it changes.
        b->onTap = [this, index] { onChipTap(index); };
        b->show();
        buttons_.push_back(b);
    }
    for (size_t i = 0; i < chips_.size(); ++i) {
        PaymentChipButton* b = buttons_[i];
        const PaymentAccountChipsLogic::Chip& chip = chips_[i];
        if (chipKey(b->chip()) != chipKey(chip))
            b->setChip({}); // a different chip now sits here: no animation from the old one
        b->setChip(chip);
        b->setObjectName(chipKey(chip) + QStringLiteral("ChipButton"));
        if (chip.offersActivation) {
            // Copied, since chips_ is replaced by the next rebuild. The spec is present because
            // offersActivation is set for method chips alone.
            const PaymentMethodSpec spec = *chip.spec;
            b->onDoubleTap = [this, spec] {
                if (options_.onActivateMethod)
                    options_.onActivateMethod(spec);
            };
        } else {
            b->onDoubleTap = nullptr;
        }
    }
    static_cast<ChipFlow*>(flow_)->relayout();
    maybeAutoSelect();
}

void PaymentAccountChips::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    maybeAutoSelect();
}

void PaymentAccountChips::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        static_cast<ChipFlow*>(flow_)->relayout();
}

// Called from rebuild and showEvent. The visibility test comes before autoChoice_.update, because
// that call remembers the id it returns and a hidden form would use up its one offer.
void PaymentAccountChips::maybeAutoSelect()
{
    // Chosen only once shown: a form built hidden gets its choice when it appears.
    if (!isVisible() || !options_.autoSelectSole)
        return;
    const std::optional<CashAccount> sole = autoChoice_.update(accounts_, selected_, credit_);
    if (!sole)
        return;
    QPointer<PaymentAccountChips> self(this);
    // Deferred to the event loop, so the form is not called back from inside its own setSelection.
    // By then the chips may be gone or hidden, or the form may hold a choice, hence the second
    // check.
    QTimer::singleShot(0, this, [self, account = *sole] {
        if (!self || !self->isVisible()
            || !PaymentAccountChipsLogic::nothingChosen(self->selected_, self->credit_))
            return;
        if (self->onSelected_)
            self->onSelected_(account);
    });
}

void PaymentAccountChips::onChipTap(int index)
{
    if (index < 0 || size_t(index) >= chips_.size())
        return;
    // tap holds its own copy of the account, so the reference given to onSelected_ stays valid
    // when the form answers with setSelection and chips_ is rebuilt.
    const PaymentAccountChipsLogic::Tap tap = PaymentAccountChipsLogic::tap(chips_[size_t(index)], options_.lockUnactivated);
    switch (tap.action) {
    case PaymentAccountChipsLogic::Tap::Action::activationRequired:
        if (options_.onActivationRequired)
            options_.onActivationRequired(tap.message);
        else
            setBanner(tap.message);
        return;
    case PaymentAccountChipsLogic::Tap::Action::selectCredit:
        setBanner({});
        if (options_.onSelectCredit)
            options_.onSelectCredit();
        return;
    case PaymentAccountChipsLogic::Tap::Action::select:
        setBanner({});
        if (tap.account && onSelected_)
            onSelected_(*tap.account);
        return;
    }
}

void PaymentAccountChips::setBanner(const QString& message)
{
    banner_->setMessage(message);
}

} // namespace kivora
