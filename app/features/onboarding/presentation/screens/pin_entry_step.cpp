/*
 * Lays out one column for a PIN step and offers setters that push texts, refusals, failures,
 * offline and busy state into it. The constructor adds the rows in display order, with blank texts
 * and each banner hidden, so the owner calls setTexts() and then whichever setters its state
 * needs. Data only flows inwards: nothing is connected here, and the owner listens to the entry,
 * the e-mail field and the button through the header's accessors.
 */
#include "features/onboarding/presentation/screens/pin_entry_step.h"

#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/sign_in/onboarding_controls.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivora {

PinEntryStep::PinEntryStep(Parts parts, QWidget* parent)
    : QWidget(parent)
{
    // The role "newPin" gives the step the object name "newPinStepWidget", so two steps on one
    // screen stay apart as long as their roles differ.
    setObjectName(parts.pinRole + QStringLiteral("StepWidget"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    if (parts.lockIcon) {
        auto* lock = new QWidget(this);
        lock->setFixedSize(56, 56);
        // A radius of 28 on a 56 px square makes a circle; the 14 px margins below leave 28 px for
        // the icon.
        lock->setStyleSheet(QStringLiteral("background: %1; border-radius: 28px;")
                                .arg(AppColors::css(AppColors::primaryContainer)));
        auto* lockLayout = new QVBoxLayout(lock);
        lockLayout->setContentsMargins(14, 14, 14, 14);
        auto* icon = new QLabel(lock);
        icon->setPixmap(
            MaterialIcons::pixmap(QStringLiteral("lock"), 28, QColor(AppColors::navy), 2.0));
        icon->setScaledContents(true);
        lockLayout->addWidget(icon);
        col->addWidget(lock, 0, Qt::AlignHCenter);
    }
    title_ = onboardingText(QString(), 24, 800, AppColors::navy, Qt::AlignCenter, this);
    title_->setWordWrap(true);
    col->addWidget(title_);
    line_ = onboardingText(QString(), 14, 400, AppColors::muted, Qt::AlignCenter, this);
    line_->setWordWrap(true);
    col->addWidget(line_);
    // Without the field both email_ and emailBanner_ stay null, so a caller of email() has to
    // allow for null.
    if (parts.emailField) {
        email_ = new OnboardingField(QStringLiteral("email"), QString(), QString(), this);
        email_->setPrefixIcon(QStringLiteral("alternate_email"));
        email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        col->addWidget(email_);
        emailBanner_ = new OnboardingErrorBanner(QString(), this);
        emailBanner_->hide();
        col->addWidget(emailBanner_);
    }
    caption_ = onboardingText(QString(), 13, 700, AppColors::navy, Qt::AlignCenter, this);
    col->addWidget(caption_);
    pin_ = new PinDotsInput(parts.pinRole, 4, this);
    pin_->setAutofocus(true);
    col->addWidget(pin_);
    refusal_ = new OnboardingErrorBanner(QString(), this);
    refusal_->hide();
    col->addWidget(refusal_);
    error_ = new OnboardingErrorBanner(QString(), this);
    error_->hide();
    col->addWidget(error_);
    offline_ = new OnboardingOfflineBanner(std::nullopt, QString(), this);
    offline_->hide();
    col->addWidget(offline_);
    button_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), this);
    button_->setObjectName(parts.buttonName);
    col->addWidget(button_);
    // Steps share the height of the tallest: a shorter one keeps its rows together at the top.
    col->addStretch(1);
}

void PinEntryStep::setTexts(
    const QString& title, const QString& line, const QString& caption, const QString& button)
{
    title_->setText(title);
    line_->setText(line);
    caption_->setText(caption);
    // "Save & Continue": an ampersand in a button's text would mark a shortcut key.
    button_->setText(QString(button).replace(u'&', QStringLiteral("&&")));
}

void PinEntryStep::setRefusal(const std::optional<QString>& refusal)
{
    // The presence of a value decides, not its text: an empty string still shows the banner. The
    // banner and the entry's red state change together.
    refusal_->setVisible(refusal.has_value());
    refusal_->setMessage(refusal.value_or(QString()));
    pin_->setHasError(refusal.has_value());
}

void PinEntryStep::setEmailRefusal(const std::optional<QString>& refusal)
{
    // A step built without the e-mail field has no banner, so the call does nothing there.
    if (!emailBanner_) {
        return;
    }
    emailBanner_->setVisible(refusal.has_value());
    emailBanner_->setMessage(refusal.value_or(QString()));
}

void PinEntryStep::setErrorMessage(const std::optional<QString>& message)
{
    error_->setVisible(message.has_value());
    error_->setMessage(message.value_or(QString()));
}

void PinEntryStep::setOffline(
    bool show, const std::optional<QString>& title, const QString& message)
{
    // The texts go in before the banner is shown, so it does not appear with the previous ones.
    offline_->setTexts(title, message);
    offline_->setVisible(show);
}

void PinEntryStep::setBusy(bool busy, bool spinner)
{
    // The entry follows `busy` alone: setBusy(true, false) locks it but leaves the button without
    // a spinner.
    pin_->setEnabled(!busy);
    button_->setBusy(busy && spinner);
}

} // namespace kivora
