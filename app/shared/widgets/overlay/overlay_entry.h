#pragma once

#include "shared/widgets/overlay/overlay_result.h"

#include <QCoroTask>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace kivora {

class OverlayHost;

enum class OverlayKind {
    bottomSheet, // from the bottom edge, at most 0.8 of the host's height
    sidePanel, // against the right edge, full height, at most 460 wide
    fullWindow, // a task screen covering the whole host (scanners, full-window editors)
    dialog, // centred at the content's size
};

struct OverlayOptions {
    // Barrier colour; none picks the kind's own (side panel navy at 8 %, others a navy scrim).
    std::optional<QColor> barrierColor;
    // A tap on the barrier closes the overlay without a result.
    bool barrierDismissible = true;
    // A bottom sheet can be dragged down to close it without a result.
    bool dragToDismiss = true;
    // The surface behind the content: transparent lets the content paint its own card; for a
    // side panel transparent means white.
    QColor backgroundColor = Qt::transparent;
    // The part of the host the overlay is laid out in (host coordinates); empty = the whole
    // host. A sheet opened from side-panel content sits over that panel.
    QRect area;
    // Opened from a dialog's content: stacks above the dialogs, so its barrier is not under
    // theirs.
    bool aboveDialogs = false;
};

// One open overlay: a full-size layer of the host that draws the barrier and places the content.
// Its result is delivered once: the value given to close(), or none when it is dismissed or the
// host goes away.
class OverlayEntry : public QWidget {
    Q_OBJECT
public:
    ~OverlayEntry() override;

    OverlayKind kind() const { return kind_; }
    bool isAboveDialogs() const { return options_.aboveDialogs; }
    QWidget* content() const { return content_; }
    // The box the content is laid out in (the sheet, panel or dialog surface).
    QWidget* surface() const { return surface_; }
    bool isClosing() const { return result_.isDone(); }

    // Closes with a result (none = dismissed). Later calls do nothing.
    void close(std::optional<QVariant> result = std::nullopt);
    // Awaits the result; resumes exactly once.
    QCoro::Task<std::optional<QVariant>> result();
    template <typename T> QCoro::Task<std::optional<T>> resultAs()
    {
        const std::optional<QVariant> v = co_await result();
        if (!v)
            co_return std::nullopt;
        // Strict: a text that is no number is no int.
        QVariant copy = *v;
        if (copy.metaType() != QMetaType::fromType<T>()
            && !copy.convert(QMetaType::fromType<T>()))
            co_return std::nullopt;
        co_return copy.value<T>();
    }

    // Escape and the back action ask this first; returning true keeps the overlay open.
    void setBackHandler(std::function<bool()> handler) { backHandler_ = std::move(handler); }
    // The back action: the handler, else close without a result.
    void back();
    // Whether a barrier tap or a drag may close it now (content busy with work it must finish
    // turns both off for that time).
    void setDismissible(bool dismissible);

    // The overlay that holds `widget`, if any.
    static OverlayEntry* of(const QWidget* widget);
    // Closes the overlay that holds `content` (for content that knows only itself).
    static void closeOf(const QWidget* content, std::optional<QVariant> result = std::nullopt);

signals:
    // Emitted once, when close() runs (before the exit animation).
    void closing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class OverlayHost;
    OverlayEntry(OverlayHost* host, OverlayKind kind, QWidget* content, OverlayOptions options);

    void layoutSurface();
    QRect surfaceTarget() const;
    void animateIn();
    void setProgress(double t);
    void focusFirst();
    QList<QWidget*> focusables() const;

    OverlayKind kind_;
    OverlayOptions options_;
    QPointer<OverlayHost> host_;
    QWidget* surface_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> focusBefore_;
    OverlayResult result_;
    std::function<bool()> backHandler_;
    bool dismissible_ = true;
    QVariantAnimation* animation_ = nullptr;
    double progress_ = 1; // 0 = off screen, 1 = in place
    bool pressOnBarrier_ = false;
    bool dragging_ = false;
    int dragStartY_ = 0;
    int dragOffset_ = 0;
};

} // namespace kivora
