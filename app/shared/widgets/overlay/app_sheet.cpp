/*
 * Opens content as a bottom sheet or side panel on the host found from a context widget, and keeps
 * the process-wide count of open bottom sheets. The host and the placement are settled before the
 * content is built, so a missing host builds nothing.
 */
#include "shared/widgets/overlay/app_sheet.h"

#include "core/utils/responsive.h"

#include <algorithm>

namespace kivora {

ValueNotifier<int>& sheetOpenNotifier()
{
    static ValueNotifier<int> notifier(0);
    return notifier;
}

void AppSheetObserver::didPush(bool isBottomSheet)
{
    if (isBottomSheet)
        sheetOpenNotifier().setValue(sheetOpenNotifier().value() + 1);
}

void AppSheetObserver::didPop(bool isBottomSheet)
{
    // A pop without a matching push stays at zero, so the next push still gives 1.
    if (isBottomSheet)
        sheetOpenNotifier().setValue(std::max(0, sheetOpenNotifier().value() - 1));
}

OverlayEntry* openAppSheet(
    QWidget* context, const std::function<QWidget*()>& build, AppSheetOptions options)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host || !build)
        return nullptr;
    const bool wide = OverlayHost::isWideFor(context);
    OverlayOptions overlay;
    overlay.backgroundColor = options.backgroundColor;
    // A sheet asked for from side-panel content sits over that panel, capped by its height.
    if (!wide && OverlayHost::isInSidePanel(context)) {
        if (OverlayEntry* panel = OverlayEntry::of(context))
            overlay.area = panel->surface()->geometry();
    }
    // The flag is inherited: a sheet opened from a sheet that itself stands above dialogs goes
    // above them too.
    if (OverlayEntry* opener = OverlayEntry::of(context))
        overlay.aboveDialogs = opener->kind() == OverlayKind::dialog || opener->isAboveDialogs();
    QWidget* content = build();
    if (!content)
        return nullptr;
    Q_UNUSED(options.showDragHandle);
    return host->open(wide ? OverlayKind::sidePanel : OverlayKind::bottomSheet, content, overlay);
}

} // namespace kivora
