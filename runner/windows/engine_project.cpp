/*
 * Builds the engine's start description from paths below one folder and owns it through a smart
 * pointer, so copying duplicates the engine's object rather than sharing it.
 */
#include "engine_project.h"

#include <utility>

namespace kivora {

EngineProject::EngineProject(const std::wstring& folder)
{
    const std::string assets_name = KIVORA_ENGINE_ASSETS_FOLDER_NAME;
    // Widens char by char, which is right only for an ASCII folder name.
    const std::wstring assets
        = folder + L"\\" + std::wstring(assets_name.begin(), assets_name.end());
    const std::wstring icu_data = folder + L"\\icudtl.dat";
    const std::wstring app_library = folder + L"\\app.so";
    project_.reset(kivora_project_create_w(assets.c_str(), icu_data.c_str(), app_library.c_str()));
    kivora_project_set_entry_point(project_.get(), "");
}

EngineProject::EngineProject(const EngineProject& other)
    : project_(kivora_project_copy(other.project_.get()))
{
}

EngineProject& EngineProject::operator=(const EngineProject& other)
{
    if (this != &other) {
        project_.reset(kivora_project_copy(other.project_.get()));
    }
    return *this;
}

void EngineProject::SetEntryPointArguments(std::vector<std::string> arguments)
{
    // Empties the list first, so a second call replaces the earlier arguments instead of appending
    // to them.
    kivora_project_set_arguments(project_.get(), 0, nullptr);
    for (const std::string& argument : arguments) {
        kivora_project_add_argument(project_.get(), argument.data(), argument.size());
    }
}

} // namespace kivora
