#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kivora::runner {

class ThemeSource;
class TitleBarTheme;
class PortalThemeWatcher;

// The runner's top-level window: created hidden at the monitor's scale, its title bar
// following the desktop's light or dark preference, one child filling the client area, every
// event routed through a virtual handler, and the event loop ended when it closes if asked.
class TopLevelWindow : public QWidget {
    Q_OBJECT

public:
    TopLevelWindow();
    ~TopLevelWindow() override;

    // Origin and size in logical units at 96 DPI. True when the window exists and onCreate
    // returned true.
    bool createWindow(const QString& title, const QPoint& origin, const QSize& size);
    // Shows the window in its normal state; true when it was visible before.
    bool showWindow();
    // Ends the content (onDestroy) and the window.
    void destroyWindow();
    // Makes `child` the content: reparented, filling the client area, focused.
    void attachChildWindow(QWidget* child);
    // The client area in physical pixels.
    QRect clientBounds() const;
    void setQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }

    // For tests: where the theme is read and written.
    void setThemeSeams(std::unique_ptr<ThemeSource> source, std::unique_ptr<TitleBarTheme> bar);
    void applyTheme();

protected:
    virtual bool onCreate();
    virtual void onDestroy();
    // The base handling of every event of the window.
    virtual bool messageHandler(QEvent* event);

    bool event(QEvent* event) override;

private:
    std::unique_ptr<ThemeSource> themeSource_;
    std::unique_ptr<TitleBarTheme> titleBarTheme_;
    QPointer<PortalThemeWatcher> themeWatcher_;
    QPointer<QWidget> child_;
    bool created_ = false;
    bool quitWhenClosed_ = false;
};

} // namespace kivora::runner
