#pragma once

#include <QString>
#include <QStringList>

namespace kivora {

// The application's own fonts (DM Sans for text, JetBrains Mono for amounts, Material Icons for
// icons), shipped in the asset folder's fonts/ and registered with Qt at start. The engine
// registers that folder too; registering a file twice is avoided here, so either order works.
class AppFonts {
public:
    AppFonts() = delete;

    // Registers every .ttf/.otf file of `folder` not registered yet; returns the families that
    // the folder's files provide. A missing folder or a bad file is skipped (Qt falls back to
    // the system's fonts), never an error: the program still runs, only less on brand.
    static QStringList registerFolder(const QString& folder);
    // The source tree's font folder when the program runs from a build, else empty. Tests and
    // benchmarks use it; the program uses the engine's asset folder.
    static QString builtInFolder();
    // Registers builtInFolder() once.
    static void ensureLoaded();
};

} // namespace kivora
