#pragma once

#include "features/onboarding/presentation/widgets/onboarding_screen_context.h"
#include "shared/routing/routed_screen.h"

#include <QWidget>

class QLabel;

namespace kivora {

class OnboardingButton;
class OnboardingPage;

// The close of a registration or sign-in: a greeting by first name, three things the program
// does, the business that is ready and "Go to Dashboard". A new owner's button waits, with a
// spinner, until the rights are loaded.
class OnboardingSuccessScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    explicit OnboardingSuccessScreen(OnboardingScreenContext context, QWidget* parent = nullptr);

    bool isReady() const;
    void goBack();
    bool handleBack() override;

private:
    bool swahili() const;
    void refresh();

    OnboardingScreenContext context_;
    OnboardingPage* page_;
    QLabel* title_;
    QLabel* subtitle_;
    QList<QLabel*> featureLabels_;
    QWidget* businessCard_;
    QLabel* businessName_;
    QLabel* businessReady_;
    QLabel* businessPill_;
    QLabel* startLine_;
    OnboardingButton* dashboard_;
};

} // namespace kivora
