#pragma once

#include "core/utils/value_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace kivora {

class Router;
class RouterView;
class UpdateRequiredScreen;

// The root view: the update-required screen over everything, then the lock screen, then the
// routed application. The routed view stays alive, hidden, under the other two, so a lock or
// an update notice never loses a half-typed sale. It also follows the window's life: minimising
// it counts as leaving (the lock), restoring it as returning (a version check and a sync).
class KivoraApp : public QWidget {
    Q_OBJECT
public:
    struct Services {
        Router* router = nullptr;
        // The app lock; false when none is given.
        ValueNotifier<bool>* locked = nullptr;
        std::function<void()> lockApp;
        ValueNotifier<bool>* reducedMotion = nullptr;
        // The platform asks for no animations.
        std::function<bool()> platformReducesMotion;
        std::function<bool()> isSignedIn;
        std::function<void()> checkVersion;
        std::function<void()> syncNow;
        std::function<QWidget*()> buildLockScreen;
        // Wraps the routed view (the overlay host); none leaves it as it is.
        std::function<QWidget*(QWidget* routed)> wrapRouted;
    };

    explicit KivoraApp(Services services, QWidget* parent = nullptr);
    ~KivoraApp() override;

    enum class Shown { routed, locked, updateRequired };
    Shown shown() const;
    RouterView* routerView() const { return routerView_; }
    QWidget* routedView() const { return routed_; }
    bool startedLocked() const { return startedLocked_; }

    // The window's life, as the desktop reports it here (see the class note).
    void applicationPaused();
    void applicationResumed();

    bool reduceMotion() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void onLockStateChanged();
    void applyLanguage();
    void watchWindow();

    Services services_;
    QStackedLayout* stack_ = nullptr;
    QWidget* routed_ = nullptr;
    RouterView* routerView_ = nullptr;
    QPointer<QWidget> lockView_;
    QPointer<UpdateRequiredScreen> updateView_;
    ValueNotifier<bool> notLocked_ { false };
    bool startedLocked_ = false;
    bool firstUnlockHandled_ = false;
    QPointer<QWidget> watchedWindow_;
    bool windowMinimised_ = false;
};

} // namespace kivora
