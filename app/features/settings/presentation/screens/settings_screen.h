#pragma once

#include "core/services/app_language.h"
#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace kivora {

class ProviderContainer;
class Router;

// The settings section at "/settings": the profile card (account details, switching account),
// language, reduced motion and the tour, the owner's data tools, the other devices, the legal
// pages and account deletion, and the maker's links. It stores nothing itself; each page it
// opens is pushed above it.
class SettingsScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    struct Hooks {
        // Opens a web address outside the program; true when it did.
        std::function<QCoro::Task<bool>(QUrl)> launch;
        // Replays the navigation tour of the shell around this page.
        std::function<void()> replayTour;
        // Builds the pages this screen pushes (the data pages may come later).
        std::function<QWidget*(const QString& page, Router& router)> buildPage;
    };

    SettingsScreen(ProviderContainer& container, Router& router, Hooks hooks = {},
        QWidget* parent = nullptr);

    QCoro::Task<void> switchAccount();
    QCoro::Task<void> openLanguagePicker();
    QCoro::Task<void> changeLanguage(AppLanguage language);
    QCoro::Task<void> toggleReducedMotion(bool enabled);
    QCoro::Task<void> openExternalLink(QUrl url);
    // Pushes one of "accountDetails", "dataExport", "auditLog", "legal", "deleteAccount".
    void openPage(const QString& page);

    bool isLanguageBusy() const { return languageBusy_; }
    bool isSwitching() const { return switching_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildProfileCard();
    QWidget* buildBrandRow();
    void showMessage(const QString& message);

    ProviderContainer& container_;
    QPointer<Router> router_;
    Hooks hooks_;
    QScrollArea* scroll_;
    QPointer<QWidget> content_;
    AppLanguage language_;
    bool reducedMotion_;
    bool languageBusy_ = false;
    bool switching_ = false;
    bool rebuildQueued_ = false;
    int topInset_ = 0; // the shell's top bar over the page
};

} // namespace kivora
