// The team screen opened over 200 members of the local table, from its construction to its
// first painted frame with every member, as cards and as tiles.

#include "bench_tasks.h"

#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/team/data/local_team_repository.h"
#include "features/team/presentation/screens/team_screen.h"
#include "features/team/presentation/widgets/member_card_delegate.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace kivora::bench {
namespace {

// Used both to write the members and as the current business of the screen, so the two agree.
const QString kBusiness = QStringLiteral("biz-bench");
constexpr int kMembers = 200;

// Seeds the members once per call and then times each opening with its own clock. The time is
// handed over before the host goes out of scope, so tearing down the screen is not counted.
void BM_TeamScreenOpen(benchmark::State& state)
{
    const int width = int(state.range(0));
    // Folder, database and container are declared in the order they depend on each other, and are
    // destroyed in reverse, so the file is closed before its folder goes.
    QTemporaryDir dir(benchFolder() + QStringLiteral("/kivora-bench-XXXXXX"));
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    // One transaction for all members, written through the repository on the transaction's own
    // connection.
    await(db.transaction([&db](Connection& c) {
        const LocalTeamRepository repo(db.teamDao(), kBusiness);
        const QList<TeamRole>& roles = TeamRoles::all();
        for (int i = 0; i < kMembers; ++i) {
            TeamMember::Fields f;
            // Padded to three digits, as in m-007, so sorting by text gives the same order as
            // sorting by number.
            f.id = QStringLiteral("m-%1").arg(i, 3, 10, QLatin1Char('0'));
            f.name = QStringLiteral("Member %1").arg(i);
            f.phone = QStringLiteral("+2557%1").arg(i, 8, 10, QLatin1Char('0'));
            // Every second member has no email, so both forms of a member are drawn.
            f.email = i % 2 ? QStringLiteral("m%1@duka.co.tz").arg(i) : QString();
            // Skips the first role and goes round the others. With four roles, members 0 to 3 get
            // the roles at 1, 2, 3 and 1. The list needs at least two roles, as the divisor would
            // otherwise be 0.
            f.role = roles[1 + i % (roles.size() - 1)];
            // Every fifth member is pending, 40 of the 200.
            f.status = i % 5 == 0 ? QStringLiteral("pending") : QStringLiteral("active");
            f.invitedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + i * 60'000LL, Qt::UTC);
            repo.upsert(c, TeamMember(f), 1);
        }
        return true;
    }));
    ProviderContainer container({
        appDatabaseProvider.overrideWithValue(&db),
        permissionServiceProvider.overrideWith([](Ref) { return PermissionService::owner(); }),
        tenantOwnerUidProvider.overrideWith([](Ref) { return std::optional<QString>(QStringLiteral("owner")); }),
        currentBusinessIdProvider.overrideWith(
            [](Ref, StreamSink<QString> sink) { sink.add(kBusiness); }),
    });
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        OverlayHost host;
        auto* screen = new TeamScreen(container);
        host.setPage(screen);
        host.resize(width, 800);
        host.show();
        // The members arrive through the event loop. Waiting for the full count keeps a frame with
        // a partly filled list from being measured.
        while (screen->model()->rowCount() < kMembers)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // grab() renders the whole host into a pixmap before it returns, which makes it the
        // painted frame.
        benchmark::DoNotOptimize(host.grab());
        // The library expects seconds, so 25,000,000 ns is given as 0.025.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
// Manual time makes the library use the value set in each pass. The five repetitions are reported
// only as aggregates, such as mean and median.
BENCHMARK(BM_TeamScreenOpen)
    ->Arg(420)
    ->Arg(1280)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace kivora::bench

int main(int argc, char** argv)
{
    // Runs before QApplication is constructed, because the platform is fixed there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
