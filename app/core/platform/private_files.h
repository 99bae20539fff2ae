#pragma once

#include <QString>

namespace kivora {

// Files of the program's own are the user's alone: owner-only modes (0600 for files, 0700 for
// folders) on POSIX systems. On Windows the user's profile folders already keep them private,
// and these calls do nothing.
struct PrivateFiles {
    // From now on every file and folder this process creates is owner-only.
    static void restrictNewFiles();
    // Narrows one existing file (0600) or folder (0700); a missing path is left alone.
    static void narrow(const QString& path);
    // Narrows a folder and everything below it.
    static void narrowTree(const QString& folder);
    // Before a database is opened: its file, journal, WAL and SHM narrowed when they exist,
    // and the file made empty and owner-only when it does not (SQLite gives the WAL and SHM
    // the database file's mode).
    static void prepareDatabase(const QString& path);
};

} // namespace kivora
