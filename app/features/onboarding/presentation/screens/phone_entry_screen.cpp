/*
 * Runs the phone number step from entry to the next route. The constructor builds the widgets,
 * restores a number already in the onboarding state and finishes with setCountry() and refresh(),
 * which between them fill in the texts. Later changes of the notifier, the connection or
 * fieldError_ come back through refresh(), which redraws everything from the current state.
 * submit() checks the connection, validates, stores the composed number, awaits the lookup and
 * chooses the route from the flags the lookup leaves in the state.
 */
#include "features/onboarding/presentation/screens/phone_entry_screen.h"

#include "core/services/localization_service.h"
#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "features/onboarding/presentation/screens/phone_entry_logic.h"
#include "features/onboarding/presentation/widgets/country_picker_sheet.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pin_and_flag.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

// country_ needs a value before the body runs: the flag and calling code are first built from it,
// and the prefill falls back on it when no country matches the stored phone.
PhoneEntryScreen::PhoneEntryScreen(OnboardingScreenContext context, bool switchAccount, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
    , switchAccount_(switchAccount)
    , country_(CountryPickerLogic::tanzania())
{
    setObjectName(QStringLiteral("phoneEntryScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new OnboardingPage(OnboardingImages::signUpProvider(), this);
    outer->addWidget(page_);
    page_->setBackButton([this] { handleSystemBack(); });
    // When switching accounts the page shows no back button, but the back handler below still
    // reaches handleSystemBack(), which then goes to "/".
    page_->setBackVisible(!switchAccount_);
    page_->setHelpButton(QString(), [this] {
        HelpLink::open(this,
            t("Hello Kivora Help Desk, I need help with registration.",
                "Habari Kivora Help Desk, nahitaji msaada wa kujiandikisha."),
            HelpLink::failureText(swahili()));
    });
    new OnboardingBackHandler(this, [this] { handleSystemBack(); });

    QWidget* content = page_->contentWidget();
    QVBoxLayout* col = page_->column();
    title_ = onboardingText(QString(), 24, 800, QColor(AppColors::navy), Qt::AlignCenter, content);
    subtitle_
        = onboardingText(QString(), 15, 500, QColor(AppColors::muted), Qt::AlignCenter, content);
    fieldLabel_
        = onboardingText(QString(), 12, 700, QColor(AppColors::muted), Qt::AlignLeft, content);
    box_ = new QWidget(content);
    box_->setObjectName(QStringLiteral("phoneInputBox"));
    box_->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(6, 0, 12, 0);
    row->setSpacing(6);
    countryButton_ = new QPushButton(box_);
    countryButton_->setObjectName(QStringLiteral("countrySelectorButton"));
    countryButton_->setCursor(Qt::PointingHandCursor);
    countryButton_->setMinimumHeight(44);
    countryButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none;"
                       " border-radius: 10px; padding: 0 6px; }"
                       "QPushButton:focus { background: %1; }"
                       "QPushButton:hover { background: %2; }")
            .arg(AppColors::css(AppColors::primaryContainer),
                AppColors::css(AppColors::paleSurface)));
    auto* crow = new QHBoxLayout(countryButton_);
    crow->setContentsMargins(8, 0, 4, 0);
    crow->setSpacing(6);
    flag_ = new FlagIcon(country_.isoCode, 16, countryButton_);
    // The flag, the code and the arrow lie on top of the button. Letting the mouse through makes
    // clicks and hover belong to the button wherever it is hit.
    flag_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dial_ = onboardingText(
        country_.dialCode, 15, 700, QColor(AppColors::navy), Qt::AlignVCenter, countryButton_);
    dial_->setWordWrap(false);
    dial_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* arrow = new QLabel(countryButton_);
    arrow->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("keyboard_arrow_down"), 20, QColor(AppColors::muted), devicePixelRatioF()));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    crow->addWidget(flag_);
    crow->addWidget(dial_);
    crow->addWidget(arrow);
    // A QPushButton takes its size hint from its own text and icon, both empty here, and not from
    // the layout placed inside it. The minimum width keeps room for the flag, code and arrow.
    countryButton_->setMinimumWidth(110);
    row->addWidget(countryButton_);
    auto* divider = new QWidget(box_);
    divider->setFixedSize(1, 26);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
    row->addWidget(divider);
    number_ = new QLineEdit(box_);
    number_->setObjectName(QStringLiteral("phoneNumberLineEdit"));
    number_->setMinimumHeight(52);
    // This only suggests a keypad to on-screen keyboards; the filter on textEdited below is what
    // keeps other characters out.
    number_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    number_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                       " font-size: 16px; font-weight: 500; padding-left: 6px; }")
            .arg(AppColors::css(AppColors::navy)));
    row->addWidget(number_, 1);
    errorLine_
        = onboardingText(QString(), 12, 600, QColor(AppColors::error), Qt::AlignLeft, content);
    errorLine_->setObjectName(QStringLiteral("phoneErrorLabel"));
    errorLine_->hide();
    auto* privacyRow = new QHBoxLayout;
    privacyRow->setSpacing(6);
    auto* lock = new QLabel(content);
    lock->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("lock"), 14, QColor(AppColors::muted), devicePixelRatioF()));
    privacy_ = onboardingText(
        QString(), 13, 500, QColor(AppColors::muted), Qt::AlignLeft | Qt::AlignVCenter, content);
    privacyRow->addWidget(lock, 0, Qt::AlignTop);
    privacyRow->addWidget(privacy_, 1);
    offline_ = new OnboardingOfflineBanner(std::nullopt, QString(), content);
    error_ = new OnboardingErrorBanner(QString(), content);
    continue_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), content);
    continue_->setObjectName(QStringLiteral("phoneContinueButton"));

    col->addWidget(title_);
    col->addWidget(subtitle_);
    col->addSpacing(6);
    col->addWidget(fieldLabel_);
    col->addWidget(box_);
    col->addWidget(errorLine_);
    col->addLayout(privacyRow);
    col->addWidget(offline_);
    col->addWidget(error_);
    col->addSpacing(4);
    col->addWidget(continue_);
    col->addStretch(1);
    setTabOrder(countryButton_, number_);
    setTabOrder(number_, continue_);

    // The returned tasks are dropped here. A QCoro task starts at once and runs on without its
    // handle, so both coroutines must check for themselves that the screen still exists after each
    // wait.
    connect(countryButton_, &QPushButton::clicked, this, [this] { pickCountry(); });
    connect(continue_, &QPushButton::clicked, this, [this] { submit(); });
    // Enter obeys the same enabled state as the Continue button, so it can't submit while that
    // button is disabled.
    connect(number_, &QLineEdit::returnPressed, this, [this] {
        if (continue_->isEnabled())
            submit();
    });
    // textEdited reports the user's edits and not setText(), so putting the filtered text back
    // doesn't run this handler again.
    connect(number_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only digits and the separators the number may be written with; the rest is dropped.
        const QString kept = PhoneEntryLogic::filterTyped(text);
        if (kept != text) {
            // setText() moves the cursor to the end, so it is put back by the number of characters
            // dropped. Typing "a" into "0712" after the "07" gives "07a12" with the cursor at 3;
            // one character goes and the cursor returns to 2.
            const int cursor = number_->cursorPosition() - int(text.size() - kept.size());
            number_->setText(kept);
            number_->setCursorPosition(std::max(0, cursor));
        }
    });
    // textChanged also covers text set by code. The old error goes at the first change, and
    // refresh() runs only if there was one, not at every keystroke.
    connect(number_, &QLineEdit::textChanged, this, [this] {
        if (fieldError_) {
            fieldError_.reset();
            refresh();
        }
    });
    number_->installEventFilter(this);
    if (OnboardingNotifier* n = context_.notifier()) {
        connect(n, &OnboardingNotifier::changed, this, &PhoneEntryScreen::refresh);
        const PhoneEntryLogic::Prefill prefill = PhoneEntryLogic::prefill(n->state().phone, country_);
        country_ = prefill.country;
        // filterTyped() serves only as a test here: a rest without a digit or separator leaves the
        // field blank, and any other goes in just as it was stored.
        number_->setText(PhoneEntryLogic::filterTyped(prefill.fieldText).isEmpty() ? QString() : prefill.fieldText);
    }
    if (context_.online)
        connect(context_.online, &ValueNotifierBase::changed, this, &PhoneEntryScreen::refresh);
    // The prefill may have replaced country_ after the flag and code were built, so they are
    // brought into line here, together with the field's hint.
    setCountry(country_);
    refresh();
}

bool PhoneEntryScreen::swahili() const
{
    const OnboardingNotifier* n = context_.notifier();
    return n && n->state().language == AppLanguage::swahili;
}

QString PhoneEntryScreen::t(const char* en, const char* sw) const
{
    return swahili() ? QString::fromUtf8(sw) : QString::fromUtf8(en);
}

// The flag limits this to the first showing, so coming back to the screen neither moves the focus
// nor sets the language again. The zero timer puts the language change off until control returns
// to the event loop, after the show event has been dealt with.
void PhoneEntryScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (languageAligned_)
        return;
    languageAligned_ = true;
    number_->setFocus(Qt::OtherFocusReason);
    QPointer<PhoneEntryScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (OnboardingNotifier* n = self->context_.notifier())
            n->selectLanguage(LocalizationService::language());
    });
}

// Only watches the field's focus to redraw the box around it; the event itself still goes on to
// the field.
bool PhoneEntryScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == number_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        restyleBox();
    return QWidget::eventFilter(watched, event);
}

// The old flag is deleted, which also takes it out of the layout, and the new one goes in at index
// 0 to stay left of the code. The field's error is not touched, so a caller that changes the
// country must validate again, as pickCountry() does.
void PhoneEntryScreen::setCountry(const PhoneCountry& country)
{
    country_ = country;
    delete flag_;
    flag_ = new FlagIcon(country.isoCode, 16, countryButton_);
    flag_->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QHBoxLayout*>(countryButton_->layout())->insertWidget(0, flag_);
    dial_->setText(country.dialCode);
    number_->setPlaceholderText(PhoneEntryLogic::hintFor(country.dialCode));
}

// A message means the number was refused and nullopt that it was accepted, so a true result in a
// condition stands for failure. The message is also kept in fieldError_ and drawn at once.
std::optional<QString> PhoneEntryScreen::validate()
{
    const std::optional<QString> message
        = OnboardingValidator::validateInternationalPhone(number_->text(), country_.dialCode, swahili());
    fieldError_ = message;
    refresh();
    return message;
}

// An error outranks focus: a focused field with an error gets the error colour, not the primary
// one. The label above follows focus alone. The id selector keeps the border off the widgets
// inside the box.
void PhoneEntryScreen::restyleBox()
{
    QString border = QStringLiteral("1px solid %1").arg(AppColors::css(AppColors::outline));
    if (fieldError_)
        border = QStringLiteral("1.5px solid %1").arg(AppColors::css(AppColors::error));
    else if (number_->hasFocus())
        border = QStringLiteral("1.5px solid %1").arg(AppColors::css(AppColors::primary));
    box_->setStyleSheet(
        QStringLiteral("#phoneInputBox { background: %1; border: %2; border-radius: 14px; }")
            .arg(AppColors::css(AppColors::surface), border));
    QPalette pal = fieldLabel_->palette();
    pal.setColor(QPalette::WindowText,
        number_->hasFocus() ? QColor(AppColors::navy) : QColor(AppColors::muted));
    fieldLabel_->setPalette(pal);
}

void PhoneEntryScreen::refresh()
{
    const OnboardingNotifier* n = context_.notifier();
    const bool loading = n && n->state().isLoading;
    title_->setText(t("Let's start with your number?", "Tuanze na namba yako ya simu?"));
    subtitle_->setText(t("Enter your phone number to get started.", "Weka namba yako ya simu ili uanze."));
    fieldLabel_->setText(t("Phone number", "Namba ya simu").toUpper());
    privacy_->setText(t("Your number is kept private and secure.", "Namba yako inabaki siri na salama."));
    page_->setHelpLabel(t("Help", "Msaada"));
    offline_->setTexts(t("No internet connection", "Hakuna mtandao"),
        t("Please connect to the internet and try again.", "Tafadhali unganisha mtandao na ujaribu tena."));
    offline_->setVisible(!context_.isOnline());
    // The notifier's message goes to the banner, while fieldError_, set by validate(), goes to the
    // line under the field; both can show at once.
    const std::optional<QString> message = n ? n->state().errorMessage : std::nullopt;
    error_->setVisible(message.has_value());
    if (message)
        error_->setMessage(*message);
    continue_->setText(t("Continue", "Endelea"));
    continue_->setBusy(loading);
    // While the notifier is loading, the number and the country are locked, so what is on screen
    // stays the number being looked up.
    number_->setEnabled(!loading);
    countryButton_->setEnabled(!loading);
    errorLine_->setText(fieldError_.value_or(QString()));
    errorLine_->setVisible(fieldError_.has_value());
    // Must come after any change of fieldError_, since the border colour depends on it.
    restyleBox();
}

QCoro::Task<> PhoneEntryScreen::submit()
{
    // One submit at a time: a second press while the connection check runs does nothing.
    if (submitting_)
        co_return;
    // Set before the first wait, because the busy look depends on the notifier's isLoading and not
    // on this check. Each early return below must clear it while the screen exists, or Continue
    // would stop working.
    submitting_ = true;
    QPointer<PhoneEntryScreen> self(this);
    const bool online = co_await ensureOnlineForAction(self.data());
    // The screen may be destroyed during a wait, so no member may be touched before this test. The
    // flag then needs no reset, as it is gone with the screen.
    if (!self)
        co_return;
    // Validation is skipped when offline, so a failed connection check puts no error under the
    // field.
    if (!online || validate()) {
        submitting_ = false;
        co_return;
    }
    OnboardingNotifier* n = context_.notifier();
    if (!n) {
        submitting_ = false;
        co_return;
    }
    const QString number = PhoneEntryLogic::composeNumber(number_->text(), country_.dialCode);
    // lookupPhone() takes no argument, so the number has to be in the state before it is called.
    n->setPhone(number);
    co_await n->lookupPhone();
    if (!self)
        co_return;
    submitting_ = false;
    const OnboardingState& state = context_.notifier()->state();
    // On an error the user stays here with the number still in the field, and refresh() shows the
    // message in the banner.
    if (state.errorMessage)
        co_return;
    if (state.isReturningUser)
        context_.goTo(QStringLiteral("/pin-login"));
    else if (state.isTeamMember)
        context_.goTo(QStringLiteral("/team-setup"));
    else
        context_.goTo(QStringLiteral("/new-user"));
}

// Does nothing while a lookup is loading, since the country belongs to the number being looked up.
QCoro::Task<> PhoneEntryScreen::pickCountry()
{
    const OnboardingNotifier* n = context_.notifier();
    if (n && n->state().isLoading)
        co_return;
    QPointer<PhoneEntryScreen> self(this);
    const std::optional<PhoneCountry> picked
        = co_await CountryPickerSheet::pickPhoneCountry(this, CountryPickerLogic::phoneCountries(), swahili());
    // Closing the sheet without a choice leaves the country and any error as they were.
    if (!self || !picked)
        co_return;
    setCountry(*picked);
    // Comes after setCountry() because the check uses the calling code of country_; an error found
    // under the previous country is replaced or cleared.
    validate();
    number_->setFocus(Qt::OtherFocusReason);
}

// Switching accounts leaves for "/" without touching the onboarding state. Otherwise the state is
// taken back to the intro before the route changes, so that the two agree.
void PhoneEntryScreen::handleSystemBack()
{
    if (switchAccount_) {
        context_.goTo(QStringLiteral("/"));
        return;
    }
    if (OnboardingNotifier* n = context_.notifier())
        n->retreatToIntro();
    context_.goTo(QStringLiteral("/intro"));
}

bool PhoneEntryScreen::handleBack()
{
    handleSystemBack();
    return true;
}

} // namespace kivora
