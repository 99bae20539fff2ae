#include "features/onboarding/presentation/screens/registration_screen.h"

#include "core/services/online_guard.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "features/onboarding/presentation/screens/bilingual.h"
#include "features/onboarding/presentation/widgets/onboarding_controls.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/presentation/widgets/onboarding_layout.h"
#include "features/onboarding/providers/onboarding_providers.h"

#include <QVBoxLayout>

namespace kivora {

RegistrationScreen::RegistrationScreen(ProviderContainer& container, GoFunction go, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , go_(std::move(go))
    , notifier_(container.read(onboardingNotifierProvider))
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("RegistrationScreen { background: white; }"));
}

void RegistrationScreen::setUpPage(std::function<QString(bool swahili)> helpMessage)
{
    helpMessage_ = std::move(helpMessage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new OnboardingPage(OnboardingImages::signUpProvider(), this);
    layout->addWidget(page_);
    page_->setBackButton([this] { back(); });
    page_->setHelpButton(bilingual(swahili(), "Help", "Msaada"), [this] {
        const bool sw = swahili();
        HelpLink::open(this, helpMessage_(sw), HelpLink::failureText(sw)); // not awaited
    });
    backHandler_ = new OnboardingBackHandler(this, [this] { back(); });
    connect(notifier_.data(), &OnboardingNotifier::changed, this, [this] {
        page_->setHelpLabel(bilingual(swahili(), "Help", "Msaada"));
        refresh();
    });
}

QVBoxLayout* RegistrationScreen::column() const
{
    return page_->column();
}

const OnboardingState& RegistrationScreen::state() const
{
    return notifier_->state();
}

QCoro::Task<bool> RegistrationScreen::ensureOnline()
{
    QPointer<RegistrationScreen> self(this);
    bool online = true;
    try {
        online = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    } catch (const ConnectivityUnavailableError&) {
        // No monitor installed: nothing says the device is offline.
        online = true;
    }
    if (self && online != online_) {
        online_ = online;
        refresh();
    }
    co_return online;
}

void RegistrationScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!checkedOnline_) {
        checkedOnline_ = true;
        checkOnline(); // not awaited
    }
}

QCoro::Task<> RegistrationScreen::checkOnline()
{
    QPointer<RegistrationScreen> self(this);
    bool online = true;
    try {
        online = co_await OnlineGuard::isDeviceOnline();
    } catch (...) {
        online = true;
    }
    if (self && online != online_) {
        online_ = online;
        refresh();
    }
}

} // namespace kivora
