/*
 * Exercises secure storage end to end in one process: the client's calls go through a messenger to
 * the plugin, which asks the store it owns. One fixture backs the plugin with an in-memory map
 * whose failures can be switched on, and a second suite uses the real keychain store with no
 * reachable session bus. The fake store answers from the event loop, so the tests wrap client
 * calls in await or errorCode before they look at a result.
 */
#include "await_task.h"
#include "core/platform/platform_exception.h"
#include "core/platform/secure_storage_client.h"
#include "messenger.h"
#include "secure_storage_plugin.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace kivora;
using namespace kivora::plugins;

namespace {

class FakeSecretStore final : public SecretStore {
public:
    std::map<QString, QString> values;
    // While set, this is handed to every answer, and writes and removals leave the map alone.
    std::optional<SecretStoreError> failure;

    void read(const QString& key, ReadAnswer answer) override
    {
        // The lambda copies key and answer because it runs after this call has returned, when the
        // caller's references may be gone.
        later([=, this] {
            const auto it = values.find(key);
            // A missing key is not an error: the answer is an empty optional, with failure passed
            // separately.
            answer(it == values.end() ? std::nullopt : std::optional<QString>(it->second), failure);
        });
    }
    void write(const QString& key, const QString& value, WriteAnswer answer) override
    {
        later([=, this] {
            if (!failure) {
                values[key] = value;
            }
            answer(failure);
        });
    }
    void remove(const QString& key, WriteAnswer answer) override
    {
        later([=, this] {
            if (!failure) {
                values.erase(key);
            }
            answer(failure);
        });
    }

private:
    // A zero timer runs the work on the next pass of the event loop, so no answer arrives inside
    // the call that asked for it.
    static void later(std::function<void()> work) { QTimer::singleShot(0, work); }
};

class SecureStoragePluginTest : public ::testing::Test {
protected:
    engine::Messenger messenger;
    // The plugin's unique_ptr owns the store; this pointer only lets a test reach it. Member order
    // matters: messenger and store must exist before plugin is built from them.
    FakeSecretStore* store = new FakeSecretStore;
    SecureStoragePlugin plugin { messenger.handle(), std::unique_ptr<SecretStore>(store) };
    SecureStorageClient client { &messenger };
};

} // namespace

TEST_F(SecureStoragePluginTest, WritesReadsAndDeletes)
{
    EXPECT_EQ(await(client.read(QStringLiteral("security_pin"))), std::nullopt);
    EXPECT_FALSE(await(client.containsKey(QStringLiteral("security_pin"))));
    await(client.write(QStringLiteral("security_pin"), QStringLiteral("hash")));
    EXPECT_EQ(await(client.read(QStringLiteral("security_pin"))),
        std::optional<QString>(QStringLiteral("hash")));
    EXPECT_TRUE(await(client.containsKey(QStringLiteral("security_pin"))));
    await(client.remove(QStringLiteral("security_pin")));
    await(client.remove(QStringLiteral("security_pin"))); // absent: still fine
    EXPECT_EQ(await(client.read(QStringLiteral("security_pin"))), std::nullopt);
}

TEST_F(SecureStoragePluginTest, StoreFailuresAndBadArgumentsAreErrors)
{
    // The store has no failure set yet, so this code cannot have come from it.
    EXPECT_EQ(errorCode(client.read(QString())), QStringLiteral("bad-arguments"));
    store->failure = SecretStoreError { QStringLiteral("unavailable"), QStringLiteral("none") };
    EXPECT_EQ(errorCode(client.write(QStringLiteral("k"), QStringLiteral("secret"))),
        QStringLiteral("unavailable"));
    EXPECT_EQ(errorCode(client.read(QStringLiteral("k"))), QStringLiteral("unavailable"));
    // The refused write must not have left "secret" behind in the map.
    EXPECT_TRUE(store->values.empty());
}

struct BusCase {
    const char* name;
    const char* sessionBusAddress; // none: no bus configured
};

void PrintTo(const BusCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeychainWithoutSecretService : public ::testing::TestWithParam<BusCase> { };

// Where no secret service answers, the real store reports an error and writes nothing anywhere.
TEST_P(KeychainWithoutSecretService, FailsAndStoresNothingInTheClear)
{
    // HOME and the XDG folders all point into this temporary tree, so a store that fell back to a
    // file there would be found by the scan below.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run")).toUtf8());
    if (GetParam().sessionBusAddress != nullptr) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", GetParam().sessionBusAddress);
    } else {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    engine::Messenger messenger;
    SecureStoragePlugin plugin(
        messenger.handle(), std::make_unique<KeychainSecretStore>(QStringLiteral("KivoraTest")));
    SecureStorageClient client(&messenger);
    const QString code = errorCode(
        client.write(QStringLiteral("security_pin"), QStringLiteral("do-not-store-me")));
    // Any error code will do; the test only insists that both calls fail.
    EXPECT_FALSE(code.isEmpty());
    EXPECT_FALSE(errorCode(client.read(QStringLiteral("security_pin"))).isEmpty());

    // Hidden is in the filter because dot files would otherwise be skipped.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("do-not-store-me")) << file.fileName().toStdString();
    }
    qputenv("HOME", oldHome);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A null address unsets the bus variable; the other case names a socket path that does not exist.
INSTANTIATE_TEST_SUITE_P(Cases, KeychainWithoutSecretService,
    ::testing::Values(BusCase { "noSessionBus", nullptr },
        BusCase { "busNotRunning", "unix:path=/nonexistent/kivora-test-bus" }),
    [](const auto& p) { return std::string(p.param.name); });
