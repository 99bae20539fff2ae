/*
 * Reads and updates the document users/{uid} directly on the cloud; both operations get their
 * reference from one helper that checks the id before any request goes out.
 */
#include "features/settings/data/account_profile_repository.h"

#include "core/platform/cloud_exception.h"
#include "core/platform/document_reference.h"
#include "core/platform/document_snapshot.h"
#include "core/utils/path_segment.h"

namespace kivora {

namespace {

DocumentReference userDoc(const CloudDocuments& documents, const QString& uid)
{
    // The id is joined to the path as it stands: with a slash inside, "users/a/b" would no longer
    // name a user's document.
    if (!PathSegment::isValid(uid))
        throw CloudException(QStringLiteral("invalid-argument"), QStringLiteral("Not a user id."));
    return documents.doc(QStringLiteral("users/") + uid);
}

} // namespace

QCoro::Task<std::optional<QVariantMap>> AccountProfileRepository::load(QString uid) const
{
    const DocumentSnapshot snapshot = co_await userDoc(documents_, uid).get();
    if (!snapshot.exists())
        co_return std::nullopt;
    co_return std::optional<QVariantMap>(snapshot.data());
}

QCoro::Task<void> AccountProfileRepository::update(QString uid, QVariantMap fields) const
{
    co_await userDoc(documents_, uid).update(fields);
}

} // namespace kivora
