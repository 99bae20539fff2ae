/*
 * Runs the built server program as a child process and judges it from outside: the lines it
 * prints, its exit codes, a request over a socket and the files left in its data folder. Port 0
 * lets the system pick a free port, so a test has to read the printed address before it can
 * connect or compare anything. Waits are bounded by 30 seconds, and while reading output a process
 * that has ended also ends the wait.
 */
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Without the environment variable the path starts at the root folder, and the program will not be
// found there.
QString programPath()
{
    return qEnvironmentVariable("KIVORA_TEST_BINARY_DIR") + QStringLiteral("/cloud/kivora-cloud");
}

TEST(CloudProgram, servesOnAFreePortAndSaysWhere)
{
    // Declared before the process, so it is destroyed after it: the folder is not removed under a
    // running server.
    QTemporaryDir dir;
    QProcess server;
    server.start(programPath(),
        { QStringLiteral("serve"), QStringLiteral("--data"), dir.path(), QStringLiteral("--port"),
            QStringLiteral("0") });
    ASSERT_TRUE(server.waitForStarted(30000));
    // A busy machine may hand the line over in pieces; wait for all of it.
    const QDeadlineTimer started(30000);
    while (!server.canReadLine() && server.state() == QProcess::Running && !started.hasExpired()) {
        // Waits for the time left, not for a fresh 30 seconds, so pieces that trickle in cannot
        // stretch the total.
        server.waitForReadyRead(int(started.remainingTime()));
    }
    ASSERT_TRUE(server.canReadLine()) << server.readAllStandardError().toStdString();
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    const auto m = QRegularExpression(QStringLiteral(R"(^listening on http://127\.0\.0\.1:(\d+)$)"))
                       .match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();

    // It accepts requests as soon as it says so.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m.captured(1).toUShort());
    ASSERT_TRUE(socket.waitForConnected(30000));
    socket.write("GET /v1/countries/TZ/states HTTP/1.1\r\nHost: x\r\nX-CSCAPI-KEY: "
                 "k\r\nConnection: close\r\n\r\n");
    // The server closes the connection after the reply; read until then, not until a pause.
    QByteArray reply;
    const QDeadlineTimer answered(30000);
    while (socket.state() == QAbstractSocket::ConnectedState && !answered.hasExpired()) {
        socket.waitForReadyRead(int(answered.remainingTime()));
        reply += socket.readAll();
    }
    reply += socket.readAll();
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK")) << reply.left(200).toStdString();
    EXPECT_TRUE(reply.contains("Dar es Salaam"));

    // On Unix this sends SIGTERM; a normal exit with code 0 means the program handled it and shut
    // down by itself.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("kivora-cloud.sqlite"))));
}

// Reads the next whole line the program prints, waiting for it on a busy machine.
QString nextLine(QProcess& server)
{
    const QDeadlineTimer started(30000);
    while (!server.canReadLine() && server.state() == QProcess::Running && !started.hasExpired()) {
        server.waitForReadyRead(int(started.remainingTime()));
    }
    // After a timeout or an early exit this may be empty or a partial line; callers see it as a
    // failed match.
    return QString::fromUtf8(server.readLine()).trimmed();
}

TEST(CloudProgram, devOutboxIsAnnouncedAndRefusedOnAWideHost)
{
    QTemporaryDir dir;
    QProcess server;
    server.start(programPath(),
        { QStringLiteral("serve"), QStringLiteral("--data"), dir.path(), QStringLiteral("--port"),
            QStringLiteral("0"), QStringLiteral("--dev-outbox") });
    ASSERT_TRUE(server.waitForStarted(30000));
    const auto listening = QRegularExpression(QStringLiteral(R"(^listening on http://127\.0\.0\.1:(\d+)$)"))
                               .match(nextLine(server));
    ASSERT_TRUE(listening.hasMatch()) << server.readAllStandardError().toStdString();
    EXPECT_EQ(nextLine(server),
        QStringLiteral("dev outbox: http://127.0.0.1:%1/__dev/outbox").arg(listening.captured(1)));
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("dev-outbox"))).isDir());

    // Started after the first server has finished, because both use the same data folder. It must
    // end by itself with code 1; a missing argument gives 2 in the test below.
    QProcess wide;
    wide.start(programPath(),
        { QStringLiteral("serve"), QStringLiteral("--data"), dir.path(), QStringLiteral("--host"),
            QStringLiteral("0.0.0.0"), QStringLiteral("--dev-outbox") });
    ASSERT_TRUE(wide.waitForFinished(30000));
    EXPECT_EQ(wide.exitCode(), 1);
    EXPECT_TRUE(wide.readAllStandardError().contains("loopback"));
}

TEST(CloudProgram, refusesAMissingDataFolderArgument)
{
    QProcess server;
    server.start(programPath(), { QStringLiteral("serve") });
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 2);
}

} // namespace
