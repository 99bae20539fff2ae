/*
 * Answers two groups of HTTP requests. One stores uploaded images in the files table for a
 * signed-in user and returns them by their random id; the other lists the states of a country, or
 * the cities of a state, from a JSON resource built into the program. In both, handles() tells
 * from the path whether a request belongs to the service, and handle() then picks the action or
 * answers with an error object.
 */
#include "upload_service.h"

#include "cloud_switches.h"
#include "identity_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <SQLiteCpp/Statement.h>

namespace kivora::cloud {

namespace {

HttpResponse plainError(int status, const char* code)
{
    return HttpResponse::json(
        QJsonObject { { QStringLiteral("error"), QLatin1String(code) } }, status);
}

} // namespace

HttpResponse UploadService::tooLarge()
{
    return plainError(413, "too-large");
}

bool UploadService::handles(const HttpRequest& request)
{
    const QStringList& s = request.segments;
    return s.size() >= 2 && s[0] == QLatin1String("v1") && s[1] == QLatin1String("files");
}

HttpResponse UploadService::handle(const HttpRequest& request, const QByteArray& baseUrl)
{
    const QStringList& s = request.segments;
    // POST on /v1/files uploads and GET on /v1/files/{id} downloads. handles() also accepts longer
    // paths and other methods, which fall through to the 404.
    if (s.size() == 2 && request.method == "POST") {
        return upload(request, baseUrl);
    }
    if (s.size() == 3 && request.method == "GET") {
        return download(s[2]);
    }
    return plainError(404, "not-found");
}

HttpResponse UploadService::upload(const HttpRequest& request, const QByteArray& baseUrl)
{
    const auto user = identity_.verifyIdToken(request.bearerToken());
    if (!user) {
        return plainError(401, "unauthenticated");
    }
    const QString kind = request.query.queryItemValue(QStringLiteral("kind"));
    if (kind != QLatin1String("logo") && kind != QLatin1String("receipt")
        && kind != QLatin1String("return")) {
        return plainError(400, "bad-kind");
    }
    // Parameters are cut off and case is folded, so "Image/PNG; x=1" becomes "image/png". This
    // reduced form is what gets stored and what download() sends back as the content type.
    const QByteArray contentType
        = request.header("Content-Type").split(';').front().trimmed().toLower();
    if (contentType != "image/png" && contentType != "image/jpeg" && contentType != "image/webp") {
        return plainError(415, "unsupported-type");
    }
    if (request.body.isEmpty()) {
        return plainError(400, "empty");
    }
    if (request.body.size() > kMaxBytes) {
        return tooLarge();
    }
    {
        // Without a total, any fresh account could fill the disk five megabytes at a time.
        SQLite::Statement used(
            db_, "SELECT COALESCE(SUM(LENGTH(bytes)), 0) FROM files WHERE owner_uid = ?");
        used.bind(1, user->uid.toStdString());
        // A sum without GROUP BY gives one row even for an owner with no files, and COALESCE turns
        // its null into 0, so a row is there to read.
        used.executeStep();
        // The new body counts too, and reaching the quota exactly is allowed: with a quota of 100
        // and 90 used, 10 bytes pass and 11 are refused.
        if (used.getColumn(0).getInt64() + request.body.size() > quotaBytes_) {
            return plainError(413, "quota-exceeded");
        }
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SQLite::Statement st(db_,
        "INSERT INTO files(id, owner_uid, kind, content_type, bytes, created_ms) "
        "VALUES(?, ?, ?, ?, ?, ?)");
    st.bind(1, id.toStdString());
    st.bind(2, user->uid.toStdString());
    st.bind(3, kind.toStdString());
    st.bind(4, contentType.toStdString());
    st.bind(5, request.body.constData(), int(request.body.size()));
    // Nanoseconds divided by 1,000,000 give the milliseconds the column holds.
    st.bind(6, static_cast<int64_t>(switches_.nowNanos() / 1000000));
    st.exec();
    // The address has the shape handle() expects for a download, with the id as its third path
    // segment.
    HttpResponse r = HttpResponse::json(
        QJsonObject { { QStringLiteral("url"), QString::fromLatin1(baseUrl + "/v1/files/") + id } },
        201);
    r.committed = true;
    return r;
}

int UploadService::deleteFilesOf(const QString& uid)
{
    SQLite::Statement st(db_, "DELETE FROM files WHERE owner_uid = ?");
    st.bind(1, uid.toStdString());
    // exec() gives the number of rows deleted, 0 when the account had no files.
    return st.exec();
}

HttpResponse UploadService::download(const QString& id)
{
    SQLite::Statement st(db_, "SELECT content_type, bytes FROM files WHERE id = ?");
    st.bind(1, id.toStdString());
    if (!st.executeStep()) {
        return plainError(404, "not-found");
    }
    HttpResponse r;
    r.contentType = QByteArray::fromStdString(st.getColumn(0).getString());
    const auto bytes = st.getColumn(1);
    // Copies the blob: SQLite's pointer is valid only while the statement stays on this row.
    r.body = QByteArray(static_cast<const char*>(bytes.getBlob()), bytes.getBytes());
    // Served as the image type it was checked to be, never sniffed into something else.
    r.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    return r;
}

bool PlacesService::handles(const HttpRequest& request)
{
    const QStringList& s = request.segments;
    return s.size() >= 3 && s[0] == QLatin1String("v1") && s[1] == QLatin1String("countries");
}

HttpResponse PlacesService::handle(const HttpRequest& request)
{
    if (request.header("X-CSCAPI-KEY").isEmpty()) {
        return plainError(401, "Unauthorized. You shouldn't be here.");
    }
    // Read and parsed once, by the first request that gets this far, then kept until the program
    // ends. If the resource cannot be read the object stays empty, and the lists come out empty
    // too.
    static const QJsonObject countries = [] {
        QFile file(QStringLiteral(":/kivora/cloud/places.json"));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("countries"))
            .toObject();
    }();
    const QStringList& s = request.segments;
    // The segment count tells the two forms apart: v1/countries/{c}/states has 4 and
    // v1/countries/{c}/states/{s}/cities has 6. Other lengths get the 404 below.
    const bool states = s.size() == 4 && s[3] == QLatin1String("states");
    const bool cities
        = s.size() == 6 && s[3] == QLatin1String("states") && s[5] == QLatin1String("cities");
    if (request.method != "GET" || (!states && !cities)) {
        return plainError(404, "Not found");
    }
    // The country is looked up in upper case, so "us" finds "US". An unknown code passes through
    // empty objects to an empty array, and the answer is an empty list, not an error.
    const QJsonArray stateList
        = countries.value(s[2].toUpper()).toObject().value(QStringLiteral("states")).toArray();
    QJsonArray out;
    // Ids only number the entries of this one answer, from 1 in the order of the data. The same
    // number can stand for a state in one answer and a city in another.
    int id = 1;
    for (const QJsonValue st : stateList) {
        const QJsonObject state = st.toObject();
        if (states) {
            out.append(QJsonObject { { QStringLiteral("id"), id++ },
                { QStringLiteral("name"), state.value(QStringLiteral("name")) },
                { QStringLiteral("iso2"), state.value(QStringLiteral("iso2")) } });
        } else if (state.value(QStringLiteral("iso2")).toString().compare(s[4], Qt::CaseInsensitive)
            == 0) {
            // State codes match in any case. A city entry is used whole as the name, while a state
            // is reduced to its name and iso2.
            for (const QJsonValue city : state.value(QStringLiteral("cities")).toArray()) {
                out.append(QJsonObject {
                    { QStringLiteral("id"), id++ }, { QStringLiteral("name"), city } });
            }
        }
    }
    return HttpResponse::json(out);
}

} // namespace kivora::cloud
