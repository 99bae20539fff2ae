/*
 * Shows one of three views in a stack: the update notice, the lock screen or the routed
 * application. Changes of the lock and of the version status both lead to rebuild, which picks the
 * view by that priority and creates or deletes the two covering screens, while the routed view is
 * built once and kept. Language changes go to the routed view only. An event filter on the
 * top-level window turns minimising and restoring into the pause and resume calls.
 */
#include "config/kivora_app.h"

#include "config/screen_links.h"
#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/services/version_gate_service.h"
#include "shared/routing/placeholder_page.h"
#include "shared/routing/router_view.h"
#include "shared/screens/update_required_screen.h"

#include <QEvent>
#include <QLocale>
#include <QStackedLayout>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace kivora {

namespace {

void tellLanguageChanged(QWidget* root)
{
    // Screens re-apply their texts on this event; the pages themselves stay.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(root, &change);
    // findChildren returns the whole tree below the root, not just direct children, so nested
    // widgets are told as well.
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        QEvent each(QEvent::LanguageChange);
        QCoreApplication::sendEvent(child, &each);
    }
}

} // namespace

KivoraApp::KivoraApp(Services services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("kivoraApp"));
    installScreenLinks();
    // Without a lock the member that stays false stands in, so the code below can read `locked`
    // without a null test.
    if (services_.locked == nullptr) {
        services_.locked = &notLocked_;
    }
    // Taken before any change can arrive, because only a start in the locked state leads to the
    // move home after the first unlock.
    startedLocked_ = services_.locked->value();
    connect(services_.locked, &ValueNotifierBase::changed, this, &KivoraApp::onLockStateChanged);
    connect(services_.locked, &ValueNotifierBase::changed, this, &KivoraApp::rebuild);
    connect(&VersionGateService::statusNotifier(), &ValueNotifierBase::changed, this,
        &KivoraApp::rebuild);
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this,
        &KivoraApp::applyLanguage);

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setStackingMode(QStackedLayout::StackOne);

    // The routed application, built once and kept.
    routerView_ = new RouterView(*services_.router);
    routerView_->setReduceMotion([this] { return reduceMotion(); });
    // The wrapper may return a different widget, and that one becomes the page of the stack;
    // routerView_ still points to the inner view.
    routed_ = services_.wrapRouted ? services_.wrapRouted(routerView_) : routerView_;
    routed_->setObjectName(routed_->objectName().isEmpty() ? QStringLiteral("routedView")
                                                           : routed_->objectName());
    stack_->addWidget(routed_);
    applyLanguage();
    rebuild();
}

KivoraApp::~KivoraApp() = default;

KivoraApp::Shown KivoraApp::shown() const
{
    // The second test keeps an empty pointer from counting as a match.
    if (stack_->currentWidget() == updateView_.data() && updateView_) {
        return Shown::updateRequired;
    }
    if (stack_->currentWidget() == lockView_.data() && lockView_) {
        return Shown::locked;
    }
    return Shown::routed;
}

bool KivoraApp::reduceMotion() const
{
    const bool setting = services_.reducedMotion != nullptr && services_.reducedMotion->value();
    return setting || (services_.platformReducesMotion && services_.platformReducesMotion());
}

void KivoraApp::rebuild()
{
    const VersionGateStatus& status = VersionGateService::statusNotifier().value();
    // Returns early, so an existing lock screen is left in place underneath and is dealt with once
    // the block is lifted.
    if (status.tier == VersionGateTier::hardBlock) {
        if (!updateView_) {
            updateView_ = new UpdateRequiredScreen(status);
            // Its own frame: not the routed view's language settings.
            updateView_->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            stack_->addWidget(updateView_);
        }
        stack_->setCurrentWidget(updateView_);
        updateView_->setFocus();
        return;
    }
    if (updateView_) {
        // Deleting the widget takes it out of the stack and clears the QPointer, so a later block
        // builds a new screen.
        delete updateView_.data();
    }
    if (services_.locked->value()) {
        if (!lockView_) {
            // A missing factory and one that returns null both end in the placeholder, so a locked
            // app covers the routed view in either case.
            lockView_ = services_.buildLockScreen ? services_.buildLockScreen() : nullptr;
            if (!lockView_) {
                lockView_ = new PlaceholderPage(QStringLiteral("PinLockScreen"));
            }
            lockView_->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            stack_->addWidget(lockView_);
        }
        stack_->setCurrentWidget(lockView_);
        lockView_->setFocus();
        return;
    }
    if (lockView_) {
        delete lockView_.data();
    }
    // Back as it was: same pages, same typed text.
    stack_->setCurrentWidget(routed_);
}

void KivoraApp::onLockStateChanged()
{
    if (services_.locked->value()) {
        return;
    }
    // Only the first unlock after a locked start goes home. Later unlocks leave the user on the
    // page they were on.
    if (!startedLocked_ || firstUnlockHandled_) {
        return;
    }
    firstUnlockHandled_ = true;
    // Two frames later, when the routed view has shown itself again.
    QPointer<KivoraApp> self(this);
    // Each zero timer waits for another pass of the event loop. The app may be gone or signed out
    // by then, so both are checked inside, not here.
    QTimer::singleShot(0, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (!self || !self->services_.isSignedIn || !self->services_.isSignedIn()) {
                return;
            }
            self->services_.router->go(QStringLiteral("/"));
        });
    });
}

void KivoraApp::applyLanguage()
{
    const QLocale locale = LocalizationService::isSwahili() ? QLocale(QLocale::Swahili)
                                                            : QLocale(QLocale::English);
    // On the routed view only: QLocale::setDefault would change how numbers parse everywhere.
    if (routed_->locale() != locale) {
        routed_->setLocale(locale);
    }
    // Sent even when the locale is unchanged, so the texts are applied again in any case.
    tellLanguageChanged(routed_);
}

void KivoraApp::applicationPaused()
{
    if (services_.lockApp) {
        services_.lockApp();
    }
}

void KivoraApp::applicationResumed()
{
    // The version check does not depend on sign-in; the sync does.
    if (services_.checkVersion) {
        services_.checkVersion();
    }
    if (services_.isSignedIn && services_.isSignedIn() && services_.syncNow) {
        services_.syncNow();
    }
}

void KivoraApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget may have been placed in another window since the last show, so the window is
    // looked up again each time.
    watchWindow();
}

void KivoraApp::watchWindow()
{
    QWidget* top = window();
    if (top == this || top == watchedWindow_) {
        return;
    }
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = top;
    // Records the present state, so that the first event is compared with what is really the case.
    windowMinimised_ = top->isMinimized();
    top->installEventFilter(this);
}

bool KivoraApp::eventFilter(QObject* watched, QEvent* event)
{
    // Qt on X11 reports only active and inactive; leaving is the window being minimised,
    // returning is its leaving the minimised state.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        const bool minimised = watchedWindow_->isMinimized();
        // This event also comes for maximising. Comparing with the stored flag means one pause per
        // minimising and one resume per restoring.
        if (minimised && !windowMinimised_) {
            windowMinimised_ = true;
            applicationPaused();
        } else if (!minimised && windowMinimised_) {
            windowMinimised_ = false;
            applicationResumed();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kivora
