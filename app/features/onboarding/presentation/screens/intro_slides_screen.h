#pragma once

#include "shared/routing/routed_screen.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QPropertyAnimation;

namespace kivora {

class OnboardingBackHandler;
class OnboardingButton;
class OnboardingTopButton;

// Five full-window slides, one problem the program solves on each, before the phone number.
// They follow the program's language and change at once with it. Back on the first slide and
// the primary button on the last leave through the callbacks; elsewhere they move one slide.
// A horizontal drag swipes between slides.
class IntroSlidesScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> onNext;
        std::function<void()> onBack;
    };
    explicit IntroSlidesScreen(Hooks hooks, QWidget* parent = nullptr);

    static constexpr int slideCount = 5;
    int page() const { return page_; }
    void primaryAction();
    void handleSystemBack();
    // Moves to a slide as a swipe does (animated unless motion is reduced).
    void goToPage(int page);
    bool handleBack() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onPageChanged(int page);
    void retranslate();
    void placeStrip(double offsetPx);

    Hooks hooks_;
    int page_ = 0;
    QWidget* strip_;
    QList<QWidget*> slides_;
    QWidget* dots_;
    OnboardingTopButton* back_;
    OnboardingTopButton* help_;
    OnboardingButton* primary_;
    QPropertyAnimation* move_ = nullptr;
    bool dragging_ = false;
    int dragStartX_ = 0;
    int dragStartStripX_ = 0;
};

} // namespace kivora
