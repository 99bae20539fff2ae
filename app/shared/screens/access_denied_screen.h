#pragma once

#include "core/state/provider_container.h"

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace kivora {

// The page at "/access-denied". A member whose record cannot be found sees a recovery view
// (try again, or sign out and start over); anyone else an explanation with their role and a
// way back to the dashboard. It follows the session and the member record by itself.
class AccessDeniedScreen : public QWidget {
public:
    // Navigates to a path; the router supplies its own.
    using GoFunction = std::function<void(const QString& path)>;

    AccessDeniedScreen(ProviderContainer& container, GoFunction go, QWidget* parent = nullptr);
    ~AccessDeniedScreen() override;

    bool isRetrying() const { return retrying_; }

private:
    void rebuild();
    void retrySession();
    void signOut();

    ProviderContainer& container_;
    GoFunction go_;
    bool retrying_ = false;
    bool signingOut_ = false;
    QStackedLayout* stack_ = nullptr;
    QWidget* view_ = nullptr;
};

} // namespace kivora
