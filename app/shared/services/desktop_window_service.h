#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

namespace kivora {

class WindowManagerClient;

// The main window as a point-of-sale terminal has it: full screen from the start, left and
// entered again with F11.
class DesktopWindowService : public QObject {
    Q_OBJECT
public:
    inline static const QString title = QStringLiteral("Kivora");
    static constexpr int minimumWidth = 420;
    static constexpr int minimumHeight = 640;

    // With a client of its own unless one is given (tests).
    explicit DesktopWindowService(std::shared_ptr<WindowManagerClient> client = {},
        QObject* parent = nullptr);
    ~DesktopWindowService() override;

    // The process's service, created on first use.
    static DesktopWindowService& instance();

    // Known state, minimum size and title, then full screen, shown and focused; F11 from then
    // on. Logs its own failure and never throws.
    QCoro::Task<> initialize();
    // Leaves or enters full screen; one toggle at a time. Logs its failure.
    QCoro::Task<> toggleFullScreen();

    bool keyHandlerInstalled() const { return keyHandlerInstalled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> runToggles();

    std::shared_ptr<WindowManagerClient> client_;
    bool keyHandlerInstalled_ = false;
    bool toggling_ = false;
    int pendingToggles_ = 0;
};

} // namespace kivora
