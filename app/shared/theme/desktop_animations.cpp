/*
 * Keeps one process-wide flag in step with the desktop's animation setting over the D-Bus session
 * bus. start subscribes to changes and then sends one asynchronous read; both answers go through
 * unwrap and are inverted into the shared notifier, which holds false until a boolean arrives.
 */
#include "shared/theme/desktop_animations.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kivora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    // Peels layers until a plain value is left, so a value that is not wrapped comes back
    // unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

class PortalListener : public QObject {
    Q_OBJECT
public slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value)
    {
        // The signal reports changes of other settings too, so both the namespace and the key must
        // match.
        if (ns == kNamespace && key == kKey) {
            const QVariant v = unwrap(value.variant());
            if (v.typeId() == QMetaType::Bool)
                DesktopAnimations::disabledNotifier().setValue(!v.toBool());
        }
    }
};

} // namespace

ValueNotifier<bool>& DesktopAnimations::disabledNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

void DesktopAnimations::start()
{
    static PortalListener* listener = nullptr;
    if (listener)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the listener stays null, so a later call tries again.
    if (!bus.isConnected())
        return;
    listener = new PortalListener;
    // The slot is found by its signature text at run time; a change to the parameters of
    // onSettingChanged must be repeated here, and the compiler will not point it out.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), listener,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
        QStringLiteral("Read"));
    call << kNamespace << kKey;
    // The call waits at most 2000 ms for a reply; an error, a timeout included, leaves the flag as
    // it was.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), listener);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener,
        [](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<QDBusVariant> reply = *w;
            if (!reply.isError()) {
                const QVariant v = unwrap(reply.value().variant());
                if (v.typeId() == QMetaType::Bool)
                    disabledNotifier().setValue(!v.toBool());
            }
            w->deleteLater();
        });
}

} // namespace kivora

#include "desktop_animations.moc"
