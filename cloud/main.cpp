/*
 * Runs the cloud server as a console process: it checks the command line, starts the server and
 * stays in Qt's event loop until a signal ends it. A signal reaches the loop through a pipe, whose
 * read end is watched by a socket notifier that asks the application to quit. The server is
 * stopped only after the loop has returned. Exit code 2 means the checks here refused the command
 * line, and 1 that the server did not start.
 */
#include "cloud_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The notifier in main watches [0] and the handler writes to [1]. It is global because a signal
// handler receives nothing but the signal number.
int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    // write() may be called inside a signal handler, while Qt calls may not, so the handler does
    // no more than wake the loop.
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

// kivora-cloud serve --data DIR [--port N] [--host ADDRESS] [--project ID] [--dev-outbox]
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivora-cloud"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local cloud server for Kivora."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("serve"));
    const QCommandLineOption data(
        QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Port; 0 picks a free one."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption host(QStringLiteral("host"),
        QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("ADDRESS"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption project(QStringLiteral("project"),
        QStringLiteral("Project id of issued tokens."), QStringLiteral("ID"),
        QStringLiteral("kivora-local"));
    const QCommandLineOption devOutbox(QStringLiteral("dev-outbox"),
        QStringLiteral("Development: keep SMS and e-mail as files in DATA/dev-outbox, listed at "
                       "/__dev/outbox (loopback only)."));
    parser.addOptions({ data, port, host, project, devOutbox });
    // On --help or an unknown option this call ends the process itself.
    parser.process(app);
    if (parser.positionalArguments() != QStringList { QStringLiteral("serve") }
        || !parser.isSet(data)) {
        std::fprintf(stderr,
            "usage: kivora-cloud serve --data DIR [--port N] [--host ADDRESS] [--project ID] "
            "[--dev-outbox]\n");
        return 2;
    }
    // A failed parse also yields 0, which is a valid port here, so only the flag tells them apart.
    // The range check comes before the cast to quint16, which would turn 70000 into 4464.
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    const QHostAddress address(parser.value(host));
    if (!portOk || portNumber > 65535 || address.isNull()) {
        std::fprintf(stderr, "kivora-cloud: invalid --port or --host\n");
        return 2;
    }
    kivora::cloud::CloudServerOptions options;
    options.dataDir = parser.value(data);
    options.host = address;
    options.port = quint16(portNumber);
    options.projectId = parser.value(project);
    options.devOutbox = parser.isSet(devOutbox);
    // Stop cleanly on SIGINT and SIGTERM, even before the loop runs, so the database is closed
    // after the last request.
    if (::pipe(signalPipe) == 0) {
        // The handlers are installed only once the pipe exists, as they write to it; without a
        // pipe the signals keep their default action.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    kivora::cloud::CloudServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "kivora-cloud: %s\n", qPrintable(error));
        return 1;
    }
    // The port is asked of the server, since the option may have been 0.
    std::printf(
        "listening on http://%s:%u\n", qPrintable(address.toString()), unsigned(server.port()));
    if (options.devOutbox) {
        std::printf("dev outbox: http://127.0.0.1:%u/__dev/outbox\n", unsigned(server.port()));
    }
    // Output to a pipe or file is buffered, so without the flush a program waiting for the address
    // would not see it while the server runs.
    std::fflush(stdout);

    const int rc = app.exec();
    server.stop();
    return rc;
}
