#pragma once

#include "shared/widgets/overlay/overlay_entry.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <type_traits>

namespace kivora {

// The root of every application frame: it stacks, bottom to top, the page, the modal stack
// (sheets, side panels, full-window task screens, in the order they were opened), dialogs, the
// tour and the toast. Overlays are children of the host, never native windows, so a toast sits
// above a dialog and everything stays inside the one main window.
//
// Screen code reaches it with OverlayHost::of(this) and opens overlays through showAppSheet,
// showOverlay or the kit's elements; results come back as awaitables.
class OverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget* parent = nullptr);
    ~OverlayHost() override;

    // The host that encloses `context`, else the root host (the most recent one still alive).
    static OverlayHost* of(const QWidget* context);
    static OverlayHost* root();

    // The page layer: one widget filling the host (the router's page stack). The host owns it.
    void setPage(QWidget* page);
    QWidget* page() const { return page_; }

    // Opens `content` (the host takes it) as an overlay of `kind`. Sheets, panels and task
    // screens go on the modal stack in opening order; dialogs above them.
    OverlayEntry* open(OverlayKind kind, QWidget* content, OverlayOptions options = {});
    // Open overlays, bottom to top (modal stack, then dialogs); closing ones are left out.
    QList<OverlayEntry*> overlays() const;
    OverlayEntry* topOverlay() const;
    int bottomSheetCount() const;

    // The tour layer (one at a time; the host takes it, a new one replaces the old).
    void setTourLayer(QWidget* tour);
    QWidget* tourLayer() const { return tour_; }
    // The toast layer: the card is a direct child of the host, above everything.
    void setToast(QWidget* toast);
    QWidget* toast() const { return toast_; }

    // Bottom sheets are at most this share of the host's (or enclosing panel's) height.
    static constexpr double maxSheetHeightFactor = 0.8;
    // The size a view should lay itself out for: the content box of the side panel it sits in,
    // else its host's size, else its window's.
    static QSizeF contextSize(const QWidget* widget);
    // Whether `widget` sits inside content shown as a side panel.
    static bool isInSidePanel(const QWidget* widget);
    // Responsive::isWide for the context of `widget`.
    static bool isWideFor(const QWidget* widget);

signals:
    // The set of open overlays changed (opened, closing or gone).
    void overlaysChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class OverlayEntry;
    void restack();
    void entryClosing(OverlayEntry* entry);
    void entryGone(OverlayEntry* entry, bool wasOpen);

    QPointer<QWidget> page_;
    QList<QPointer<OverlayEntry>> entries_;
    QPointer<QWidget> tour_;
    QPointer<QWidget> toast_;
};

// Opens `content` on the host of `context` and awaits its result (none when dismissed or when
// the host goes away). For dialogs and full-window task screens; sheets use showAppSheet.
template <typename T = QVariant>
QCoro::Task<std::optional<T>> showOverlay(
    QWidget* context, OverlayKind kind, QWidget* content, OverlayOptions options = {})
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        delete content;
        co_return std::nullopt;
    }
    if (const OverlayEntry* opener = OverlayEntry::of(context); opener && opener->isAboveDialogs())
        options.aboveDialogs = true;
    OverlayEntry* entry = host->open(kind, content, std::move(options));
    if constexpr (std::is_same_v<T, QVariant>) {
        co_return co_await entry->result();
    } else {
        co_return co_await entry->resultAs<T>();
    }
}

} // namespace kivora
