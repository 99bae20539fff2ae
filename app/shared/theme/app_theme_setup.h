#pragma once

#include <QString>

namespace kivora {

// The one call at start that gives the program its look: registers the fonts of the asset
// folder, applies the theme to the application, starts following the desktop's animation
// setting and shows the offline notice as a toast. Needs the QApplication to exist.
class AppThemeSetup {
public:
    AppThemeSetup() = delete;

    static void install(const QString& assetsPath);
};

} // namespace kivora
