/*
 * Runs the life of one Qt window: createWindow places it hidden, forces a native handle, themes
 * the title bar and calls onCreate, where a derived class can build its content; showWindow comes
 * afterwards. Events enter through event and go to the virtual messageHandler, which ends the
 * content on close, hands focus to the child and refreshes the theme. The created_ flag links
 * these paths, so onDestroy runs once per creation, whether close, re-creation or destruction
 * comes first.
 */
#include "top_level_window.h"

#include "kivora/engine.h"
#include "system_theme.h"
#include "window_geometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kivora::runner {

TopLevelWindow::TopLevelWindow()
    : themeSource_(makeSystemThemeSource())
    , titleBarTheme_(std::make_unique<X11TitleBarTheme>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TopLevelWindow::~TopLevelWindow()
{
    // By now a derived class is gone, so this runs the base onDestroy.
    destroyWindow();
}

bool TopLevelWindow::createWindow(const QString& title, const QPoint& origin, const QSize& size)
{
    destroyWindow();

    QScreen* screen = QGuiApplication::screenAt(origin);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const WindowGeometry physical = scaleToDpi(origin, size, kivora_get_monitor_dpi(screen));
    // Qt places widgets in device-independent pixels.
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // At 144 DPI a 1280 x 720 request is 1920 x 1080 physical pixels; a ratio of 1.5 turns that
    // back into 1280 x 720, a ratio of 1 leaves it.
    setGeometry(qRound(physical.origin.x() / ratio), qRound(physical.origin.y() / ratio),
        qRound(physical.size.width() / ratio), qRound(physical.size.height() / ratio));
    setWindowTitle(title);
    // Asking for the id makes Qt create the native window now, while it is still hidden.
    if (winId() == 0) {
        return false;
    }
    created_ = true;

    applyTheme();
    // The watcher outlives destroyWindow, so a second createWindow reuses it.
    if (!themeWatcher_) {
        themeWatcher_ = new PortalThemeWatcher([this] { applyTheme(); }, this);
    }
    // On false created_ stays set, so destroyWindow still calls onDestroy.
    return onCreate();
}

bool TopLevelWindow::showWindow()
{
    const bool wasVisible = isVisible();
    // A window the application asked to fill the screen before it was shown stays so.
    if (windowState() & Qt::WindowFullScreen) {
        show();
    } else {
        showNormal();
    }
    return wasVisible;
}

void TopLevelWindow::destroyWindow()
{
    if (!created_) {
        return;
    }
    // Cleared before onDestroy, so a nested call from there returns at once.
    created_ = false;
    onDestroy();
    hide();
}

void TopLevelWindow::attachChildWindow(QWidget* child)
{
    child_ = child;
    if (child == nullptr) {
        return;
    }
    child->setParent(this);
    layout()->addWidget(child);
    child->setGeometry(rect());
    // setParent hides the widget, so it has to be shown again.
    child->show();
    child->setFocus();
}

QRect TopLevelWindow::clientBounds() const
{
    const qreal ratio = devicePixelRatioF();
    return QRect(0, 0, static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
}

void TopLevelWindow::setThemeSeams(
    std::unique_ptr<ThemeSource> source, std::unique_ptr<TitleBarTheme> bar)
{
    themeSource_ = std::move(source);
    titleBarTheme_ = std::move(bar);
}

void TopLevelWindow::applyTheme()
{
    if (themeSource_ && titleBarTheme_) {
        applySystemTheme(this, *themeSource_, *titleBarTheme_);
    }
}

bool TopLevelWindow::onCreate()
{
    return true;
}

void TopLevelWindow::onDestroy() { }

bool TopLevelWindow::messageHandler(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close: {
        // Read before destroyWindow clears it; a further Close on an ended window then does not
        // exit the loop again.
        const bool wasCreated = created_;
        destroyWindow();
        event->accept();
        if (wasCreated && quitWhenClosed_) {
            QCoreApplication::exit(0);
        }
        return true;
    }
    case QEvent::WindowActivate:
        if (child_) {
            child_->setFocus();
        }
        break;
    case QEvent::ThemeChange:
        applyTheme();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TopLevelWindow::event(QEvent* event)
{
    return messageHandler(event);
}

} // namespace kivora::runner
