#pragma once

#include "child_process.h"
#include "xvfb_display.h"

#include <QByteArray>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The real program on a private display, in a data folder of its own, driven as a person would:
// it finds widgets by objectName through the program's UI trace and clicks and types with
// xdotool's synthetic input.
class ProgramDrive {
public:
    ProgramDrive(XvfbDisplay& display, const std::string& program);
    ~ProgramDrive();

    bool started() const { return child_ && child_->started(); }
    pid_t pid() const { return child_ ? child_->pid() : -1; }
    QString failure() const { return failure_; }

    // Registers a new owner with a business from the language choice to the home page.
    bool signUpAsNewOwner();
    // Opens the section `panelKey` from the menu and waits until `route` is shown and settled.
    bool openFromMenu(const QString& panelKey, const QString& route);
    // Idles for `ms` while the display's events are read.
    void idle(int ms);
    void close();

    // The current route and widgets, as the last trace line holds them.
    QJsonObject last();
    std::optional<QRect> widget(const QString& name);
    bool waitForWidget(const QString& name, int timeoutMs = 15000);
    bool waitForRoute(const QString& route, int timeoutMs = 15000);
    bool click(const QString& name);
    bool typeInto(const QString& name, const QString& text);

private:
    bool fail(const QString& why);
    void settle();
    void skipTour();
    bool xdotool(const QStringList& arguments);
    QString newestCode();

    XvfbDisplay& display_;
    QTemporaryDir home_;
    QString trace_;
    std::unique_ptr<ChildProcess> child_;
    QString failure_;
};

// Resident figures of a running process, in MiB.
struct ResidentMemory {
    double rss = 0;
    double pss = 0;
};
ResidentMemory residentMemory(pid_t pid);
