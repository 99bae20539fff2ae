/*
 * Keeps the layers of an application frame in one widget: page, overlays, tour and toast are
 * children of the host, and raising them sets what covers what. entries_ holds the overlays in
 * opening order, while their kind and options decide where they are stacked. An overlay enters
 * through open(), drops out of overlays() once it is closing, and leaves the list in entryGone().
 * Hosts also register in a list shared by the process, so code that sits inside no host can still
 * find one through root().
 */
#include "shared/widgets/overlay/overlay_host.h"

#include "core/utils/responsive.h"
#include "shared/widgets/overlay/app_sheet.h"

#include <QApplication>
#include <QResizeEvent>

namespace kivora {

namespace {

QList<QPointer<OverlayHost>>& hosts()
{
    static QList<QPointer<OverlayHost>> list;
    return list;
}

} // namespace

OverlayHost::OverlayHost(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("overlayHost"));
    hosts().append(this);
}

OverlayHost::~OverlayHost()
{
    hosts().removeAll(this);
    hosts().removeAll(nullptr);
    // Entries outlive this body as children; let them finish without calling back into a host
    // that is half gone. Their results complete with none.
    for (const QPointer<OverlayEntry>& entry : std::as_const(entries_)) {
        if (!entry)
            continue;
        // Balances the didPush of open() for a sheet that is still open. One that is closing is
        // skipped, since entryClosing reports that pop.
        if (entry->kind() == OverlayKind::bottomSheet && !entry->isClosing())
            AppSheetObserver::didPop(true);
        entry->host_ = nullptr;
        entry->result_.complete(std::nullopt);
    }
    entries_.clear();
}

// The walk starts at `context` itself, so a host passed in returns itself; a null context goes
// straight to root().
OverlayHost* OverlayHost::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<OverlayHost*>(const_cast<QWidget*>(w)))
            return host;
    }
    return root();
}

OverlayHost* OverlayHost::root()
{
    auto& list = hosts();
    // Hosts are appended as they are built, so scanning from the back finds the newest one.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

void OverlayHost::setPage(QWidget* page)
{
    if (page_ == page)
        return;
    if (page_)
        page_->deleteLater();
    page_ = page;
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
    }
    restack();
}

OverlayEntry* OverlayHost::open(OverlayKind kind, QWidget* content, OverlayOptions options)
{
    auto* entry = new OverlayEntry(this, kind, content, std::move(options));
    // The entry must be in entries_ before restack(), which raises only the overlays it finds
    // there.
    entries_.append(entry);
    if (kind == OverlayKind::bottomSheet)
        AppSheetObserver::didPush(true);
    entry->show();
    restack();
    entry->animateIn();
    entry->focusFirst();
    emit overlaysChanged();
    return entry;
}

QList<OverlayEntry*> OverlayHost::overlays() const
{
    QList<OverlayEntry*> modal;
    QList<OverlayEntry*> dialogs;
    QList<OverlayEntry*> above;
    for (const QPointer<OverlayEntry>& e : entries_) {
        // aboveDialogs is tested before the kind. With a dialog D, a sheet S and a panel P marked
        // aboveDialogs, the result is S, D, P whatever the opening order, so topOverlay() gives P.
        if (!e || e->isClosing())
            continue;
        (e->isAboveDialogs() ? above : e->kind() == OverlayKind::dialog ? dialogs : modal).append(e);
    }
    return modal + dialogs + above;
}

OverlayEntry* OverlayHost::topOverlay() const
{
    const QList<OverlayEntry*> list = overlays();
    return list.isEmpty() ? nullptr : list.last();
}

int OverlayHost::bottomSheetCount() const
{
    int n = 0;
    for (OverlayEntry* e : overlays())
        n += e->kind() == OverlayKind::bottomSheet ? 1 : 0;
    return n;
}

void OverlayHost::setTourLayer(QWidget* tour)
{
    if (tour_ == tour)
        return;
    if (tour_)
        tour_->deleteLater();
    tour_ = tour;
    if (tour) {
        tour->setParent(this);
        tour->setGeometry(rect());
        tour->show();
    }
    restack();
}

void OverlayHost::setToast(QWidget* toast)
{
    // Unlike the tour, a replaced toast is neither deleted nor hidden here, and the new one keeps
    // its own geometry.
    if (toast_ == toast)
        return;
    toast_ = toast;
    if (toast) {
        toast->setParent(this);
        toast->show();
    }
    restack();
}

// Bottom to top: page, modal stack, dialogs (the closing ones stay where they were while they
// animate out), tour, toast.
void OverlayHost::restack()
{
    if (page_)
        page_->lower();
    // raise() puts a widget above all its siblings, so the last one raised ends on top. Running
    // the groups in this order stacks them, and opening order holds within a group.
    for (const QPointer<OverlayEntry>& e : std::as_const(entries_)) {
        if (e && e->kind() != OverlayKind::dialog && !e->isAboveDialogs())
            e->raise();
    }
    for (const QPointer<OverlayEntry>& e : std::as_const(entries_)) {
        if (e && e->kind() == OverlayKind::dialog && !e->isAboveDialogs())
            e->raise();
    }
    for (const QPointer<OverlayEntry>& e : std::as_const(entries_)) {
        if (e && e->isAboveDialogs())
            e->raise();
    }
    if (tour_)
        tour_->raise();
    if (toast_)
        toast_->raise();
}

void OverlayHost::entryClosing(OverlayEntry* entry)
{
    if (entry->kind() == OverlayKind::bottomSheet)
        AppSheetObserver::didPop(true);
    if (OverlayEntry* top = topOverlay()) {
        QWidget* focus = QApplication::focusWidget();
        // Focus moves only if it is outside the overlay now on top, so a field in use there keeps
        // it.
        if (!focus || !top->isAncestorOf(focus))
            top->focusFirst();
    }
    emit overlaysChanged();
}

void OverlayHost::entryGone(OverlayEntry* entry, bool wasOpen)
{
    entries_.removeAll(entry);
    entries_.removeAll(nullptr);
    // An entry destroyed while still open has not been through the closing path, so its sheet is
    // popped here.
    if (wasOpen && entry->kind() == OverlayKind::bottomSheet)
        AppSheetObserver::didPop(true);
    emit overlaysChanged();
}

QSizeF OverlayHost::contextSize(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* entry = qobject_cast<OverlayEntry*>(const_cast<QWidget*>(w))) {
            // A side panel answers with its surface, not the entry, which spans the whole host.
            // Other kinds let the walk go on to the host.
            if (entry->kind() == OverlayKind::sidePanel)
                return entry->surface()->size();
        }
        if (qobject_cast<const OverlayHost*>(w))
            return w->size();
    }
    if (OverlayHost* host = root())
        return host->size();
    return widget && widget->window() ? QSizeF(widget->window()->size()) : QSizeF();
}

bool OverlayHost::isInSidePanel(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* entry = qobject_cast<OverlayEntry*>(const_cast<QWidget*>(w)))
            return entry->kind() == OverlayKind::sidePanel;
    }
    return false;
}

bool OverlayHost::isWideFor(const QWidget* widget)
{
    return Responsive::isWide(contextSize(widget));
}

void OverlayHost::resizeEvent(QResizeEvent* event)
{
    const QRect r(QPoint(0, 0), event->size());
    if (page_)
        page_->setGeometry(r);
    for (const QPointer<OverlayEntry>& e : std::as_const(entries_)) {
        if (e)
            e->setGeometry(r);
    }
    if (tour_)
        tour_->setGeometry(r);
}

} // namespace kivora
