/*
 * Keeps a progress dialog over the screen for as long as a business switch is awaited, then hands
 * the outcome back unchanged. The dialog opens before the switch is started and is closed after it
 * ends, so the two never depend on each other's result. It has no buttons of its own.
 */
#include "features/business/presentation/business_switch_dialog.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace kivora {

namespace {

QWidget* buildDialog(const std::optional<QString>& name)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("switchingBusinessDialog"));
    // The selector names this widget, so the background and rounded corners do not spread to the
    // labels inside.
    content->setStyleSheet(
        QStringLiteral("#switchingBusinessDialog { background: %1; border-radius: 16px; }")
            .arg(QColor::fromRgba(AppColors::white).name()));
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(24, 20, 24, 20);
    line->setSpacing(16);
    auto* spinner = new QLabel(content);
    spinner->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("autorenew"), 20, QColor::fromRgba(AppColors::tertiary)));
    line->addWidget(spinner);
    const QString text = name
        ? LocalizationService::tr(QStringLiteral("Switching to ") + *name + QStringLiteral("…"),
            QStringLiteral("Inabadilisha kwenda ") + *name + QStringLiteral("…"))
        : tr2("Switching business…", "Inabadilisha biashara…");
    const QColor navy = QColor::fromRgba(AppColors::navy);
    QLabel* label = makeTextLabel(text, 14, QFont::Normal, navy, content);
    // The application's style sheet would otherwise override the palette's colour.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(navy.name(QColor::HexArgb)));
    line->addWidget(label);
    return content;
}

} // namespace

// The ids and the name are taken by value because the coroutine outlives the caller's expression.
// The context is not used after the co_await.
QCoro::Task<BusinessChange> BusinessSwitchDialog::run(QWidget* context,
    BusinessSwitchService* switches, QString businessId, QString shownId,
    std::optional<QString> name)
{
    OverlayOptions options;
    options.barrierDismissible = false;
    OverlayHost* host = OverlayHost::of(context);
    // The overlay may be destroyed during the wait; the guarded pointer then turns null and the
    // close below is skipped.
    QPointer<OverlayEntry> dialog
        = host ? host->open(OverlayKind::dialog, buildDialog(name), options) : nullptr;
    auto change = switches->switchTo(businessId, shownId);
    const BusinessChange outcome = co_await std::move(change);
    if (dialog)
        dialog->close();
    co_return outcome;
}

} // namespace kivora
