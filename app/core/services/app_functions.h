#pragma once

#include "core/services/app_callable.h"

#include <chrono>
#include <memory>

namespace kivora {

// Hands out one AppCallable per function name, in the one region the functions run in.
class AppFunctions {
public:
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(70);
    // The functions that need longer than the default.
    static constexpr std::chrono::milliseconds removeTeamMemberTimeout = std::chrono::seconds(90);
    static constexpr std::chrono::milliseconds deleteAccountDataTimeout = std::chrono::seconds(540);
    static inline const QString region = QStringLiteral("us-central1");

    explicit AppFunctions(CallableEnvironment environment);

    // Over the default app's authentication and app check clients.
    static AppFunctions& instance();

    AppCallable callable(
        const QString& name, std::chrono::milliseconds timeout = defaultTimeout) const;

private:
    std::shared_ptr<const CallableEnvironment> environment_;
};

} // namespace kivora
