/*
 * Reads the desktop's light or dark preference and writes it to a window's title bar as an X11
 * property. The portal is asked first and gsettings second, and a source that cannot answer
 * returns none so the next one gets its turn. Reads block the calling thread, within the timeouts
 * below for the portal call and the gsettings process. The watcher just signals that the setting
 * changed; its callback gets no value and has to read the preference again.
 */
#include "system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kivora::runner {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
// Used for both sources: the portal's key and the gsettings key have the same name.
const QString colorSchemeKey = QStringLiteral("color-scheme");
constexpr int portalTimeoutMs = 250;
constexpr int gsettingsTimeoutMs = 500;

std::optional<bool> darkFromPortalValue(QVariant value)
{
    // Read wraps the value in up to two variants.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value above 2, or one that is no number, counts as no answer rather than as light.
    if (!ok || scheme > 2) {
        return std::nullopt;
    }
    return scheme == 1;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create the atom when it does not exist yet, so none comes back just on
    // failure.
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    // XCB hands over the reply as malloc memory that the caller frees.
    std::free(reply);
    return atom;
}

} // namespace

bool sessionBusConfigured()
{
    // Looks for a configured address first, then for the usual socket, such as /run/user/1000/bus.
    // Callers test this before they touch QDBusConnection::sessionBus, which could otherwise try
    // to start a bus.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

std::optional<bool> PortalThemeSource::prefersDark()
{
    if (!sessionBusConfigured()) {
        return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, portalSettings, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    // A timeout or a missing portal comes back as an error message, not as a reply, and so gives
    // none.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return darkFromPortalValue(reply.arguments().constFirst());
}

std::optional<bool> GnomeThemeSource::prefersDark()
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) {
        return std::nullopt;
    }
    QProcess process;
    process.start(gsettings,
        { QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), colorSchemeKey });
    // The wait also fails when the program could not be started.
    if (!process.waitForFinished(gsettingsTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // A process that ran out of time is killed and waited for, so it is not still running when
        // QProcess is destroyed. For one that has already ended both calls do nothing.
        process.kill();
        process.waitForFinished(gsettingsTimeoutMs);
        return std::nullopt;
    }
    const QString value = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // gsettings prints text values in single quotes, so the quotes are part of the comparison.
    if (value == QLatin1String("'prefer-dark'")) {
        return true;
    }
    if (value == QLatin1String("'default'") || value == QLatin1String("'prefer-light'")) {
        return false;
    }
    return std::nullopt;
}

FirstAnsweringThemeSource::FirstAnsweringThemeSource(
    std::vector<std::unique_ptr<ThemeSource>> sources)
    : sources_(std::move(sources))
{
}

std::optional<bool> FirstAnsweringThemeSource::prefersDark()
{
    for (const auto& source : sources_) {
        // Tests whether there is an answer, not what it is: a light preference, false inside the
        // optional, also ends the search.
        if (const std::optional<bool> dark = source->prefersDark()) {
            return dark;
        }
    }
    return std::nullopt;
}

std::unique_ptr<ThemeSource> makeSystemThemeSource()
{
    std::vector<std::unique_ptr<ThemeSource>> sources;
    // The order here is the order of asking.
    sources.push_back(std::make_unique<PortalThemeSource>());
    sources.push_back(std::make_unique<GnomeThemeSource>());
    return std::make_unique<FirstAnsweringThemeSource>(std::move(sources));
}

void X11TitleBarTheme::setDark(QWidget* window, bool dark)
{
    // The interface is null when the application does not run on the X11 platform, for example on
    // Wayland.
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    if (x11 == nullptr || window == nullptr) {
        return;
    }
    // The offscreen platform offers the interface without a connection.
    xcb_connection_t* connection = x11->connection();
    if (connection == nullptr) {
        return;
    }
    // winId creates the native window if the widget has none yet.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) {
        return;
    }
    const char* value = dark ? "dark" : "light";
    // The format is 8-bit units and the length leaves out the closing zero: 4 for "dark", 5 for
    // "light".
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, variant, utf8, 8,
        static_cast<uint32_t>(std::strlen(value)), value);
    // XCB buffers requests; without the flush the change could wait until something else is sent.
    xcb_flush(connection);
}

void applySystemTheme(QWidget* window, ThemeSource& source, TitleBarTheme& titleBar)
{
    const std::optional<bool> dark = source.prefersDark();
    if (!dark) {
        return;
    }
    titleBar.setDark(window, *dark);
}

PortalThemeWatcher::PortalThemeWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , changed_(std::move(changed))
{
    if (!sessionBusConfigured()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot is matched by its text signature at run time, so a change to the slot's
        // parameters must be repeated here.
        bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"),
            this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
}

void PortalThemeWatcher::onSettingChanged(
    const QString& group, const QString& key, const QDBusVariant& value)
{
    Q_UNUSED(value);
    // The portal sends this signal for other settings too, so the group and key are filtered, and
    // an empty callback is skipped.
    if (group == appearanceGroup && key == colorSchemeKey && changed_) {
        changed_();
    }
}

} // namespace kivora::runner
