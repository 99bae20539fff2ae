/*
 * Builds the world the sync tests run in: one local server, and devices that each hold their own
 * database, clock, coordinator and cloud clients. SetUp starts the server before the first device,
 * because creating a device signs in at once, and then writes the business document with that
 * device's uid as owner. A test queues changes on a device, starts its engine, runs cycles, and
 * reads the outcome from both the outbox and the cloud. Helpers that touch the database or the
 * cloud wait for their task, so the next read sees its result.
 */
#include "sync_engine_fixture.h"

#include "config/sync_kinds.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/platform/cloud_timestamp.h"
#include "core/sync/offline_first_writer.h"
#include "core/utils/ordered_json.h"

#include <QCoreApplication>

namespace kivora::testing {

struct FakeConnectivity::Registration : ConnectivitySubscription {
    // Held weakly, so a subscription that outlives its source is destroyed without touching a
    // freed list.
    std::weak_ptr<std::vector<std::pair<int, Listener>>> listeners;
    int id = 0;
    ~Registration() override
    {
        if (auto list = listeners.lock()) {
            std::erase_if(*list, [this](const auto& p) { return p.first == id; });
        }
    }
};

std::unique_ptr<ConnectivitySubscription> FakeConnectivity::subscribe(Listener listener)
{
    auto reg = std::make_unique<Registration>();
    reg->listeners = listeners_;
    // Ids start at 1 and are not reused, so ending one subscription leaves the others in place.
    reg->id = ++next_;
    listeners_->emplace_back(reg->id, std::move(listener));
    return reg;
}

void FakeConnectivity::report(const QStringList& kinds)
{
    kinds_ = kinds;
    // Listeners are called from a copy, since one may subscribe or drop a subscription while it
    // runs, and that would change the list under the loop. One dropped during the round is still
    // called if its turn has not come.
    const auto copy = *listeners_;
    for (const auto& [id, listener] : copy) {
        listener(kinds);
    }
}

int FakeConnectivity::subscribers() const
{
    return static_cast<int>(listeners_->size());
}

Device::Device(const QUrl& server, const QString& databasePath, const QString& email)
    : clients_(std::make_unique<test::CloudClientSet>(server))
    , db_(std::make_unique<AppDatabase>(databasePath))
{
    uid_ = clients_->signIn(email);
    policy_ = std::make_unique<OfflinePolicyNotifier>(*db_, time_.clock());
}

Device::~Device()
{
    if (engine_) {
        engine_->dispose();
        // A cycle still awaiting keeps its engine; let it end before the database goes.
        test::spinUntil([this] { return !coordinator_.isBusy(); }, 30000);
        engine_.reset();
    }
    db_->close();
}

std::shared_ptr<SyncService> Device::makeEngine(const QString& businessId, SyncServiceConfig config)
{
    config.businessId = businessId;
    // An empty owner uid falls back to this device's own user.
    if (config.tenantOwnerUid.isEmpty()) {
        config.tenantOwnerUid = uid_;
    }
    SyncServiceDeps deps;
    // The engine gets plain pointers to members of this device, so it must not be used after the
    // device is gone, even if a test still holds the shared pointer.
    deps.database = db_.get();
    deps.offlinePolicy = policy_.get();
    deps.cloud = clients_->documents();
    deps.preferences = &preferences_;
    deps.connectivity = connectivity_;
    deps.clock = time_.clock();
    deps.coordinator = &coordinator_;
    deps.kinds = appSyncKinds();
    deps.kinds.insert(deps.kinds.end(), extraKinds_.begin(), extraKinds_.end());
    deps.selfScheduling = selfScheduling_;
    return SyncService::create(std::move(deps), std::move(config));
}

SyncService& Device::startEngine(const QString& businessId, SyncServiceConfig config)
{
    if (engine_) {
        // The old engine is disposed but not waited for here; the wait below is on the
        // coordinator, which the engines of this device share.
        engine_->dispose();
    }
    engine_ = makeEngine(businessId, std::move(config));
    auto started = engine_->start();
    test::waitForTask(std::move(started));
    // start() asks for a cycle without waiting for it.
    test::spinUntil([this] { return !coordinator_.isBusy(); }, 60000);
    return *engine_;
}

void Device::sync()
{
    test::waitForTask(engine_->syncNow());
}

void Device::write(std::function<void(OutboxWriteScope&)> work)
{
    OfflineFirstWriter writer(*db_, *policy_, time_.clock());
    test::waitForTask(writer.write([work](OutboxWriteScope& scope) { work(scope); }));
}

void SyncEngineTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    cloud::CloudServerOptions options;
    options.dataDir = dir_.filePath(QStringLiteral("cloud"));
    server_ = std::make_unique<cloud::CloudServer>(options);
    QString error;
    ASSERT_TRUE(server_->start(&error)) << error.toStdString();
    Device& first = addDevice();
    test::waitForTask(first.cloud().doc(QStringLiteral("businesses/") + business())
                          .set({ { QStringLiteral("ownerUid"), first.uid() },
                              { QStringLiteral("businessName"), QStringLiteral("Duka") } }));
}

void SyncEngineTest::TearDown()
{
    // Devices go first: their destructors may still wait for a cycle that talks to the server.
    devices_.clear();
    server_.reset();
}

Device& SyncEngineTest::addDevice()
{
    // Counted before the device is added, so the first file is device-1.sqlite and the second
    // device-2.sqlite.
    return addDeviceOn(dir_.filePath(QStringLiteral("device-%1.sqlite").arg(devices_.size() + 1)));
}

Device& SyncEngineTest::addDeviceOn(const QString& path)
{
    // Each device signs in as the same user. They are held by pointer, so a Device& that a test
    // already has stays valid when the vector grows.
    devices_.push_back(
        std::make_unique<Device>(server_->baseUrl(), path, QStringLiteral("owner@example.com")));
    return *devices_.back();
}

void SyncEngineTest::keepImage(Device& d, const QString& path)
{
    // SQLite refuses to VACUUM INTO a file that already has content, so each image needs a fresh
    // path.
    d.run([path](Connection& c) { c.execute(QStringLiteral("VACUUM INTO ?"), { path }); });
}

void SyncEngineTest::endCycleInFlight(QCoro::Task<void> cycle, bool landed, int landedCommits)
{
    cloud::CloudSwitches& sw = server().switches();
    // The cycle is already under way, so the switch must be set before the wait to catch what it
    // sends next. The switches go back only once the cycle has ended, or its remaining requests
    // would meet a normal server.
    if (landed) {
        sw.dropReplyAfterCommit(landedCommits);
    } else {
        sw.setOffline(true);
    }
    test::waitForTask(std::move(cycle));
    sw.setOffline(false);
    sw.dropReplyAfterCommit(0);
    sw.setDelayMs(0);
}

size_t SyncEngineTest::cloudMarkers(Device& on)
{
    return test::waitForTask(
        on.cloud().collection(QStringLiteral("businesses/") + business() + QStringLiteral("/sync_ops")).get())
        .size();
}

QVariantMap SyncEngineTest::cloudDoc(const QString& relativePath)
{
    const DocumentSnapshot snap = test::waitForTask(device().cloud()
            .doc(QStringLiteral("businesses/") + business() + QLatin1Char('/') + relativePath)
            .get());
    return snap.data();
}

bool SyncEngineTest::cloudHas(const QString& relativePath)
{
    // Asks for existence itself, because the empty map from cloudDoc does not tell a missing
    // document from one without fields.
    return test::waitForTask(device().cloud()
            .doc(QStringLiteral("businesses/") + business() + QLatin1Char('/') + relativePath)
            .get())
        .exists();
}

void SyncEngineTest::putCloudDoc(const QString& relativePath, const QVariantMap& data)
{
    test::waitForTask(device().cloud()
            .doc(QStringLiteral("businesses/") + business() + QLatin1Char('/') + relativePath)
            .set(data, true));
}

std::vector<QueueRow> queueRows(Device& device)
{
    return device.run([](Connection& c) {
        std::vector<QueueRow> rows;
        c.query(QStringLiteral("SELECT id, entity_type, entity_id, operation, status, attempts, "
                               "next_retry_at, error_message FROM sync_queue ORDER BY id"),
            {}, [&](const Row& r) {
                // Values are placed by position, so the SELECT list and the fields of QueueRow
                // must keep the same order.
                rows.push_back({ r.value(0).toInt(), r.value(1).toText(), r.value(2).toText(),
                    r.value(3).toText(), r.value(4).toText(), r.value(5).toInt(),
                    r.value(6).toInt(), r.value(7).toText() });
            });
        return rows;
    });
}

QueueRow onlyEntry(Device& device)
{
    const auto rows = queueRows(device);
    // A wrong count fails the test without stopping it: with several entries each one is printed
    // and the first returned, with none the caller gets an entry with empty fields.
    EXPECT_EQ(rows.size(), 1u);
    for (const QueueRow& r : rows) {
        if (rows.size() != 1) {
            ADD_FAILURE() << r.entityId.toStdString() << " " << r.status.toStdString() << " "
                          << r.errorMessage.toStdString();
        }
    }
    return rows.empty() ? QueueRow {} : rows.front();
}

QString jsonText(const OrderedMap& map)
{
    return QString::fromUtf8(OrderedJson::write(map));
}

} // namespace kivora::testing
