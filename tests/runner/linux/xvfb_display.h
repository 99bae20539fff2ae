#pragma once

#include <QImage>
#include <QProcess>
#include <QString>

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

// A private Xvfb server on a free display, and a client of it that sees top-level windows.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ready() const { return connection_ != nullptr; }
    QString name() const { return displayName_; }

    struct Window {
        xcb_window_t id = 0;
        std::string title;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Top-level windows that were mapped since the display started, in mapping order.
    const std::vector<Window>& mappedWindows() const { return mapped_; }
    // Reads pending events; waits until `done` is true or the timeout ran out.
    template <typename Done> bool pumpUntil(Done done, int timeoutMs);
    void pump();
    // Asks the window to close, as a window manager's close button does.
    void requestClose(xcb_window_t window);
    std::string propertyText(xcb_window_t window, const char* property);
    // The names of the atoms a property of type ATOM holds (_NET_WM_STATE).
    std::vector<std::string> propertyAtomNames(xcb_window_t window, const char* property);
    // The minimum size of WM_NORMAL_HINTS, when the window sets one.
    std::optional<std::pair<int, int>> minimumSizeHint(xcb_window_t window);
    // The window's pixels as the server holds them; a null image when it cannot be read.
    QImage grab(xcb_window_t window);

private:
    xcb_atom_t atom(const char* name);

    QProcess server_;
    QString displayName_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::vector<Window> mapped_;
};

#include <QElapsedTimer>
#include <QThread>

template <typename Done> bool XvfbDisplay::pumpUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        pump();
        if (done()) {
            return true;
        }
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(1);
    }
}
