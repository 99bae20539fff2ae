#pragma once

#include <QString>

namespace kivora {

// The one call at start that gives the program its look: registers the fonts of the asset
// folder, applies the theme to the application and starts following the desktop's animation
// setting. Needs the QApplication to exist.
class AppThemeSetup {
public:
    AppThemeSetup() = delete;

    static void install(const QString& assetsPath);
};

} // namespace kivora
