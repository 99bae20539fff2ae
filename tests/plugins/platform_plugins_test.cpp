// The plugins without an outside facility of their own: answers checked through their clients.

#include "await_task.h"
#include "core/platform/device_auth_client.h"
#include "core/platform/links_client.h"
#include "core/platform/permissions_client.h"
#include "core/platform/platform_exception.h"
#include "core/platform/screens_client.h"
#include "core/platform/window_manager_client.h"
#include "device_auth_plugin.h"
#include "links_plugin.h"
#include "messenger.h"
#include "permissions_plugin.h"
#include "screens_plugin.h"
#include "window_manager_plugin.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::plugins;

// The questions get plain answers, false or an empty list, but authenticate() fails with a code,
// so a caller cannot take a missing device for a failed attempt.
TEST(DeviceAuthPlugin, ReportsNoBiometrics)
{
    engine::Messenger messenger;
    DeviceAuthPlugin plugin(messenger.handle());
    DeviceAuthClient client(&messenger);
    EXPECT_FALSE(await(client.isDeviceSupported()));
    EXPECT_FALSE(await(client.canCheckBiometrics()));
    EXPECT_TRUE(await(client.availableBiometrics()).isEmpty());
    EXPECT_EQ(errorCode(client.authenticate(QStringLiteral("Unlock"), true, true)),
        QStringLiteral("NotAvailable"));
}

TEST(PermissionsPlugin, GrantsDesktopPermissionsAndRestrictsMissingDevices)
{
    engine::Messenger messenger;
    // Captured by reference below, so the test can plug the camera in while the plugin runs.
    bool camera = false;
    // The first function answers for the camera and the second for the microphone.
    PermissionsPlugin plugin(messenger.handle(),
        PermissionsPlugin::Devices { [&] { return camera; }, [] { return true; } });
    PermissionsClient client(&messenger);
    EXPECT_EQ(await(client.status(QStringLiteral("notification"))), QStringLiteral("granted"));
    EXPECT_EQ(await(client.status(QStringLiteral("camera"))), QStringLiteral("restricted"));
    // The next status call must see the change, so the plugin has to ask about the device at each
    // call and not keep the first answer.
    camera = true;
    EXPECT_EQ(await(client.status(QStringLiteral("camera"))), QStringLiteral("granted"));
    // One request covers several permissions, with the result looked up by name. Storage depends
    // on no device, while the microphone is granted because its function returns true.
    const auto statuses
        = await(client.request({ QStringLiteral("storage"), QStringLiteral("microphone") }));
    EXPECT_EQ(statuses.value(QStringLiteral("storage")), QStringLiteral("granted"));
    EXPECT_EQ(statuses.value(QStringLiteral("microphone")), QStringLiteral("granted"));
    // An unknown name is an error and not "denied", so a misspelt permission is noticed.
    EXPECT_EQ(
        errorCode(client.status(QStringLiteral("teleport"))), QStringLiteral("unknown-permission"));
    EXPECT_FALSE(await(client.openAppSettings()));
}

TEST(ScreensPlugin, DescribesTheScreensQtKnows)
{
    engine::Messenger messenger;
    ScreensPlugin plugin(messenger.handle());
    ScreensClient client(&messenger);
    // Compared with what Qt itself reports, so the test holds for whatever screens the machine
    // has. It needs a QGuiApplication and at least one screen, as the pointer to the primary one
    // is used directly.
    const DisplayInfo primary = await(client.primaryDisplay());
    EXPECT_EQ(primary.geometry, QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(primary.name, QGuiApplication::primaryScreen()->name());
    EXPECT_GT(primary.scaleFactor, 0.0);
    EXPECT_EQ(await(client.allDisplays()).size(), QGuiApplication::screens().size());
}

struct LinkCase {
    const char* url;
    bool launchable;
};

// Shows the URL itself when a case fails; the test names carry just a number.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.url;
}

class LinksPluginTest : public ::testing::TestWithParam<LinkCase> { };

TEST_P(LinksPluginTest, OpensOnlyWebMailPhoneAndChatLinks)
{
    engine::Messenger messenger;
    // Filled by the function given to the plugin in place of a real opener, so no browser starts.
    // It is declared first because the plugin's function refers to it.
    QList<QUrl> opened;
    LinksPlugin plugin(messenger.handle(), [&](const QUrl& url) {
        opened << url;
        return true;
    });
    LinksClient client(&messenger);
    const QUrl url(QString::fromUtf8(GetParam().url));
    // canLaunch() and launch() must agree on each link. Asking must open nothing, which the check
    // for exactly one opened URL also proves.
    EXPECT_EQ(await(client.canLaunch(url)), GetParam().launchable);
    if (GetParam().launchable) {
        EXPECT_TRUE(await(client.launch(url)));
        EXPECT_EQ(opened, QList<QUrl> { url });
    } else {
        // A refused link fails before the opener is called, so the list stays empty.
        EXPECT_EQ(errorCode(client.launch(url)), QStringLiteral("unsupported-link"));
        EXPECT_TRUE(opened.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinksPluginTest,
    ::testing::Values(LinkCase { "https://wa.me/255700000000?text=Habari", true },
        // A chat message with spaces, a line break and a plus sign.
        LinkCase { "https://wa.me/255700000000?text=Habari%20Timu%2C%0AJina%3A%20Amina%20%2B255", true },
        LinkCase { "http://example.com/", true }, LinkCase { "mailto:a@b.tz", true },
        LinkCase { "tel:+255700000000", true }, LinkCase { "sms:+255700000000", true },
        LinkCase { "whatsapp://send?phone=255700000000", true },
        LinkCase { "file:///etc/passwd", false }, LinkCase { "javascript:alert(1)", false },
        LinkCase { "https://", false }, LinkCase { "relative/path", false },
        LinkCase { "", false }));

TEST(WindowManagerPlugin, ActsOnTheWindowThatHoldsTheView)
{
    QWidget window;
    // The view is a child and not the window itself. Adding it to the layout makes the window its
    // parent and owner, so it needs no delete, and the plugin has to find the window from the
    // view.
    auto* view = new QWidget;
    (new QVBoxLayout(&window))->addWidget(view);
    engine::Messenger messenger;
    WindowManagerPlugin plugin(messenger.handle(), view);
    WindowManagerClient client(&messenger);

    await(client.ensureInitialized());
    await(client.waitUntilReadyToShow());
    await(client.setTitle(QStringLiteral("Kivora")));
    // Read from the window and not the view: a title set on the child would change nothing the
    // user sees.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kivora"));
    await(client.setMinimumSize(QSize(420, 640)));
    EXPECT_EQ(window.minimumSize(), QSize(420, 640));
    await(client.setFullScreen(true));
    EXPECT_TRUE(await(client.isFullScreen()));
    // Leaves full screen again, so that the checks below and show() work on a window in its normal
    // state.
    await(client.setFullScreen(false));
    EXPECT_FALSE(await(client.isFullScreen()));
    EXPECT_FALSE(await(client.isMaximized()));
    EXPECT_FALSE(await(client.isMinimized()));
    await(client.show());
    EXPECT_TRUE(window.isVisible());
    await(client.focus());
    // One negative side is enough for a refusal, even though the other is valid.
    EXPECT_EQ(errorCode(client.setMinimumSize(QSize(-1, 10))), QStringLiteral("bad-arguments"));
}

TEST(WindowManagerPlugin, WithoutAViewEveryCallIsAnError)
{
    engine::Messenger messenger;
    // Making the plugin without a view is allowed. The error comes with the call, as a code the
    // client can handle.
    WindowManagerPlugin plugin(messenger.handle(), nullptr);
    WindowManagerClient client(&messenger);
    EXPECT_EQ(errorCode(client.show()), QStringLiteral("no-window"));
}
