/*
 * Offers two language cards and a Continue button on a page that can be faded as a whole. A tap on
 * a card only changes selected_, and retranslate then writes every text from that choice, not from
 * the stored language. continueOn is a coroutine that locks the screen with leaving_, fades the
 * page, stores the choice and then either calls onContinue or unlocks again. retranslate carries
 * both selected_ and leaving_ to the widgets, so it has to run after either changes.
 */
#include "features/onboarding/presentation/screens/language_selection_screen.h"

#include "core/services/localization_service.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pin_and_flag.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_layout.h"
#include "shared/widgets/sign_in/onboarding_timer.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace kivora {

namespace {

// One language: flag, its own name and line, a round mark; the chosen one is navy.
class LanguageCard : public QWidget {
public:
    // A tap doesn't select the card by itself. It calls onTap, and the screen answers through
    // setSelected on both cards, which keeps exactly one of them chosen.
    LanguageCard(const QString& objectName, const QString& flag, const QString& title,
        const QString& subtitle, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setObjectName(objectName);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(72);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(14);
        row->addWidget(new FlagIcon(flag, 22, this));
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        title_ = onboardingText(title, 16, 700, QColor(AppColors::navy), Qt::AlignLeft, this);
        subtitle_
            = onboardingText(subtitle, 13, 500, QColor(AppColors::muted), Qt::AlignLeft, this);
        col->addWidget(title_);
        col->addWidget(subtitle_);
        row->addLayout(col, 1);
        // The round mark is painted, not laid out, so its place must be kept free. Margin and
        // spacing reserve 44 pixels on the right, and the mark starts 41 pixels from the edge.
        row->addSpacing(28);
    }

    void setSelected(bool selected)
    {
        // The labels draw their own text and take their colours from the palette; the card's
        // background and mark are painted from selected_, hence the update() at the end.
        selected_ = selected;
        QPalette t = title_->palette();
        t.setColor(QPalette::WindowText, selected ? QColor(Qt::white) : QColor(AppColors::navy));
        title_->setPalette(t);
        QPalette s = subtitle_->palette();
        s.setColor(QPalette::WindowText,
            selected ? AppColors::withAlpha(AppColors::white, 200) : QColor(AppColors::muted));
        subtitle_->setPalette(s);
        update();
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The body is drawn smaller than the widget: 1 pixel for the border, and 4 at the bottom
        // for the shadow, which is shifted down.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -4);
        if (selected_) {
            AppTheme::paintShadow(
                p, r, 16, { { AppColors::withAlpha(AppColors::navy, 60), QPointF(0, 4), 12 } });
            p.setPen(hasFocus() ? QPen(QColor(AppColors::primary), 2) : Qt::NoPen);
            p.setBrush(QColor(AppColors::navy));
        } else {
            p.setPen(QPen(hasFocus() ? QColor(AppColors::navy) : QColor(AppColors::outline),
                hasFocus() ? 2 : 1));
            p.setBrush(QColor(AppColors::surface));
        }
        p.drawRoundedRect(r, 16, 16);
        const QRectF mark(r.right() - 16 - 24, r.center().y() - 12, 24, 24);
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(AppColors::primary));
            p.drawEllipse(mark);
            MaterialIcons::paint(p, mark.adjusted(3, 3, -3, -3), QStringLiteral("check"),
                QColor(AppColors::navy), 18);
        } else {
            p.setPen(QPen(QColor(AppColors::outlineStrong), 2));
            p.setBrush(Qt::NoBrush);
            // A 2 pixel pen is centred on the outline, so shrinking by 1 keeps the ring as large
            // as the filled mark.
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release arrives here even when the pointer has left the card, so the position is
        // checked; letting go outside cancels the tap.
        if (isEnabled() && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter) {
            if (onTap_)
                onTap_();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // The border is painted from hasFocus(), so a focus change has to repaint the card.
    void focusInEvent(QFocusEvent* e) override
    {
        QWidget::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QWidget::focusOutEvent(e);
        update();
    }

private:
    std::function<void()> onTap_;
    QLabel* title_;
    QLabel* subtitle_;
    bool selected_ = false;
};

} // namespace

LanguageSelectionScreen::LanguageSelectionScreen(Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
    , selected_(LocalizationService::language())
{
    setObjectName(QStringLiteral("languageSelectionScreen"));
    // Filled in here so that continueOn can call setLanguage without a test. onContinue has no
    // default and may stay empty.
    if (!hooks_.setLanguage)
        hooks_.setLanguage = [](AppLanguage l) { return LocalizationService::setLanguage(l); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new OnboardingPage(OnboardingImages::signUpProvider(), this);
    outer->addWidget(page_);
    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(1.0);
    // The effect covers the page and all its children, so one opacity value fades everything.
    page_->setGraphicsEffect(fade_);
    page_->setHelpButton(QString(), [this] { openHelp(); });

    QVBoxLayout* col = page_->column();
    QWidget* content = page_->contentWidget();
    title_ = onboardingText(QString(), 26, 800, QColor(AppColors::navy), Qt::AlignCenter, content);
    subtitle_
        = onboardingText(QString(), 15, 500, QColor(AppColors::muted), Qt::AlignCenter, content);
    section_ = onboardingText(QString(), 14, 700, QColor(AppColors::navy), Qt::AlignLeft, content);
    hint_ = onboardingText(QString(), 13, 500, QColor(AppColors::muted), Qt::AlignLeft, content);
    // Each card keeps its own language in every state, so its texts are given once and retranslate
    // leaves them alone.
    englishCard_ = new LanguageCard(
        QStringLiteral("languageEnglishCard"), QStringLiteral("GB"), QStringLiteral("English"),
        QStringLiteral("Continue in English"), [this] { selectLanguage(AppLanguage::english); },
        content);
    swahiliCard_ = new LanguageCard(
        QStringLiteral("languageSwahiliCard"), QStringLiteral("TZ"), QStringLiteral("Kiswahili"),
        QStringLiteral("Endelea kwa Kiswahili"), [this] { selectLanguage(AppLanguage::swahili); },
        content);
    continue_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), content);
    continue_->setObjectName(QStringLiteral("languageContinueButton"));
    // The returned task can be dropped: a QCoro task starts at once and runs on without its
    // handle.
    connect(continue_, &QPushButton::clicked, this, [this] { continueOn(); });
    col->addWidget(title_);
    col->addWidget(subtitle_);
    col->addSpacing(8);
    col->addWidget(section_);
    col->addWidget(hint_);
    col->addWidget(englishCard_);
    col->addWidget(swahiliCard_);
    col->addSpacing(8);
    col->addWidget(continue_);
    col->addStretch(1);
    setTabOrder(englishCard_, swahiliCard_);
    setTabOrder(swahiliCard_, continue_);
    retranslate();
}

void LanguageSelectionScreen::selectLanguage(AppLanguage language)
{
    // Once leaving, the choice is fixed, so the language that gets stored is the one on display.
    if (leaving_)
        return;
    selected_ = language;
    retranslate();
}

void LanguageSelectionScreen::retranslate()
{
    const bool sw = selected_ == AppLanguage::swahili;
    auto t = [sw](const char* en, const char* s) {
        return sw ? QString::fromUtf8(s) : QString::fromUtf8(en);
    };
    title_->setText(t("Welcome", "Karibu"));
    subtitle_->setText(t("Choose your preferred language.", "Chagua lugha inayokustarehesha."));
    section_->setText(t("Select language", "Chagua lugha"));
    hint_->setText(
        t("You can change this anytime in Settings.", "Unaweza kubadilisha kwenye Mipangilio."));
    continue_->setText(t("Continue", "Endelea"));
    page_->setHelpLabel(t("Help", "Msaada"));
    // The header holds the cards as plain widgets because LanguageCard is local to this file; the
    // constructor puts nothing else in these two members.
    static_cast<LanguageCard*>(englishCard_)->setSelected(!sw);
    static_cast<LanguageCard*>(swahiliCard_)->setSelected(sw);
    englishCard_->setEnabled(!leaving_);
    swahiliCard_->setEnabled(!leaving_);
    continue_->setBusy(leaving_);
}

QCoro::Task<> LanguageSelectionScreen::continueOn()
{
    if (leaving_)
        co_return;
    // Set before the first wait, so a second press during the fade returns at the top instead of
    // storing twice.
    leaving_ = true;
    retranslate();
    // The screen can be deleted during any wait. The pointer then turns null, and no member may be
    // touched after a co_await until it has been checked.
    QPointer<LanguageSelectionScreen> self(this);
    const bool animate = !AppMotion::reduceMotion(this);
    if (animate) {
        // With no start value set, the fade begins at the current opacity. The animation deletes
        // itself when it ends.
        auto* out = new QPropertyAnimation(fade_, "opacity", this);
        out->setDuration(260);
        out->setEndValue(0.0);
        out->setEasingCurve(QEasingCurve::InCubic);
        out->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        fade_->setOpacity(0.0);
    }
    // Matches the length of the fade. Without animation the page vanishes at once, but the same
    // time passes before storing.
    co_await OnboardingTimer::wait(260);
    if (!self)
        co_return;
    // Copies kept in the coroutine, so the function and its argument stay valid if the screen is
    // deleted while the store is running.
    const auto store = hooks_.setLanguage;
    const AppLanguage chosen = selected_;
    bool stored = true;
    try {
        co_await store(chosen);
    } catch (...) {
        stored = false;
    }
    // If the screen has gone by now, the language may well be stored, but onContinue is not
    // called.
    if (!self)
        co_return;
    if (!stored) {
        // Nothing was stored: back to choosing.
        fade_->setOpacity(1.0);
        // Must be reset before retranslate, which enables the cards and ends the button's busy
        // state from it.
        leaving_ = false;
        retranslate();
        co_return;
    }
    // On success leaving_ stays true and the page stays invisible, so nothing can be pressed while
    // the callback leads away.
    if (hooks_.onContinue)
        hooks_.onContinue();
}

QCoro::Task<> LanguageSelectionScreen::openHelp()
{
    // Help follows the language picked on the screen, which may not be stored yet.
    const bool sw = selected_ == AppLanguage::swahili;
    co_await HelpLink::open(this,
        sw ? QStringLiteral("Habari Kivora Help Desk, nahitaji msaada.")
           : QStringLiteral("Hello Kivora Help Desk, I need help."),
        std::nullopt, sw);
}

} // namespace kivora
