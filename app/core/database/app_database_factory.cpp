/*
 * Builds the application database object on a fixed file name, in the given folder or else a
 * default one; the file itself is not opened here.
 */
#include "core/database/app_database_factory.h"

#include "core/database/app_database.h"

#include <QDir>
#include <QStandardPaths>

namespace kivora {

QString defaultDatabaseFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty path when it cannot determine the location.
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return folder;
}

QString databaseFilePath(const QString& folder)
{
    const QString base = folder.isEmpty() ? defaultDatabaseFolder() : folder;
    return QDir(base).filePath(QString::fromLatin1(kDatabaseFileName));
}

std::unique_ptr<AppDatabase> createAppDatabase(const QString& folder)
{
    return std::make_unique<AppDatabase>(databaseFilePath(folder));
}

} // namespace kivora
