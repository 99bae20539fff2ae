#pragma once

#include "http_types.h"

#include <QJsonValue>

#include <functional>

namespace kivora::cloud {

class CloudSwitches;
class DocumentService;
class FunctionRegistry;
class IdentityService;
class UploadService;

// Callable functions on the emulator's path /{project}/{region}/{name}: POST {"data": D},
// answered {"result": R} or {"error": {"status", "message", "details"}}.
class FunctionsService {
public:
    static constexpr const char* kRegion = "us-central1";

    // `uploads`: the files functions may remove (an account's deletion); may be null.
    FunctionsService(const FunctionRegistry& registry, IdentityService& identity,
        DocumentService& documents, const CloudSwitches& switches, UploadService* uploads = nullptr)
        : registry_(registry)
        , identity_(identity)
        , documents_(documents)
        , switches_(switches)
        , uploads_(uploads)
    {
    }

    static bool handles(const HttpRequest& request) { return request.segments.size() == 3; }
    HttpResponse handle(const HttpRequest& request);

    // The HTTP status of a callable error code ("permission-denied" -> 403).
    static int httpStatusFor(const QString& code);

private:
    static HttpResponse answer(const std::function<QJsonValue()>& run);

    const FunctionRegistry& registry_;
    IdentityService& identity_;
    DocumentService& documents_;
    const CloudSwitches& switches_;
    UploadService* uploads_;
};

} // namespace kivora::cloud
