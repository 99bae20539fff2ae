#pragma once

#include "http_types.h"

#include <SQLiteCpp/Database.h>

namespace kivora::cloud {

class CloudSwitches;
class IdentityService;

// The image upload service: POST /v1/files?kind=logo|receipt|return with the raw bytes and an ID
// token, answered 201 {"url"}; GET /v1/files/{id} serves the stored file.
class UploadService {
public:
    static constexpr qint64 kMaxBytes = 5242880;

    // `quotaBytes`: what one account may keep in files, all together.
    UploadService(SQLite::Database& db, const IdentityService& identity,
        const CloudSwitches& switches, qint64 quotaBytes)
        : db_(db)
        , identity_(identity)
        , switches_(switches)
        , quotaBytes_(quotaBytes)
    {
    }

    static bool handles(const HttpRequest& request);
    // The answer to a file over the size limit.
    static HttpResponse tooLarge();
    HttpResponse handle(const HttpRequest& request, const QByteArray& baseUrl);
    // Removes every file the account uploaded (its deletion); how many went.
    int deleteFilesOf(const QString& uid);

private:
    HttpResponse upload(const HttpRequest& request, const QByteArray& baseUrl);
    HttpResponse download(const QString& id);

    SQLite::Database& db_;
    const IdentityService& identity_;
    const CloudSwitches& switches_;
    qint64 quotaBytes_;
};

// The place-lookup API: GET /v1/countries/{C}/states and /v1/countries/{C}/states/{S}/cities with
// an "X-CSCAPI-KEY" header, from the place list compiled into the server.
class PlacesService {
public:
    static bool handles(const HttpRequest& request);
    HttpResponse handle(const HttpRequest& request);
};

} // namespace kivora::cloud
