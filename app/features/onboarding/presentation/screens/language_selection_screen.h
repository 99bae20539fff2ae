#pragma once

#include "core/services/app_language.h"
#include "shared/routing/routed_screen.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;

namespace kivora {

class OnboardingButton;
class OnboardingPage;

// The first question after the splash: English or Kiswahili. The screen speaks the language
// picked on it at once; the choice is stored only on Continue, after the screen has faded out,
// and then `onContinue` leads on. A store that fails fades the screen back in, ready again.
class LanguageSelectionScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> onContinue;
        // Stores and applies the language (the localization service by default).
        std::function<QCoro::Task<>(AppLanguage)> setLanguage;
    };
    explicit LanguageSelectionScreen(Hooks hooks, QWidget* parent = nullptr);

    AppLanguage selected() const { return selected_; }
    bool isLeaving() const { return leaving_; }
    void selectLanguage(AppLanguage language);
    QCoro::Task<> continueOn();

private:
    void retranslate();
    QCoro::Task<> openHelp();

    Hooks hooks_;
    AppLanguage selected_;
    bool leaving_ = false;
    OnboardingPage* page_;
    QGraphicsOpacityEffect* fade_;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* section_;
    QLabel* hint_;
    QWidget* englishCard_;
    QWidget* swahiliCard_;
    OnboardingButton* continue_;
};

} // namespace kivora
