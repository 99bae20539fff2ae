#pragma once

#include "core/utils/value_notifier.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QCoroTask>
#include <QColor>

#include <functional>
#include <optional>

namespace kivora {

// The number of bottom sheets open right now, for the whole process; never below 0. The shell
// hides its bottom bar while it is above 0.
ValueNotifier<int>& sheetOpenNotifier();

// Keeps sheetOpenNotifier in step with bottom sheets opening and closing. The overlay host
// reports its own sheets; the router reports its routes, which are never bottom sheets.
class AppSheetObserver {
public:
    AppSheetObserver() = delete;
    static void didPush(bool isBottomSheet);
    static void didPop(bool isBottomSheet);
    static void didRemove(bool isBottomSheet) { didPop(isBottomSheet); }
};

// Content shown as a side panel carries this marker on its surface.
class AppSheetScope {
public:
    AppSheetScope() = delete;
    static bool isSidePanelOf(const QWidget* context) { return OverlayHost::isInSidePanel(context); }
};

struct AppSheetOptions {
    QColor backgroundColor = Qt::transparent;
    bool showDragHandle = false;
};

// Opens the content of `build` as a bottom sheet on a narrow context, or as a side panel at the
// right edge on a wide one (Responsive::isWide of the context's size). `build` gets the parent
// the content will live in. Returns the overlay; await its result() for the closing value.
OverlayEntry* openAppSheet(
    QWidget* context, const std::function<QWidget*()>& build, AppSheetOptions options = {});

// The awaitable form: the value the sheet or panel is closed with, none when dismissed or when
// the host goes away.
template <typename T = QVariant>
QCoro::Task<std::optional<T>> showAppSheet(
    QWidget* context, std::function<QWidget*()> build, AppSheetOptions options = {})
{
    OverlayEntry* entry = openAppSheet(context, build, options);
    if (!entry)
        co_return std::nullopt;
    if constexpr (std::is_same_v<T, QVariant>) {
        co_return co_await entry->result();
    } else {
        co_return co_await entry->resultAs<T>();
    }
}

} // namespace kivora
