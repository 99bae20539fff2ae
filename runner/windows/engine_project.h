#pragma once

#include <kivora/engine.h>

#include <memory>
#include <string>
#include <vector>

namespace kivora {

// The start description handed to the engine: asset folder, ICU data and application library
// below one folder (relative paths, resolved by the engine beside the executable), the default
// entry point and its arguments. A value type: copies are independent.
class EngineProject {
public:
    explicit EngineProject(const std::wstring& folder);
    EngineProject(const EngineProject& other);
    EngineProject& operator=(const EngineProject& other);
    EngineProject(EngineProject&&) noexcept = default;
    EngineProject& operator=(EngineProject&&) noexcept = default;
    ~EngineProject() = default;

    void SetEntryPointArguments(std::vector<std::string> arguments);

    const KivoraProject* get() const { return project_.get(); }

private:
    struct Release {
        void operator()(KivoraProject* project) const { kivora_project_release(project); }
    };
    std::unique_ptr<KivoraProject, Release> project_;
};

} // namespace kivora
