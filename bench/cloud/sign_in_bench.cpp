// An ordinary GET of the stand-in sent while eight tills sign in at once (each sign-in checks a
// password hash), against the same GET on a quiet server; the figure to watch is that the two
// stay close (median_get_ms).

#include "cloud_admin.h"
#include "cloud_server.h"
#include "phone/phone_number_utils.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace kivora::cloud;

namespace {

const QString kPassword = QStringLiteral("bench-derived-1");

// One request on its own connection from `from`, closed by the server after the answer.
class Exchange {
public:
    Exchange(const QString& from, quint16 port, const QByteArray& request)
    {
        socket_.bind(QHostAddress(from));
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
        socket_.write(request);
        socket_.flush();
    }
    bool poll(int ms = 0)
    {
        if (!done_) {
            socket_.waitForReadyRead(ms);
            socket_.readAll();
            done_ = socket_.state() == QAbstractSocket::UnconnectedState;
        }
        return done_;
    }
    void wait()
    {
        while (!poll(100)) { }
    }

private:
    QTcpSocket socket_;
    bool done_ = false;
};

class SignInServer {
public:
    static SignInServer& instance()
    {
        static SignInServer s;
        return s;
    }
    quint16 port() const { return server_->port(); }
    QString email() const
    {
        return kivora::PhoneNumberUtils::authEmail(QStringLiteral("255712345678"));
    }

    static QByteArray request(
        const QByteArray& method, const QByteArray& path, const QByteArray& body)
    {
        return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + "Content-Type: application/json\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    QByteArray signIn() const
    {
        return request("POST",
            "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k",
            QJsonDocument(QJsonObject { { QStringLiteral("email"), email() },
                              { QStringLiteral("password"), kPassword } })
                .toJson(QJsonDocument::Compact));
    }
    double getMs() const
    {
        QElapsedTimer t;
        t.start();
        Exchange(QStringLiteral("127.0.0.1"), port(),
            request(
                "GET", "/v1/projects/kivora-local/databases/(default)/documents/users/nobody", {}))
            .wait();
        return double(t.nsecsElapsed()) / 1e6;
    }

private:
    SignInServer()
    {
        CloudServerOptions options;
        options.dataDir = dir_.path();
        // The burst comes back every iteration: no limit may end it.
        options.signInLimits.wrongPasswordsPerClient = 1 << 30;
        options.signInLimits.failuresPerClientAccount = 1 << 30;
        server_ = std::make_unique<CloudServer>(options);
        server_->start();
        server_->withAdmin([&](CloudAdmin& admin) { admin.createAccount(email(), kPassword); });
    }
    QTemporaryDir dir_;
    std::unique_ptr<CloudServer> server_;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_GetOnAQuietServer(benchmark::State& state)
{
    SignInServer& s = SignInServer::instance();
    for (auto _ : state)
        state.SetIterationTime(s.getMs() / 1000);
}
BENCHMARK(BM_GetOnAQuietServer)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GetWhileEightSignIn(benchmark::State& state)
{
    SignInServer& s = SignInServer::instance();
    std::vector<double> gets;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Exchange>> signIns;
        for (int i = 0; i < 8; ++i)
            signIns.push_back(std::make_unique<Exchange>(
                QStringLiteral("127.0.0.%1").arg(11 + i), s.port(), s.signIn()));
        // The GET comes in behind the eight; its answer must not wait for their checks.
        gets.push_back(s.getMs());
        state.SetIterationTime(gets.back() / 1000);
        for (auto& e : signIns)
            e->wait();
    }
    state.counters["median_get_ms"] = median(gets);
}
BENCHMARK(BM_GetWhileEightSignIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
