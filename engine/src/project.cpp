/*
 * Anchors relative project paths to the executable's folder and turns stored argument bytes into
 * Qt strings.
 */
#include "project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kivora::engine {

namespace {

QString executableFolder()
{
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // Without an application object the path comes from the process link; "/opt/app/demo" yields
    // "/opt/app".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

} // namespace

// Empty and absolute paths return unchanged. With the executable in "/opt/app", "data\fonts"
// becomes "/opt/app/data/fonts".
QString resolveAgainstExecutableFolder(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path)) {
        return path;
    }
    QString normalised = path;
    normalised.replace(u'\\', u'/');
    return QDir::cleanPath(executableFolder() + u'/' + normalised);
}

QStringList argumentTexts(const KivoraProject& project)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(project.arguments.size()));
    for (const std::string& argument : project.arguments) {
        texts.append(QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size())));
    }
    return texts;
}

} // namespace kivora::engine
