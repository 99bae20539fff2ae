/*
 * Removes group and other access from the program's files by umask for new ones and chmod for
 * existing ones. Errors are ignored.
 */
#include "core/platform/private_files.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kivora {

void PrivateFiles::restrictNewFiles()
{
#ifdef Q_OS_UNIX
    ::umask(077);
#endif
}

void PrivateFiles::narrow(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // chmod follows symbolic links, so a link is skipped to leave its target's mode alone.
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return;
    // Only takes bits away: 0644 becomes 0600, while a read-only 0400 stays 0400.
    const mode_t wanted = S_ISDIR(st.st_mode) ? (st.st_mode & 0700) : (st.st_mode & 0600);
    if ((st.st_mode & 07777) != wanted)
        ::chmod(name.constData(), wanted);
#else
    Q_UNUSED(path);
#endif
}

void PrivateFiles::narrowTree(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    narrow(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        narrow(it.next());
}

void PrivateFiles::prepareDatabase(const QString& path)
{
    // Names such as SQLite's ":memory:" have no file.
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes this fail on an existing file, which the loop below then narrows.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
#endif
    for (const char* suffix : { "", "-journal", "-wal", "-shm" })
        narrow(path + QLatin1String(suffix));
}

} // namespace kivora
