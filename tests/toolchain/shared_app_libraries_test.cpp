// The application's layers are shared libraries in the build folder: a test program loads them
// from there instead of carrying its own copy, and data/app.so finds the same files.

#include "main.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <dlfcn.h>
#include <link.h>

#include <map>

#include <gtest/gtest.h>

namespace {

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString buildFolder()
{
    return canonical(qEnvironmentVariable("KIVORA_TEST_BINARY_DIR"));
}

// The layers' library files as the build wrote them.
QStringList layerFiles()
{
    return QStringLiteral(KIVORA_APP_LAYER_FILES).split(QLatin1Char('|'));
}

bool insideBuildFolder(const QString& path)
{
    const QString folder = buildFolder();
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// The canonical path of every shared object loaded into this process, by file name.
std::map<QString, QString> loadedObjects()
{
    std::map<QString, QString> found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (!path.isEmpty()) {
                (*static_cast<std::map<QString, QString>*>(data))[QFileInfo(path).fileName()]
                    = canonical(path);
            }
            return 0;
        },
        &found);
    return found;
}

} // namespace

TEST(SharedAppLibraries, TestProgramLoadsEachLayerFromTheBuildFolder)
{
    ASSERT_FALSE(buildFolder().isEmpty()) << "KIVORA_TEST_BINARY_DIR names no folder";
    const std::map<QString, QString> loaded = loadedObjects();
    for (const QString& file : layerFiles()) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(insideBuildFolder(canonical(file)));
        const auto it = loaded.find(QFileInfo(file).fileName());
        ASSERT_NE(it, loaded.end()) << "not loaded";
        EXPECT_EQ(it->second, canonical(file));
    }

    // The entry point's body runs from the top layer's file, not from a copy in this program.
    Dl_info info {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&kivora::runApp), &info), 0);
    EXPECT_EQ(canonical(QString::fromLocal8Bit(info.dli_fname)), canonical(layerFiles().last()));
}

TEST(SharedAppLibraries, AppLibraryResolvesEachLayerInTheBuildFolder)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), { QStringLiteral(KIVORA_APP_LIBRARY_FILE) });
    ASSERT_TRUE(ldd.waitForFinished(30000)) << "ldd did not run";
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    const QString listing = QString::fromLocal8Bit(ldd.readAllStandardOutput());

    // Lines such as "\tlibapp_core.so => /path/libapp_core.so (0x...)".
    std::map<QString, QString> resolved;
    static const QRegularExpression line(
        QStringLiteral(R"(^\s*(\S+) => (.*?)(?: \(0x[0-9a-f]+\))?$)"));
    for (const QString& text : listing.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) {
            resolved[match.captured(1)] = match.captured(2);
        }
    }
    EXPECT_FALSE(listing.contains(QStringLiteral("not found"))) << listing.toStdString();
    for (const QString& file : layerFiles()) {
        SCOPED_TRACE(file.toStdString());
        const auto it = resolved.find(QFileInfo(file).fileName());
        ASSERT_NE(it, resolved.end()) << listing.toStdString();
        EXPECT_EQ(canonical(it->second), canonical(file));
        EXPECT_TRUE(insideBuildFolder(canonical(it->second)));
    }
}
