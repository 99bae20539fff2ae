#include "shared/theme/app_theme_setup.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/desktop_animations.h"
#include "shared/widgets/toast/app_notification.h"
#include "core/services/online_guard.h"

#include <QApplication>
#include <QWidget>

namespace kivora {

void AppThemeSetup::install(const QString& assetsPath)
{
    if (!assetsPath.isEmpty())
        AppFonts::registerFolder(assetsPath + QStringLiteral("/fonts"));
    // A run from a build folder without copied assets still gets the brand fonts.
    AppFonts::ensureLoaded();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::applyToApplication(*app);
    DesktopAnimations::start();
    // The offline notice of online-only actions is an information toast over the asking view.
    OnlineGuard::setNoticePresenter([](QObject* view, const QString& text) {
        AppNotification::info(qobject_cast<QWidget*>(view), text);
    });
}

} // namespace kivora
