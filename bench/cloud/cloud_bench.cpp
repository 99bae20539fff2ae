/*
 * Measures a cloud server over loopback HTTP: 10,000 single-document commits in a row, and a query
 * that picks 1,000 out of 100,000 documents. Each benchmark first makes its own BenchServer, which
 * starts the server, signs up a user and stores the business that the later writes go under. Every
 * request then passes through post(), which waits for the reply, so requests never overlap and a
 * latency covers a whole round trip. The latencies end in report(), which turns them into a median
 * and a throughput. A QCoreApplication must exist before either benchmark runs, because post()
 * spins an event loop.
 */
#include "cloud_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kivora::cloud;

namespace {

// Ends in a slash so that relative document paths can be appended directly; commit() has to cut
// that slash off again.
const QString kRoot = QStringLiteral("projects/bench/databases/(default)/documents/");

// A server in a fresh folder and a blocking client over loopback HTTP, as the app would use it.
class BenchServer {
public:
    // The order matters: sign-up runs while token_ is still empty and so goes out without an
    // Authorization header. The commit after it carries the new token and writes the new user's id
    // as the owner of b1.
    BenchServer()
    {
        CloudServerOptions options;
        options.dataDir = dir_.path();
        server_ = std::make_unique<CloudServer>(options);
        server_->start();
        const QJsonObject session
            = post(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp"),
                QJsonObject { { QStringLiteral("email"), QStringLiteral("bench@example.com") },
                    { QStringLiteral("password"), QStringLiteral("bench-pass") } })
                  .second;
        token_ = session.value(QStringLiteral("idToken")).toString().toLatin1();
        uid_ = session.value(QStringLiteral("localId")).toString();
        commit(QJsonArray { update(QStringLiteral("businesses/b1"),
            QJsonObject { { QStringLiteral("ownerUid"),
                QJsonObject { { QStringLiteral("stringValue"), uid_ } } } }) });
    }

    // Sends JSON and blocks until the reply has finished. An object reply is returned and an array
    // reply is left in lastArray_; whichever form did not arrive is empty. Without any HTTP answer
    // the status attribute is missing and reads as 0, so a caller's test for 200 fails as it
    // should.
    std::pair<int, QJsonObject> post(const QString& path, const QJsonValue& body)
    {
        QNetworkRequest request(QUrl(server_->baseUrl().toString() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!token_.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + token_);
        }
        const QByteArray data = body.isArray()
            ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
            : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        QNetworkReply* reply = nam_.post(request, data);
        // The reply finishes from the event loop, which does not run between post() and connect(),
        // so the signal cannot be missed before exec().
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        lastArray_ = doc.array();
        return { status, doc.object() };
    }
    // Gives the HTTP status only. Without its last slash the root forms
    // "/v1/projects/bench/databases/(default)/documents:commit".
    int commit(const QJsonArray& writes)
    {
        return post(QStringLiteral("/v1/%1:commit").arg(kRoot.chopped(1)),
            QJsonObject { { QStringLiteral("writes"), writes } })
            .first;
    }
    // Builds one write for commit(). The path is relative to kRoot, so "businesses/b1" becomes the
    // full document name, and the fields must already be in the typed form, such as {
    // "stringValue": ... }.
    static QJsonObject update(const QString& relative, const QJsonObject& fields)
    {
        return QJsonObject { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), kRoot + relative },
                { QStringLiteral("fields"), fields } } } };
    }
    // Holds the array of the latest post() only; any further request, a commit included, replaces
    // it.
    const QJsonArray& lastArray() const { return lastArray_; }

private:
    // Members are destroyed in reverse order: first the network client, then the server, and the
    // folder last, when the server no longer uses it.
    QTemporaryDir dir_;
    std::unique_ptr<CloudServer> server_;
    QNetworkAccessManager nam_;
    QByteArray token_;
    QString uid_;
    QJsonArray lastArray_;
};

// Written in UTC with whole seconds, so two values one second apart stay distinct and in order.
// The query's cut-off depends on that.
QJsonObject timestampAt(qint64 seconds)
{
    return QJsonObject { { QStringLiteral("timestampValue"),
        QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate) } };
}

// Sorts the caller's list in place and needs at least one latency. The median is the element at
// size / 2: with 50 latencies that is index 25, the upper of the two middle ones. Throughput
// divides by the whole elapsed time, so it also counts what the client does between requests.
void report(
    benchmark::State& state, const char* what, std::vector<double>& latenciesMs, double seconds)
{
    std::sort(latenciesMs.begin(), latenciesMs.end());
    const double median = latenciesMs[latenciesMs.size() / 2];
    const double throughput = double(latenciesMs.size()) / seconds;
    state.counters["per_second"] = throughput;
    state.counters["median_ms"] = median;
    std::printf("%s: %zu requests, %.0f per second, median latency %.3f ms\n", what,
        latenciesMs.size(), throughput, median);
}

void BM_CloudCommit(benchmark::State& state)
{
    BenchServer server;
    constexpr int kCommits = 10000;
    for (auto _ : state) {
        std::vector<double> latencies;
        latencies.reserve(kCommits);
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < kCommits; ++i) {
            QElapsedTimer one;
            // Started before the fields are built, so a latency includes making the JSON on the
            // client as well as the round trip.
            one.start();
            const QJsonObject fields { { QStringLiteral("name"),
                                           QJsonObject { { QStringLiteral("stringValue"),
                                               QStringLiteral("Item %1").arg(i) } } },
                { QStringLiteral("stock"),
                    QJsonObject { { QStringLiteral("integerValue"), QString::number(i) } } },
                { QStringLiteral("updatedAt"), timestampAt(1780000000 + i) } };
            // Each i has its own document id and the folder is fresh, so every commit creates a
            // document and none overwrites an earlier one.
            if (server.commit(QJsonArray { BenchServer::update(
                    QStringLiteral("businesses/b1/inventory_items/i%1").arg(i), fields) })
                != 200) {
                state.SkipWithError("commit failed");
                return;
            }
            latencies.push_back(double(one.nsecsElapsed()) / 1e6);
        }
        report(state, "BM_CloudCommit", latencies, double(total.nsecsElapsed()) / 1e9);
    }
}
// One iteration is already 10,000 commits; more would write over the same ids and measure updates
// instead.
BENCHMARK(BM_CloudCommit)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CloudQuery(benchmark::State& state)
{
    BenchServer server;
    constexpr int kDocuments = 100000;
    // Must divide kDocuments evenly, as the inner loop always fills a whole batch. Here that gives
    // 100,000 / 500 = 200 commits.
    constexpr int kBatch = 500;
    constexpr qint64 kStart = 1780000000;
    for (int first = 0; first < kDocuments; first += kBatch) {
        QJsonArray writes;
        for (int i = first; i < first + kBatch; ++i) {
            // Document i is stamped kStart + i, so the stamps rise by one second and none occurs
            // twice; that makes the number of matches exact.
            writes.append(BenchServer::update(QStringLiteral("businesses/b1/customers/c%1").arg(i),
                QJsonObject { { QStringLiteral("name"),
                                  QJsonObject { { QStringLiteral("stringValue"),
                                      QStringLiteral("Customer %1").arg(i) } } },
                    { QStringLiteral("balance"),
                        QJsonObject { { QStringLiteral("doubleValue"), i * 10.5 } } },
                    { QStringLiteral("updatedAt"), timestampAt(kStart + i) } }));
        }
        if (server.commit(writes) != 200) {
            state.SkipWithError("seeding failed");
            return;
        }
    }
    // The newest 1,000 documents, as a pull since the last sync time asks for them.
    const QJsonObject query { { QStringLiteral("structuredQuery"),
        QJsonObject { { QStringLiteral("from"),
                          QJsonArray { QJsonObject {
                              { QStringLiteral("collectionId"), QStringLiteral("customers") } } } },
            { QStringLiteral("where"),
                QJsonObject { { QStringLiteral("fieldFilter"),
                    QJsonObject { { QStringLiteral("field"),
                                      QJsonObject { { QStringLiteral("fieldPath"),
                                          QStringLiteral("updatedAt") } } },
                        { QStringLiteral("op"), QStringLiteral("GREATER_THAN") },
                        { QStringLiteral("value"),
                            timestampAt(kStart + kDocuments - 1001) } } } } } } } };
    // The parent is the business, so the address ends in "documents/businesses/b1:runQuery" and
    // the query names just the collection below it.
    const QString path = QStringLiteral("/v1/%1businesses/b1:runQuery").arg(kRoot);
    std::vector<double> latencies;
    QElapsedTimer total;
    // Starts after seeding, so the throughput covers the queries alone.
    total.start();
    for (auto _ : state) {
        QElapsedTimer one;
        one.start();
        // The filter asks for stamps above kStart + 98,999, which leaves documents 99,000 to
        // 99,999, exactly 1,000. Any other count means the query is wrong and its time worthless.
        if (server.post(path, query).first != 200 || server.lastArray().size() != 1000) {
            state.SkipWithError("query did not return 1,000 documents");
            return;
        }
        latencies.push_back(double(one.nsecsElapsed()) / 1e6);
    }
    report(state, "BM_CloudQuery", latencies, double(total.nsecsElapsed()) / 1e9);
}
BENCHMARK(BM_CloudQuery)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
