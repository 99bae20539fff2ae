#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The start description behind the C interface's project handle.
struct KivoraProject {
    QString assetsPath;
    QString icuDataPath;
    QString appLibraryPath;
    std::string entryPoint;
    // Raw UTF-8 bytes, so that the C side can read them back unchanged.
    std::vector<std::string> arguments;
};

namespace kivora::engine {

// Resolves a project path against the folder of the executable (never the working directory).
QString resolveAgainstExecutableFolder(const QString& path);

// The arguments as texts; bytes that are not UTF-8 were refused by the host already.
QStringList argumentTexts(const KivoraProject& project);

} // namespace kivora::engine
