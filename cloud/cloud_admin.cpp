/*
 * Lets server functions work with relative paths by turning them into full resource names and
 * handing the work to the document, identity and upload services. Reads check the path first and
 * answer a malformed one as if nothing were there, while account calls are passed straight on. It
 * keeps references and a pointer, not copies, so the services must outlive it.
 */
#include "cloud_admin.h"

#include "cloud_switches.h"
#include "document_service.h"
#include "identity_service.h"
#include "query_engine.h"
#include "upload_service.h"

namespace kivora::cloud {

CloudAdmin::CloudAdmin(DocumentService& documents, IdentityService& identity,
    const CloudSwitches& switches, QString projectId, UploadService* uploads)
    : documents_(documents)
    , identity_(identity)
    , switches_(switches)
    , projectId_(std::move(projectId))
    , uploads_(uploads)
{
}

qint64 CloudAdmin::nowNanos() const
{
    return switches_.nowNanos();
}

QString CloudAdmin::documentName(const QString& relativePath) const
{
    // Only joins text and does not check the path, unlike the reads below.
    return ResourcePath::rootFor(projectId_) + QLatin1Char('/') + relativePath;
}

std::optional<QJsonObject> CloudAdmin::getDocument(const QString& relativePath) const
{
    const auto path = ResourcePath::fromSegments(projectId_, relativePath.split(QLatin1Char('/')));
    // A collection path such as "businesses" names no single document, so it gives the same empty
    // answer as an absent document.
    if (!path || !path->isDocument()) {
        return std::nullopt;
    }
    const auto doc = documents_.get(path->name());
    return doc ? std::optional(doc->fields) : std::nullopt;
}

std::vector<QString> CloudAdmin::descendants(const QString& relativePath) const
{
    const auto path = ResourcePath::fromSegments(projectId_, relativePath.split(QLatin1Char('/')));
    if (!path || !path->isDocument())
        return {};
    return documents_.descendantNames(path->name());
}

std::vector<std::pair<QString, QJsonObject>> CloudAdmin::query(
    const QString& parentPath, const QJsonObject& structuredQuery, QString* error) const
{
    // Splitting an empty text would give one empty segment rather than none, so the root needs its
    // own case.
    const QStringList rel
        = parentPath.isEmpty() ? QStringList() : parentPath.split(QLatin1Char('/'));
    const auto parent = ResourcePath::fromSegments(projectId_, rel);
    Query q;
    // The parent is tested first because parse needs a valid one. An empty result alone does not
    // tell a query that failed to parse from one without matches.
    if (!parent || !q.parse(*parent, structuredQuery, error)) {
        return {};
    }
    std::vector<std::pair<QString, QJsonObject>> out;
    for (const StoredDocument& d : documents_.query(q)) {
        out.emplace_back(d.name, d.fields);
    }
    return out;
}

bool CloudAdmin::commit(const QJsonArray& writes, QString* error)
{
    // The null argument means that no caller is named for these writes. The error text is touched
    // only when the commit fails.
    const auto outcome = documents_.commit(nullptr, projectId_, writes);
    if (outcome.error && error) {
        *error = QString::fromUtf8(outcome.error->body);
    }
    return !outcome.error;
}

std::optional<QString> CloudAdmin::uidForEmail(const QString& email) const
{
    return identity_.uidForEmail(email);
}

std::optional<QString> CloudAdmin::createAccount(
    const QString& email, const QString& password, QString* error)
{
    return identity_.createAccount(email, password, error);
}

bool CloudAdmin::setPassword(const QString& uid, const QString& password)
{
    return identity_.setPassword(uid, password);
}

std::optional<QString> CloudAdmin::createAccountWithHash(
    const QString& email, const QString& passwordHash, QString* error)
{
    return identity_.createAccountWithHash(email, passwordHash, error);
}

bool CloudAdmin::setPasswordHash(const QString& uid, const QString& passwordHash)
{
    return identity_.setPasswordHash(uid, passwordHash);
}

std::optional<qint64> CloudAdmin::passwordGeneration(const QString& uid) const
{
    return identity_.passwordGeneration(uid);
}

bool CloudAdmin::deleteAccount(const QString& uid)
{
    return identity_.deleteAccount(uid);
}

bool CloudAdmin::deleteUploadedFiles(const QString& uid)
{
    if (!uploads_)
        return false;
    // True means the upload service was asked, not that the account had files.
    uploads_->deleteFilesOf(uid);
    return true;
}

} // namespace kivora::cloud
