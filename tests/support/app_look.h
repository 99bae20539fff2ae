#pragma once

// For screen tests: the program's fonts and theme, so screens are drawn (and photographed) as
// the program shows them. Needs the QApplication and a test linking the UI library.
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_theme.h"

#include <QApplication>

namespace kivora::test {

inline void useAppLook()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    AppFonts::ensureLoaded();
    AppTheme::applyToApplication(*qApp);
}

} // namespace kivora::test
