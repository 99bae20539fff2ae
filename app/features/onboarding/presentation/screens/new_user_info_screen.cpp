/*
 * Builds the owner's form once with empty texts, then lets refresh() fill them from the current
 * language and the shared onboarding state. What is typed stays in the fields until submit(),
 * which validates every field, takes the trimmed values from NewUserInfoLogic, writes them to the
 * notifier and goes on to the business step. Going back, or pressing the edit button beside the
 * phone number, returns to the phone step without writing anything.
 */
#include "features/onboarding/presentation/screens/new_user_info_screen.h"

#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/screens/bilingual.h"
#include "features/onboarding/presentation/screens/new_user_info_logic.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/sign_in/onboarding_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

NewUserInfoScreen::NewUserInfoScreen(ProviderContainer& container, GoFunction go, QWidget* parent)
    : RegistrationScreen(container, std::move(go), parent)
{
    setObjectName(QStringLiteral("newUserInfoScreen"));
    // Given as a function of the language rather than as finished text, so the message can be made
    // for the language in force when it is needed.
    setUpPage([](bool sw) {
        return bilingual(sw, "Hello Kivora Help Desk, I need help with registration.",
            "Habari Kivora Help Desk, nahitaji msaada wa kusajili.");
    });
    QVBoxLayout* col = column();

    title_ = onboardingText(QString(), 26, 800, AppColors::navy, Qt::AlignCenter, this);
    title_->setWordWrap(true);
    col->addWidget(title_);
    subtitle_ = onboardingText(QString(), 15, 400, AppColors::muted, Qt::AlignCenter, this);
    subtitle_->setWordWrap(true);
    col->addWidget(subtitle_);

    numberRow_ = new QWidget(this);
    numberRow_->setObjectName(QStringLiteral("enteredNumberWidget"));
    numberRow_->setAttribute(Qt::WA_StyledBackground);
    // The selector must match the object name set above. It limits the border and background to
    // the row itself; without it the labels and the button inside would be styled too.
    numberRow_->setStyleSheet(
        QStringLiteral("#enteredNumberWidget { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }")
            .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline)));
    auto* numberLayout = new QHBoxLayout(numberRow_);
    numberLayout->setContentsMargins(12, 6, 6, 6);
    numberLayout->setSpacing(8);
    auto* phoneIcon = new QLabel(numberRow_);
    phoneIcon->setPixmap(
        MaterialIcons::pixmap(QStringLiteral("phone_iphone"), 18, QColor(AppColors::navy), 2.0));
    phoneIcon->setFixedSize(18, 18);
    // Fits the pixmap to the fixed 18 pixel label, whatever its own pixel size.
    phoneIcon->setScaledContents(true);
    numberLayout->addWidget(phoneIcon);
    numberCaption_ = onboardingText(
        QString(), 13, 500, AppColors::muted, Qt::AlignLeft | Qt::AlignVCenter, numberRow_);
    numberLayout->addWidget(numberCaption_);
    number_ = onboardingText(
        QString(), 14, 700, AppColors::navy, Qt::AlignLeft | Qt::AlignVCenter, numberRow_);
    number_->setObjectName(QStringLiteral("enteredNumberLabel"));
    // The number takes all the spare width, which pushes the edit button to the right end of the
    // row.
    numberLayout->addWidget(number_, 1);
    changeNumber_ = new QToolButton(numberRow_);
    changeNumber_->setObjectName(QStringLiteral("changeNumberButton"));
    changeNumber_->setIcon(
        MaterialIcons::icon(QStringLiteral("edit"), 18, QColor(AppColors::navy)));
    changeNumber_->setAutoRaise(true);
    changeNumber_->setCursor(Qt::PointingHandCursor);
    numberLayout->addWidget(changeNumber_);
    connect(
        changeNumber_, &QToolButton::clicked, this, [this] { this->go(QStringLiteral("/phone")); });
    col->addWidget(numberRow_);

    firstName_ = new OnboardingField(QStringLiteral("firstName"), QString(), QString(), this);
    firstName_->setPrefixIcon(QStringLiteral("badge"));
    firstName_->setAutofocus(true);
    lastName_ = new OnboardingField(QStringLiteral("lastName"), QString(), QString(), this);
    lastName_->setPrefixIcon(QStringLiteral("badge"));
    email_ = new OnboardingField(QStringLiteral("email"), QString(), QString(), this);
    email_->setPrefixIcon(QStringLiteral("alternate_email"));
    // Only advises on-screen keyboards which layout to show. Checking the address is left to the
    // validator.
    email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Submitting from the last field takes the same path as the Continue button, checks included.
    email_->onSubmitted = [this](const QString&) { submit(); };
    // The validators ask for the language each time they run, so a message after a language change
    // comes in the new language. They use the same functions as NewUserInfoLogic, so field and
    // final check agree.
    firstName_->setValidator(
        [this](const QString& t) { return OnboardingValidator::validateName(t, swahili()); });
    lastName_->setValidator(
        [this](const QString& t) { return OnboardingValidator::validateName(t, swahili()); });
    email_->setValidator(
        [this](const QString& t) { return OnboardingValidator::validateEmail(t, swahili()); });
    col->addWidget(firstName_);
    col->addWidget(lastName_);
    col->addWidget(email_);

    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    auto* info = new QLabel(this);
    info->setPixmap(
        MaterialIcons::pixmap(QStringLiteral("info_outline"), 16, QColor(AppColors::muted), 2.0));
    info->setFixedSize(16, 16);
    info->setScaledContents(true);
    noteRow->addWidget(info, 0, Qt::AlignTop);
    note_ = onboardingText(
        QString(), 12, 400, AppColors::muted, Qt::AlignLeft | Qt::AlignVCenter, this);
    note_->setWordWrap(true);
    noteRow->addWidget(note_, 1);
    col->addLayout(noteRow);

    error_ = new OnboardingErrorBanner(QString(), this);
    col->addWidget(error_);
    continue_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), this);
    continue_->setObjectName(QStringLiteral("newUserContinueButton"));
    connect(continue_, &QPushButton::clicked, this, &NewUserInfoScreen::submit);
    col->addWidget(continue_);
    col->addStretch(1);

    // The names come back from the state; the e-mail is always typed again.
    firstName_->lineEdit()->setText(state().firstName);
    lastName_->lineEdit()->setText(state().lastName);
    // Comes last because it writes to nearly every widget made above, and until then the labels
    // are empty.
    refresh();
}

// Sets labels, hints and visibility but never the text in the fields, so it can run again while
// the user is typing without losing input.
void NewUserInfoScreen::refresh()
{
    const bool sw = swahili();
    const OnboardingState& s = state();
    title_->setText(bilingual(sw, "Creating your new Account ", "Tunakutengeneza Account "));
    subtitle_->setText(bilingual(sw, "Welcome! Tell us about yourself. Tailored to your setup ",
        "Karibu! Tuambie kuhusu wewe. Kukupa mipangilio inayokufaa "));
    const QString phone = s.phone.trimmed();
    // The number is trimmed first, so one made only of spaces also hides the whole row, edit
    // button included.
    numberRow_->setVisible(!phone.isEmpty());
    // The two spaces are extra distance between the caption and the number beside it.
    numberCaption_->setText(
        bilingual(sw, "Number you entered", "Namba uliyoingiza") + QStringLiteral("  "));
    number_->setText(phone);
    changeNumber_->setToolTip(bilingual(sw, "Change number", "Badilisha namba"));
    firstName_->setLabel(bilingual(sw, "First name", "Jina la kwanza"));
    firstName_->setHint(bilingual(sw, "e.g. Amina", "mfano Amina"));
    lastName_->setLabel(bilingual(sw, "Last name", "Jina la ukoo"));
    lastName_->setHint(bilingual(sw, "e.g. Mushi", "mfano Mushi"));
    email_->setLabel(bilingual(sw, "EMAIL", "BARUA PEPE"));
    email_->setHint(QStringLiteral("amina@example.com"));
    note_->setText(
        bilingual(sw, "Used for notifications and password.", "Inatumika kwa arifa na nenosiri."));
    // This banner shows the error held in the onboarding state. Messages about a single field
    // appear under that field and don't pass through here.
    error_->setVisible(s.errorMessage.has_value());
    error_->setMessage(s.errorMessage.value_or(QString()));
    continue_->setText(bilingual(sw, "Continue", "Endelea"));
}

void NewUserInfoScreen::submit()
{
    // Every field shows its own message; nothing is stored while one does.
    const bool firstBad = firstName_->validate().has_value();
    const bool lastBad = lastName_->validate().has_value();
    const bool emailBad = email_->validate().has_value();
    // The three results are gathered beforehand on purpose: calling validate() inside this
    // condition would stop at the first bad field and leave the others without a message.
    if (firstBad || lastBad || emailBad) {
        return;
    }
    // Repeats the checks on the same text, but its main use here is the trimmed copy: "  Amina "
    // is stored as "Amina". The copy may be used only after passed().
    const NewUserInfoCheck check = NewUserInfoLogic::check(
        { firstName_->text(), lastName_->text(), email_->text() }, swahili());
    if (!check.passed()) {
        return;
    }
    OnboardingNotifier& n = notifier();
    // All three values are written before the step advances and the route changes, so whatever
    // reads the state after that finds them complete.
    n.setFirstName(check.stored.firstName);
    n.setLastName(check.stored.lastName);
    n.setEmail(check.stored.email);
    n.advanceFromPersonalInfo();
    go(QStringLiteral("/business"));
}

// Unsubmitted input is not written to the state. When the form is built again, the names come from
// what the state holds.
void NewUserInfoScreen::back()
{
    go(QStringLiteral("/phone"));
}

} // namespace kivora
