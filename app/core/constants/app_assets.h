#pragma once

#include <QString>

namespace kivora {

// Where the program's asset files are: the engine's asset folder, which holds the tree's
// "assets/" folder. Paths are written as in the tree ("assets/Picture/sign_up.webp").
class AppAssets {
public:
    AppAssets() = delete;

    static void setRoot(const QString& folder);
    static QString root();
    // The file of `assetPath` ("assets/..." or a path relative to the folder).
    static QString path(const QString& assetPath);
};

} // namespace kivora
