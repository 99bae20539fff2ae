/*
 * Runs the connectivity plugin and its client against each other over one in-process messenger,
 * with a hand-driven monitor in place of the system's. A client call travels through the messenger
 * to the plugin, which asks the monitor; a change in the monitor travels back as a stream event.
 * The remaining tests need no messenger and check the plain functions that judge a list of kinds
 * or derive one from network interfaces.
 */
#include "await_task.h"
#include "connectivity_plugin.h"
#include "core/platform/connectivity_client.h"
#include "core/platform/platform_exception.h"
#include "messenger.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::plugins;

namespace {

class FakeMonitor final : public ConnectivityMonitor {
public:
    QStringList kinds { QStringLiteral("wifi") };
    bool watching = false;
    QStringList currentKinds() override { return kinds; }
    void setWatching(bool on) override { watching = on; }
    // Stores the new kinds before the signal, since a listener may read currentKinds() while
    // handling it. It signals even when nothing differs, which leaves the dropping of repeats to
    // the plugin.
    void change(const QStringList& next)
    {
        kinds = next;
        emit kindsChanged();
    }
};

class ConnectivityPluginTest : public ::testing::Test {
protected:
    engine::Messenger messenger;
    // Borrowed from the plugin, which owns the monitor. It stays null until the plugin first calls
    // the factory, so a test must make a client call before using it.
    FakeMonitor* monitor = nullptr;
    int monitorsMade = 0;
    // Declared after the messenger, pointer and counter that it or its factory uses, so it is
    // built after them and destroyed before them.
    ConnectivityPlugin plugin { messenger.handle(), [this] {
                                   ++monitorsMade;
                                   auto made = std::make_unique<FakeMonitor>();
                                   monitor = made.get();
                                   return made;
                               } };
    ConnectivityClient client { &messenger };
};

} // namespace

TEST_F(ConnectivityPluginTest, MakesItsMonitorOnlyWhenFirstAsked)
{
    EXPECT_EQ(monitorsMade, 0);
    EXPECT_EQ(await(client.check()), QStringList { "wifi" });
    EXPECT_EQ(await(client.check()), QStringList { "wifi" });
    EXPECT_EQ(monitorsMade, 1);
}

TEST_F(ConnectivityPluginTest, StreamsTheCurrentKindsThenEachChangeUntilCancelled)
{
    auto changes = client.changes();
    // Listening makes the monitor, so the pointer is valid only from here on.
    await(changes->listen());
    EXPECT_TRUE(monitor->watching);
    // The first event comes without any change: a new listener is told the current state.
    EXPECT_EQ(ConnectivityClient::kindsFrom(*await(changes->next())), QStringList { "wifi" });

    // All three changes happen before the next read, so events must wait in order. Two arrive,
    // "none" and then "ethernet, wifi", because the repeat is dropped.
    monitor->change({ QStringLiteral("none") });
    monitor->change({ QStringLiteral("none") }); // no news: not sent again
    monitor->change({ QStringLiteral("ethernet"), QStringLiteral("wifi") });
    EXPECT_EQ(ConnectivityClient::kindsFrom(*await(changes->next())), QStringList { "none" });
    EXPECT_EQ(ConnectivityClient::kindsFrom(*await(changes->next())),
        (QStringList { "ethernet", "wifi" }));

    await(changes->cancel());
    EXPECT_FALSE(monitor->watching);
}

TEST(ConnectivityOnline, NeedsOneKindOtherThanNone)
{
    // An empty list counts as offline, just like "none" alone.
    EXPECT_FALSE(ConnectivityClient::isOnline({}));
    EXPECT_FALSE(ConnectivityClient::isOnline({ QStringLiteral("none") }));
    EXPECT_TRUE(ConnectivityClient::isOnline({ QStringLiteral("none"), QStringLiteral("wifi") }));
}

struct InterfacesCase {
    const char* name;
    std::vector<InterfaceState> interfaces;
    QStringList kinds;
};

// GoogleTest finds this by its parameter type and prints the case's name in place of raw bytes.
void PrintTo(const InterfacesCase& c, std::ostream* os)
{
    *os << c.name;
}

class InterfaceFallback : public ::testing::TestWithParam<InterfacesCase> { };

TEST_P(InterfaceFallback, CountsOnlyUsableInterfaces)
{
    EXPECT_EQ(kindsFromInterfaces(GetParam().interfaces), GetParam().kinds);
}

namespace {

InterfaceState usable(QNetworkInterface::InterfaceType type)
{
    // The flags go by position. The cases below show the second false for an unplugged cable, the
    // third true for loopback and the fourth false for a missing address.
    return InterfaceState { true, true, false, true, type };
}

} // namespace

// No usable interface gives "none", not an empty list. Two Ethernet interfaces give one
// "ethernet", and a virtual one counts as "other". The names become part of the test names, so
// they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InterfaceFallback,
    ::testing::Values(InterfacesCase { "nothing", {}, { "none" } },
        InterfacesCase { "loopbackOnly",
            { InterfaceState { true, true, true, true, QNetworkInterface::Loopback } },
            { "none" } },
        InterfacesCase { "cableUnplugged",
            { InterfaceState { true, false, false, true, QNetworkInterface::Ethernet } },
            { "none" } },
        InterfacesCase { "noAddress",
            { InterfaceState { true, true, false, false, QNetworkInterface::Wifi } }, { "none" } },
        InterfacesCase { "ethernetAndWifi",
            { usable(QNetworkInterface::Ethernet), usable(QNetworkInterface::Wifi),
                usable(QNetworkInterface::Ethernet) },
            { "ethernet", "wifi" } },
        InterfacesCase { "tunnel", { usable(QNetworkInterface::Virtual) }, { "other" } }),
    [](const auto& p) { return std::string(p.param.name); });
