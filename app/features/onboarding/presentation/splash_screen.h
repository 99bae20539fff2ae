#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kivora {

class Router;

// The first screen of every start: the brand animation while it decides where the person
// goes, to "/welcome" when nobody is signed in, else to the signed-in user's landing path. It
// navigates exactly once.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        int signedOutMs = 1900;
        int signedInMs = 1500;
        int landingLimitMs = 2500;
        int safetyMs = 4500;
    };
    struct Hooks {
        std::function<void(const QString& location)> go;
        std::function<bool()> isSignedIn;
        std::function<QCoro::Task<std::optional<QString>>()> resolveInitialAuthenticatedPath;
        std::function<void()> warmCache;
        // True shows the animation's end state at once.
        std::function<bool()> reduceMotion;
        Timings timings;
    };

    // The router's go, the sign-in client, the landing-path service, the picture cache.
    static Hooks defaultHooks(Router& router);

    // The backdrop's two ends and the light texts drawn over it.
    struct Colours {
        QColor backdropTop;
        QColor backdropBottom;
        QColor tagline;
        QColor version;
    };
    static Colours colours();

    explicit SplashScreen(Hooks hooks, QWidget* parent = nullptr);

    bool navigated() const { return navigated_; }
    // Draws the animation as it is `ms` after the start and stops its clock (pictures, tests).
    void freezeAt(int ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleNavigation();
    QCoro::Task<> checkAuthAndRoute();
    QCoro::Task<QString> resolveLandingPath();
    void route();
    void warmCacheIfSignedOut();
    qint64 animationMs() const;

    Hooks hooks_;
    QElapsedTimer clock_;
    QTimer ticker_;
    std::optional<int> frozenMs_;
    bool navigated_ = false;
    bool cacheWarmed_ = false;
    QString tagline_;
};

} // namespace kivora
