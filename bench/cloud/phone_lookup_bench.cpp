// The server's phone look-up over a large stand-in: numbers that match nothing and numbers
// that only a staff list holds (the two that probe every search), against one plain equality
// query on users as the baseline.

#include "cloud_admin.h"
#include "cloud_server.h"
#include "firestore_value.h"
#include "functions/phone_lookup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace kivora::cloud;

namespace {

constexpr int kUsers = 100000;
constexpr int kBusinesses = 20000;
constexpr int kStaffPerBusiness = 3;
constexpr int kInvites = 5000;

// Twelve digits: number(7, 42) is "255700000042". The prefix keeps the groups apart: 7 for users,
// 6 for staff, 8 for invitations, and 5 is never stored.
QString number(int prefix, int i)
{
    return QStringLiteral("255%1%2").arg(prefix).arg(i, 8, 10, QLatin1Char('0'));
}

// One server with the whole data set, made once for every benchmark of the program.
class LookupData {
public:
    // The first caller pays for building the data. Every benchmark here calls it before its timed
    // loop, so that cost is not measured, and later repetitions reuse the same server.
    static LookupData& instance()
    {
        static LookupData data;
        return data;
    }

    CloudServer& server() { return *server_; }

    // Posts { data: { phone } } and blocks until the reply is in. A failed call or a reply without
    // a result gives an empty object, whose missing kind fails the caller's check.
    QJsonObject callLookup(const QString& phone)
    {
        QNetworkRequest request(QUrl(server_->baseUrl().toString()
            + QStringLiteral("/%1/us-central1/lookupPhone").arg(server_->options().projectId)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const QJsonObject body { { QStringLiteral("data"),
            QJsonObject { { QStringLiteral("phone"), phone } } } };
        QNetworkReply* reply = nam_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return out.value(QStringLiteral("result")).toObject();
    }

private:
    LookupData()
    {
        CloudServerOptions options;
        options.dataDir = dir_.path();
        // About a thousand million, far above what a run sends, so repeated calls from this one
        // client do not reach the limit.
        options.signInLimits.callsPerClient = 1 << 30;
        server_ = std::make_unique<CloudServer>(options);
        server_->start();
        QElapsedTimer timer;
        timer.start();
        // Seeds through the admin interface directly, which avoids an HTTP request for each batch.
        server_->withAdmin([](CloudAdmin& admin) {
            QJsonArray writes;
            auto flush = [&] {
                admin.commit(writes);
                writes = QJsonArray();
            };
            auto add = [&](const QString& path, const QJsonObject& fields) {
                writes.append(QJsonObject { { QStringLiteral("update"),
                    QJsonObject { { QStringLiteral("name"), admin.documentName(path) },
                        { QStringLiteral("fields"), fields } } } });
                // Commits in batches of 500, so the pending array never grows beyond that.
                if (writes.size() >= 500)
                    flush();
            };
            using value::string;
            for (int i = 0; i < kUsers; ++i) {
                // Users are stored without a plus sign, while staff and invitations have one. The
                // baseline query compares for equality and so has to use the bare form.
                add(QStringLiteral("users/u%1").arg(i),
                    { { QStringLiteral("phone"), string(number(7, i)) },
                        { QStringLiteral("name"), string(QStringLiteral("User %1").arg(i)) } });
            }
            for (int b = 0; b < kBusinesses; ++b) {
                // Business b belongs to user b, so there must be at least as many users as
                // businesses.
                add(QStringLiteral("businesses/b%1").arg(b),
                    { { QStringLiteral("ownerUid"), string(QStringLiteral("u%1").arg(b)) },
                        { QStringLiteral("businessName"), string(QStringLiteral("Duka %1").arg(b)) } });
                for (int s = 0; s < kStaffPerBusiness; ++s) {
                    // Numbers the staff across all businesses: b = 2, s = 1 gives n = 7, stored as
                    // m7 with +255600000007. The range is 0 to 59,999, which covers every staff
                    // number the benchmarks ask for.
                    const int n = b * kStaffPerBusiness + s;
                    add(QStringLiteral("businesses/b%1/staff/m%2").arg(b).arg(n),
                        { { QStringLiteral("phone"), string(QLatin1Char('+') + number(6, n)) },
                            { QStringLiteral("name"), string(QStringLiteral("Staff %1").arg(n)) },
                            { QStringLiteral("invitedBy"), string(QStringLiteral("u%1").arg(b)) },
                            { QStringLiteral("status"), string(QStringLiteral("active")) } });
                }
            }
            for (int i = 0; i < kInvites; ++i) {
                add(QStringLiteral("pendingInvites/i%1").arg(i),
                    { { QStringLiteral("phoneNumber"), string(QLatin1Char('+') + number(8, i)) },
                        { QStringLiteral("status"), string(QStringLiteral("pending")) },
                        { QStringLiteral("memberId"), string(QStringLiteral("m%1").arg(i)) } });
            }
            // Commits what is left in the last batch. The present counts make 185,000 writes,
            // exactly 370 batches, so nothing is left now; a changed count would lose its tail
            // without this.
            flush();
        });
        // Goes to stderr, which keeps the benchmark results on stdout free of it.
        std::fprintf(stderr, "phone look-up data set: %d users, %d businesses x %d staff, %d "
                             "invitations in %.1f s\n",
            kUsers, kBusinesses, kStaffPerBusiness, kInvites, double(timer.elapsed()) / 1000.0);
    }

    // The server is destroyed before this folder, which must exist as long as the server uses it.
    QTemporaryDir dir_;
    std::unique_ptr<CloudServer> server_;
    QNetworkAccessManager nam_;
};

// The look-up as the function runs it, on the server thread.
void lookupOnServer(benchmark::State& state, int prefix)
{
    LookupData& data = LookupData::instance();
    int i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 50,000, so the numbers jump about and none repeats within
        // 50,000 iterations: 0, 7919, 15838 and so on, with the eighth wrapping round to 5433.
        const QString phone = number(prefix, (i++ * 7919) % 50000);
        QString kind;
        // kind and phone are captured by reference, so this relies on withAdmin() returning only
        // after the lambda has run. The time includes handing the work over and back.
        data.server().withAdmin(
            [&](CloudAdmin& admin) { kind = PhoneLookup(admin).decide(phone).value(QStringLiteral("kind")).toString(); });
        benchmark::DoNotOptimize(kind);
        // Only staff numbers have a known answer. Prefix 5 matches nothing, so its result is not
        // checked.
        if (prefix == 6 && kind != QLatin1String("teamMember"))
            state.SkipWithError("a staff number was not found");
    }
}

void BM_PhoneLookup_Unknown(benchmark::State& state)
{
    lookupOnServer(state, 5);
}

void BM_PhoneLookup_StaffOnly(benchmark::State& state)
{
    lookupOnServer(state, 6);
}

// The whole call as a client makes it: HTTP, the function, the reply.
void BM_PhoneLookup_Call(benchmark::State& state)
{
    LookupData& data = LookupData::instance();
    int i = 0;
    for (auto _ : state) {
        // Asks for the same numbers as the staff benchmark on the server, so the gap between the
        // two is what HTTP and JSON add.
        const QJsonObject r = data.callLookup(number(6, (i++ * 7919) % 50000));
        if (r.value(QStringLiteral("kind")).toString() != QLatin1String("teamMember"))
            state.SkipWithError("a staff number was not found");
    }
}

// Baseline: one equality query on users, limit 1.
void BM_UsersByPhoneQuery(benchmark::State& state)
{
    LookupData& data = LookupData::instance();
    int i = 0;
    for (auto _ : state) {
        // Taken over all 100,000 users; 7919 shares no factor with that count either, so every
        // user is asked for once before any repeats.
        const QString phone = number(7, (i++ * 7919) % kUsers);
        size_t found = 0;
        data.server().withAdmin([&](CloudAdmin& admin) {
            const QJsonObject query {
                { QStringLiteral("from"),
                    QJsonArray { QJsonObject { { QStringLiteral("collectionId"), QStringLiteral("users") } } } },
                { QStringLiteral("where"),
                    QJsonObject { { QStringLiteral("fieldFilter"),
                        QJsonObject { { QStringLiteral("field"),
                                          QJsonObject { { QStringLiteral("fieldPath"), QStringLiteral("phone") } } },
                            { QStringLiteral("op"), QStringLiteral("EQUAL") },
                            { QStringLiteral("value"), value::string(phone) } } } } },
                { QStringLiteral("limit"), 1 } };
            found = admin.query(QString(), query).size();
        });
        // The limit of 1 caps the result, so anything else means that no user matched.
        if (found != 1)
            state.SkipWithError("a user was not found");
    }
}

} // namespace

// Real time is used because the work is done on the server's thread, and the CPU time of the
// benchmark thread would miss it. Only the aggregates of the five repetitions are shown.
BENCHMARK(BM_UsersByPhoneQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_PhoneLookup_Unknown)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_PhoneLookup_StaffOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_PhoneLookup_Call)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);
