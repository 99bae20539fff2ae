/*
 * Derives the engine's file paths from one data folder and copies them, with the entry point and
 * arguments, into an engine project that the caller must release.
 */
#include "engine_project.h"

namespace kivora::runner {

EngineProject::EngineProject(const QString& dataFolder)
    : assetsPath(dataFolder + u'/' + QLatin1String(KIVORA_ENGINE_ASSETS_FOLDER_NAME))
    , icuDataPath(dataFolder + QStringLiteral("/icudtl.dat"))
    , appLibraryPath(dataFolder + QStringLiteral("/app.so"))
{
}

KivoraProject* EngineProject::toEngineProject() const
{
    // The temporary UTF-8 buffers live until the end of this statement.
    KivoraProject* project = kivora_project_create(assetsPath.toUtf8().constData(),
        icuDataPath.toUtf8().constData(), appLibraryPath.toUtf8().constData());
    kivora_project_set_entry_point(project, entryPoint.c_str());
    for (const std::string& argument : arguments) {
        kivora_project_add_argument(project, argument.data(), argument.size());
    }
    return project;
}

} // namespace kivora::runner
