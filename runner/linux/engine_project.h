#pragma once

#include "kivora/engine.h"

#include <QString>

#include <string>
#include <vector>

namespace kivora::runner {

// Where the application and the engine's files lie, and the entry-point arguments. The paths
// are relative: the engine resolves them against the folder of the executable.
struct EngineProject {
    explicit EngineProject(const QString& dataFolder);

    QString assetsPath;
    QString icuDataPath;
    QString appLibraryPath;
    std::string entryPoint;
    std::vector<std::string> arguments;

    // The engine's form of the project; release it with kivora_project_release.
    KivoraProject* toEngineProject() const;
};

} // namespace kivora::runner
