#pragma once

#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "wait_for_task.h"

#include "core/data/memory_preferences_store.h"
#include "core/database/app_database.h"
#include "core/services/connectivity_source.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/outbox_write_scope.h"
#include "core/sync/sync_coordinator.h"
#include "core/sync/sync_service.h"
#include "core/utils/ordered_json.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kivora::testing {

// A connectivity monitor the test switches by hand.
class FakeConnectivity : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        QStringList kinds = kinds_; // a copy: GCC 12 may move from a member named in co_return
        co_return kinds;
    }
    std::unique_ptr<ConnectivitySubscription> subscribe(Listener listener) override;

    void report(const QStringList& kinds);
    void setKinds(const QStringList& kinds) { kinds_ = kinds; }
    int subscribers() const;

private:
    struct Registration;
    QStringList kinds_ { QStringLiteral("wifi") };
    std::shared_ptr<std::vector<std::pair<int, Listener>>> listeners_
        = std::make_shared<std::vector<std::pair<int, Listener>>>();
    int next_ = 0;
};

// A device clock that moves only when told to.
struct StepClock {
    std::shared_ptr<qint64> micros = std::make_shared<qint64>(systemMicros());
    MicrosClock clock() const
    {
        auto m = micros;
        return [m] { return *m; };
    }
    void advanceMs(qint64 ms) const { *micros += ms * 1000; }
    qint64 ms() const { return microsToMillis(*micros); }
};

// One installation of the program: its database, preferences, cloud clients and engine.
class Device {
public:
    Device(const QUrl& server, const QString& databasePath, const QString& email);
    ~Device();

    AppDatabase& db() { return *db_; }
    CloudDocuments& cloud() { return clients_->documents(); }
    test::CloudClientSet& clients() { return *clients_; }
    MemoryPreferencesStore& preferences() { return preferences_; }
    FakeConnectivity& connectivity() { return *connectivity_; }
    OfflinePolicyNotifier& policy() { return *policy_; }
    SyncCoordinator& coordinator() { return coordinator_; }
    StepClock& time() { return time_; }
    const QString& uid() const { return uid_; }

    // A new engine for the business (the old one disposed), started and settled.
    SyncService& startEngine(const QString& businessId, SyncServiceConfig config = {});
    // Built, not started.
    std::shared_ptr<SyncService> makeEngine(const QString& businessId, SyncServiceConfig config = {});
    SyncService& engine() { return *engine_; }
    // Engines built from now on run cycles on their own (off unless turned on, so that a test
    // decides when a cycle runs).
    void setSelfScheduling(bool on) { selfScheduling_ = on; }
    // Kinds pushed and pulled beside the program's own, for engines built from now on.
    void addKind(std::shared_ptr<const EntitySync> kind) { extraKinds_.push_back(std::move(kind)); }
    std::shared_ptr<SyncService> enginePointer() { return engine_; }
    void sync();

    // Rows and outbox entries written together, as the feature writers do.
    void write(std::function<void(OutboxWriteScope&)> work);
    template <class F> auto run(F fn) { return test::waitForTask(db_->run(std::move(fn))); }

private:
    std::unique_ptr<test::CloudClientSet> clients_;
    QString uid_;
    std::unique_ptr<AppDatabase> db_;
    StepClock time_;
    std::unique_ptr<OfflinePolicyNotifier> policy_;
    MemoryPreferencesStore preferences_;
    std::shared_ptr<FakeConnectivity> connectivity_ = std::make_shared<FakeConnectivity>();
    SyncCoordinator coordinator_;
    std::shared_ptr<SyncService> engine_;
    bool selfScheduling_ = false;
    EntitySyncList extraKinds_;
};

// A stand-in server with one business owned by the test's user, and devices on it.
class SyncEngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Device& addDevice();
    // A device on the database file at `path`, as a till started again on a kept disk image.
    Device& addDeviceOn(const QString& path);
    Device& device() { return *devices_.front(); }
    cloud::CloudServer& server() { return *server_; }
    // The cloud document's data as the server holds it now (empty when missing).
    QVariantMap cloudDoc(const QString& relativePath);
    bool cloudHas(const QString& relativePath);
    // The commit-once markers of pushed entries that the cloud holds, read through `on`.
    size_t cloudMarkers(Device& on);
    // The device's database as it stands, written to `path`: a disk image kept at that moment.
    static void keepImage(Device& d, const QString& path);
    // Waits out `cycle` while what it sends next either lands with the replies to the next
    // `landedCommits` commits lost, or never leaves (the server offline); then the server's
    // switches are back to normal, delay included.
    void endCycleInFlight(QCoro::Task<void> cycle, bool landed, int landedCommits);
    void putCloudDoc(const QString& relativePath, const QVariantMap& data);
    QString business() const { return QStringLiteral("biz-1"); }

    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::vector<std::unique_ptr<Device>> devices_;
};

// An entry's columns as stored.
struct QueueRow {
    qint64 id = 0;
    QString entityType;
    QString entityId;
    QString operation;
    QString status;
    qint64 attempts = 0;
    qint64 nextRetryAt = 0;
    QString errorMessage;
};
std::vector<QueueRow> queueRows(Device& device);
QueueRow onlyEntry(Device& device);

QString jsonText(const OrderedMap& map);

} // namespace kivora::testing
