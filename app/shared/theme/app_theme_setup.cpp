#include "shared/theme/app_theme_setup.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/desktop_animations.h"

#include <QApplication>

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
}

} // namespace kivora
