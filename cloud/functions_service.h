#pragma once

#include "http_types.h"

namespace kivora::cloud {

class CloudAdmin;
class FunctionRegistry;
class IdentityService;

// Callable functions on the emulator's path /{project}/{region}/{name}: POST {"data": D},
// answered {"result": R} or {"error": {"status", "message", "details"}}.
class FunctionsService {
public:
    static constexpr const char* kRegion = "us-central1";

    FunctionsService(const FunctionRegistry& registry, const IdentityService& identity, CloudAdmin& admin)
        : registry_(registry)
        , identity_(identity)
        , admin_(admin)
    {
    }

    static bool handles(const HttpRequest& request) { return request.segments.size() == 3; }
    HttpResponse handle(const HttpRequest& request);

    // The HTTP status of a callable error code ("permission-denied" -> 403).
    static int httpStatusFor(const QString& code);

private:
    const FunctionRegistry& registry_;
    const IdentityService& identity_;
    CloudAdmin& admin_;
};

} // namespace kivora::cloud
