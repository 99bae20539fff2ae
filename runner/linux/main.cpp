// The Linux host program: opens the main window with the engine's view and runs the event loop
// until the window is closed.

#include "command_line.h"
#include "engine_project.h"
#include "host_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;

// Without a display Qt ends the process from inside QApplication; that is a window that cannot
// be created, so the exit code is 1, as for every other creation failure.
void startupMessageHandler(
    QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Copied before QApplication removes its own options from argv.
    std::vector<std::string> arguments = kivora::runner::collectCommandLineArguments(argc, argv);

    previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    QApplication::setQuitOnLastWindowClosed(false);

    kivora::runner::EngineProject project(QStringLiteral("data"));
    project.arguments = std::move(arguments);

    int exitCode = 1;
    {
        kivora::runner::HostWindow window(project);
        if (window.createWindow(QStringLiteral("Kivora"), QPoint(10, 10), QSize(1280, 720))) {
            window.setQuitWhenClosed(true);
            QApplication::exec();
            exitCode = 0;
        }
    }
    return exitCode;
}
