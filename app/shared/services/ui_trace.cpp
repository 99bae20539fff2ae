#include "shared/services/ui_trace.h"

#include "core/routing/router.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace kivora {

UiTrace* UiTrace::installFromEnvironment(QWidget* root, Router* router)
{
    const QString path = qEnvironmentVariable("KIVORA_UI_TRACE");
    if (path.isEmpty())
        return nullptr;
    return new UiTrace(path, root, router);
}

UiTrace::UiTrace(const QString& path, QWidget* root, Router* router)
    : QObject(root)
    , path_(path)
    , root_(root)
    , router_(router)
{
    if (router)
        connect(router, &Router::changed, this, &UiTrace::schedule);
    connect(qApp, &QApplication::focusChanged, this, &UiTrace::schedule);
    // Overlay hosts may come and go with the pages: listen to every one under the root. Pages
    // built on first use and page transitions settle after the change that started them, so
    // the screen is also looked at again a few times a second (a line only when it changed).
    QTimer* watch = new QTimer(this);
    watch->setInterval(250);
    connect(watch, &QTimer::timeout, this, [this] {
        if (!root_)
            return;
        for (OverlayHost* host : root_->findChildren<OverlayHost*>()) {
            if (!host->property("kivoraTraced").toBool()) {
                host->setProperty("kivoraTraced", true);
                connect(host, &OverlayHost::overlaysChanged, this, &UiTrace::schedule);
            }
        }
        if (!scheduled_)
            write();
    });
    watch->start();
    schedule();
}

UiTrace::~UiTrace() = default;

void UiTrace::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    // Two turns: the page's layout settles after the change itself.
    QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            write();
        });
    });
}

QByteArray UiTrace::snapshot() const
{
    QJsonObject line;
    // The path only: a query may carry a token (the recovery link's), which is never written.
    const QString location = router_ ? router_->location() : QString();
    line.insert(QStringLiteral("route"), location.left(location.indexOf(u'?')));
    QJsonArray overlays;
    QJsonArray widgets;
    if (root_) {
        for (OverlayHost* host : root_->findChildren<OverlayHost*>()) {
            for (OverlayEntry* entry : host->overlays()) {
                QJsonObject o;
                static const char* kinds[] = { "bottomSheet", "sidePanel", "fullWindow", "dialog" };
                o.insert(QStringLiteral("kind"), QString::fromLatin1(kinds[static_cast<int>(entry->kind())]));
                o.insert(QStringLiteral("content"), entry->content() ? entry->content()->objectName() : QString());
                overlays.append(o);
            }
        }
        const QList<QWidget*> all = root_->findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (w->objectName().isEmpty() || !w->isVisible())
                continue;
            const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
            QJsonObject o;
            o.insert(QStringLiteral("name"), w->objectName());
            o.insert(QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()));
            o.insert(QStringLiteral("rect"), QJsonArray { topLeft.x(), topLeft.y(), w->width(), w->height() });
            o.insert(QStringLiteral("enabled"), w->isEnabled());
            widgets.append(o);
        }
    }
    line.insert(QStringLiteral("overlays"), overlays);
    QWidget* focus = QApplication::focusWidget();
    line.insert(QStringLiteral("focus"), focus ? focus->objectName() : QString());
    line.insert(QStringLiteral("widgets"), widgets);
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

void UiTrace::write()
{
    const QByteArray line = snapshot();
    // One line per change: nothing when the screen reads as it did.
    if (line == last_)
        return;
    last_ = line;
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line + '\n');
}

} // namespace kivora
