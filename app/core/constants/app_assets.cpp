/*
 * Resolves asset paths against one root folder shared by the whole process; set it before asking
 * for paths.
 */
#include "core/constants/app_assets.h"

#include <QDir>

namespace kivora {

namespace {

QString& storedRoot()
{
    static QString root;
    return root;
}

} // namespace

void AppAssets::setRoot(const QString& folder)
{
    storedRoot() = folder;
}

QString AppAssets::root()
{
    return storedRoot();
}

QString AppAssets::path(const QString& assetPath)
{
    QString relative = assetPath;
    if (relative.startsWith(QStringLiteral("assets/"))) {
        // Cuts the 7 characters of the prefix: "assets/Picture/a.webp" becomes "Picture/a.webp".
        relative = relative.mid(7);
    }
    return QDir(storedRoot()).filePath(relative);
}

} // namespace kivora
