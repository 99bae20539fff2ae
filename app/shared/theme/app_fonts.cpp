/*
 * Registers a folder's font files with Qt and reports their families, remembering the result per
 * file for the life of the process so that repeated calls add nothing twice.
 */
#include "shared/theme/app_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>

namespace kivora {

namespace {

QHash<QString, QStringList>& registered()
{
    static QHash<QString, QStringList> files;
    return files;
}

} // namespace

QStringList AppFonts::registerFolder(const QString& folder)
{
    QStringList families;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return families;
    const QStringList files
        = dir.entryList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf") }, QDir::Files);
    for (const QString& file : files) {
        // The canonical path is the key, so two spellings of one folder share their entries.
        const QString path = dir.canonicalPath() + QLatin1Char('/') + file;
        auto it = registered().find(path);
        if (it == registered().end()) {
            const int id = QFontDatabase::addApplicationFont(path);
            // A file Qt rejects is kept with an empty list and is not tried again.
            it = registered().insert(
                path, id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id));
        }
        // Several weights of a family come as separate files; its name is returned once.
        for (const QString& family : *it) {
            if (!families.contains(family))
                families << family;
        }
    }
    return families;
}

QString AppFonts::builtInFolder()
{
#ifdef KIVORA_SOURCE_FONTS_DIR
    return QStringLiteral(KIVORA_SOURCE_FONTS_DIR);
#else
    return {};
#endif
}

void AppFonts::ensureLoaded()
{
    registerFolder(builtInFolder());
}

} // namespace kivora
