// The figures the home page is handed follow every committed write, period and tick: after
// each, what arrives equals a computation made afresh from the lists the other screens hold.

#include "dashboard_fixture.h"

#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/dashboard/data/dashboard_providers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <random>

using namespace kivora;
using namespace kivora::testing;

namespace {

// SetUp puts this same instant on the test clock and the tests date their rows from it, so "today"
// is 15 March 2026 in the rows and in the figures.
const QDateTime kStart(QDate(2026, 3, 15), QTime(10, 0));

// start() keeps a live subscription whose latest value lands in view_. A test writes to the
// database, computes the truth with fresh(), which does not go through the container, and
// expectCaughtUp() waits for the two to agree.
class DashboardLiveFiguresTest : public DashboardDataTest {
protected:
    void SetUp() override
    {
        DashboardDataTest::SetUp();
        *time.micros = kStart.toMSecsSinceEpoch() * 1000;
        // A minute between ticks is far longer than the 5 seconds one wait lasts, so a change that
        // arrives in time is normally due to the write and not to a tick.
        start(60'000);
    }
    void TearDown() override
    {
        // The container holds a raw pointer to the database, so it goes before the base tears that
        // down.
        subscription_.close();
        container_.reset();
        DashboardDataTest::TearDown();
    }

    // Can be called again within a test to change the tick. The shop, the user u1, the owner
    // rights and the clock given here must match those in fresh(), or the two sides would compute
    // different figures.
    void start(int tickMs)
    {
        subscription_.close();
        container_.reset();
        AppDatabase* database = &db();
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            syncClockProvider.overrideWithValue(time.clock()),
            currentBusinessIdProvider.overrideWithValue(QString::fromLatin1(kShop)),
            currentUserIdProvider.overrideWithValue(QStringLiteral("u1")),
            permissionServiceProvider.overrideWithValue(PermissionService::owner()),
            cloudAuthProvider.overrideWithValue(nullptr),
            userProfileStreamProvider.overrideWithValue(std::nullopt),
            tenantOwnerUidProvider.overrideWithValue(std::nullopt),
            dashboardTickIntervalMsProvider.overrideWithValue(tickMs),
        });
        subscription_ = container_->listen(
            dashboardFiguresProvider, nullptr,
            [this](const auto&, const AsyncValue<DashboardViewPtr>& next) {
                if (const DashboardViewPtr* v = next.valueOrNull())
                    view_ = *v;
            },
            true);
    }

    DashboardFigures fresh(DashPeriod period = DashPeriod::week)
    {
        DashboardReadScope scope;
        scope.businessId = QString::fromLatin1(kShop);
        scope.uid = QStringLiteral("u1");
        const DashboardSources s = readMaps(scope);
        DashboardInputs in;
        in.visibleCustomers = s.visibleCustomers;
        in.isOwner = true;
        in.uid = scope.uid;
        // Read from the test clock at the time of the call, so fresh() must be called after the
        // write or clock change it is to reflect.
        in.now = QDateTime::fromMSecsSinceEpoch(time.millis());
        in.period = period;
        return figuresOf(s, in);
    }

    // Waits until the delivered figures are those of `expected`; reports the difference when
    // they never get there.
    void expectCaughtUp(const DashboardFigures& expected, const std::string& step,
        const std::function<bool(const DashboardView&)>& also = {})
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // The extra condition is for changes that may leave the figures equal: without it, a view
        // from before the change could end the wait at once.
        const auto done = [&] {
            return view_ && sameFigures(view_->figures, expected) && (!also || also(*view_));
        };
        // Events must be pumped here for the deliveries to arrive. The limit counts real time,
        // since the test clock stands still.
        while (!done() && elapsed.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::usleep(500);
        }
        SCOPED_TRACE(step);
        // This leaves the helper and not the test, so a caller that loops has to check
        // HasFatalFailure() itself.
        ASSERT_TRUE(view_) << "no figures delivered";
        EXPECT_TRUE(!also || also(*view_));
        expectSameFigures(view_->figures, expected);
    }

    std::unique_ptr<ProviderContainer> container_;
    Subscription subscription_;
    DashboardViewPtr view_;
};

TEST_F(DashboardLiveFiguresTest, EveryCommitIsFollowed)
{
    // The fixed seed repeats the same steps from run to run, so a failure can be reproduced.
    // pick(n) gives 0 to n - 1 and needs n above zero.
    std::mt19937 random(20260315);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const char* statuses[] = { "paid", "partial", "pending", "draft", "Cancelled", "Completed" };
    const char* products[] = { "p1", "p2", "p3", "p4" };
    putItem("p1", "Soda", 8, 5, 400, "Drinks");
    putItem("p2", "Bread", 3, 5, 900, "Food");
    putItem("p3", "Rice", 20, 5, 1500, "Food");
    putItem("p4", "Soap", 1, 2, 700, "Home");
    putCustomer("c1", "u1");
    // Ids of the sales that later steps may edit or delete. The counter below is not reset by the
    // wipe, so a new sale does not take an old id.
    std::vector<QString> live;
    int next = 0;

    // Serves new sales and also edits, which pass an id already in use. The total is the sum of
    // the lines: 2 x 500 and 1 x 1500 give 2500.
    const auto newSale = [&](const QString& id) {
        std::vector<Line> lines;
        double total = 0;
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            const double qty = 1 + pick(4);
            const double price = 500.0 * (1 + pick(6));
            lines.push_back({ products[pick(4)], "Item", qty, price, qty * price });
            total += qty * price;
        }
        // 0 to 39 days back, from 15 March to 4 February, so sales fall in this month and the
        // last. The hours run from 8 to 17, so a sale of today can lie after the clock's 10:00.
        const QDate day = kStart.date().addDays(-pick(40));
        const QString status = QString::fromLatin1(statuses[pick(6)]);
        putSale(id, QDateTime(day, QTime(8 + pick(10), 0)).toString(Qt::ISODate), status, total, lines,
            pick(3) == 0 ? QStringLiteral("u2") : QStringLiteral("u1"), pick(2) == 0 ? total : total / 2,
            pick(5) == 0 ? total / 4 : 0, pick(8) == 0 ? QStringLiteral("quotation") : QStringLiteral("invoice"),
            QStringLiteral("Customer %1").arg(pick(5)));
    };

    expectCaughtUp(fresh(), "empty");
    for (int step = 0; step < 48; ++step) {
        std::string what;
        // With no sale left the step must add one, as several operations pick from live. Otherwise
        // 0 and 1 both add a sale, and 8 is split by whether the step is even.
        const int op = live.empty() ? 0 : pick(9);
        if (step == 30) {
            // The emptied list makes step 31 a sale.
            await(db().clearAccountData());
            live.clear();
            what = "wipe";
        } else if (op <= 1) {
            const QString id = QStringLiteral("s%1").arg(next++);
            newSale(id);
            live.push_back(id);
            what = "sale";
        } else if (op == 2) {
            newSale(live[size_t(pick(int(live.size())))]);
            what = "edit";
        } else if (op == 3) {
            const size_t at = size_t(pick(int(live.size())));
            const QString id = live[at];
            AppDatabase* database = &db();
            run([database, id](Connection& c) { database->invoiceDao().softDelete(c, id); });
            live.erase(live.begin() + qsizetype(at));
            what = "soft delete";
        } else if (op == 4) {
            const size_t at = size_t(pick(int(live.size())));
            // Lines first, so that none is left pointing at a sale that is gone.
            exec(QStringLiteral("DELETE FROM invoice_items WHERE invoice_id = ?"), { live[at] });
            exec(QStringLiteral("DELETE FROM invoices WHERE id = ?"), { live[at] });
            live.erase(live.begin() + qsizetype(at));
            what = "hard delete";
        } else if (op == 5) {
            // A row another device made, as the pull writes it: straight into the table.
            const QString id = QStringLiteral("pulled%1").arg(next++);
            exec(QStringLiteral("INSERT INTO invoices (id, business_id, customer_id, customer_name, "
                                "invoice_number, date, due_date, status, subtotal, tax, total, amount_paid, "
                                "created_by, created_at, updated_at, sync_status) VALUES (?, ?, 'c9', "
                                "'Pulled', ?, ?, ?, 'paid', ?, 0, ?, ?, 'u2', ?, ?, 'synced')"),
                { id, QString::fromLatin1(kShop), id, kStart.date().toString(Qt::ISODate),
                    kStart.date().toString(Qt::ISODate), 2500.0, 2500.0, 2500.0, time.millis() - next,
                    time.millis() });
            live.push_back(id);
            what = "pulled sale";
        } else if (op == 6) {
            putExpense(QStringLiteral("e%1").arg(next++),
                kStart.date().addDays(-pick(40)).toString(Qt::ISODate), 100.0 * (1 + pick(50)),
                pick(4) == 0 ? QStringLiteral("rejected") : QStringLiteral("approved"));
            what = "expense";
        } else if (op == 7) {
            // Two writes in one step: figures delivered between them do not end the wait unless
            // they already equal the final ones.
            exec(QStringLiteral("UPDATE inventory_items SET quantity = quantity - 1 WHERE id = ?"),
                { QString::fromLatin1(products[pick(4)]) });
            putCustomer(QStringLiteral("c%1").arg(next++), pick(2) == 0 ? "u1" : "u2");
            what = "stock and customer";
        } else if (step % 2 == 0) {
            // A sale's lines change while its own row stays as it was.
            exec(QStringLiteral("UPDATE invoice_items SET quantity = quantity + 1, total = total * 2 "
                                "WHERE invoice_id = ?"),
                { live[size_t(pick(int(live.size())))] });
            what = "lines only";
        } else {
            // Every line at once, with no WHERE.
            exec(QStringLiteral("DELETE FROM invoice_items"));
            what = "all lines";
        }
        // fresh() runs after the write, so it holds the state to reach. A step that leaves the
        // figures unchanged passes at once.
        expectCaughtUp(fresh(), std::to_string(step) + " " + what);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(DashboardLiveFiguresTest, PeriodAndTickRecomputeWithoutAWrite)
{
    // Replaces the one-minute tick from SetUp, so that the moved clock is noticed well inside the
    // wait.
    start(20);
    putItem("p1", "Soda", 8, 5, 400, "Drinks");
    putSale("s1", kStart.toString(Qt::ISODate), "paid", 3000, { { "p1", "Soda", 2, 1500, 3000 } });
    putSale("s2", kStart.addDays(-20).toString(Qt::ISODate), "paid", 1000);
    expectCaughtUp(fresh(), "first read");
    EXPECT_DOUBLE_EQ(view_->figures.todayRevenue, 3000);

    dashboardPeriodProvider.set(*container_, DashPeriod::month);
    expectCaughtUp(fresh(DashPeriod::month), "month",
        [](const DashboardView& v) { return v.period == DashPeriod::month; });
    // 3000 and not 4000: the sale of 23 February is not in the month's window.
    EXPECT_DOUBLE_EQ(view_->figures.periodRevenue, 3000);

    // A day later, with nothing written: the tick moves the windows.
    time.advance(24 * kHourMicros);
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(time.millis());
    expectCaughtUp(fresh(DashPeriod::month), "next day",
        [later](const DashboardView& v) { return v.now == later; });
    // At 10:00 on 16 March the sale of the 15th has passed from today to yesterday.
    EXPECT_DOUBLE_EQ(view_->figures.todayRevenue, 0);
    EXPECT_DOUBLE_EQ(view_->figures.yesterdayRevenue, 3000);
}

TEST_F(DashboardLiveFiguresTest, LanguageChangeRewritesTheTexts)
{
    putItem("p1", "Soda", 1, 5, 400, "Drinks");
    expectCaughtUp(fresh(), "english");
    ASSERT_FALSE(view_->figures.insights.isEmpty());
    const QString english = view_->figures.insights.first();
    // The language is shared by the whole process, hence the reset at the end: later tests would
    // otherwise start in Swahili.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    QElapsedTimer elapsed;
    elapsed.start();
    while (view_->figures.insights.first() == english && elapsed.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    // The loop ends on any other text, so the exact one is checked here. The 1 is the count of
    // items running low.
    EXPECT_EQ(view_->figures.insights.first(), QStringLiteral("Bidhaa 1 zinaisha. Fikiria kuagiza upya hivi karibuni."));
    LocalizationService::resetForTesting();
}

} // namespace
