#include "core/database/sqlite_environment.h"

#include <QDir>

#include <mutex>
#include <sqlite3.h>

namespace kivora {

void ensureSqliteEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The statistics put one lock around every allocation of every connection: connections
        // read side by side would wait on it. Nothing here reads them. Only possible before
        // SQLite starts; the first call below starts it.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        const QByteArray folder = QDir::toNativeSeparators(QDir::tempPath()).toUtf8();
        // SQLite owns the string from here on and expects sqlite3_malloc'd memory.
        sqlite3_temp_directory = sqlite3_mprintf("%s", folder.constData());
    });
}

} // namespace kivora
