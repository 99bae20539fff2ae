#include "core/database/sqlite_environment.h"

#include <QDir>

#include <mutex>
#include <sqlite3.h>

namespace kivora {

void ensureSqliteTemporaryDirectory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray folder = QDir::toNativeSeparators(QDir::tempPath()).toUtf8();
        // SQLite owns the string from here on and expects sqlite3_malloc'd memory.
        sqlite3_temp_directory = sqlite3_mprintf("%s", folder.constData());
    });
}

} // namespace kivora
