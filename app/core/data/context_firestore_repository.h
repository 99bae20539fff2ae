#pragma once

#include "core/data/resolved_finance_context.h"
#include "core/platform/cloud_documents.h"
#include "core/state/providers.h"
#include "core/session/custom_role.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace kivora {

// Resolves a user's business from their user document, and reads and writes the business's
// cloud documents that no entity repository handles: team members, custom roles, pending
// invitations and recurring-expense templates. A business, member, role or worker id that is
// not a single path segment never reaches a path: scopeCollection and the writes throw
// InvalidPathSegment, the reads give their empty result.
class ContextFirestoreRepository {
public:
    explicit ContextFirestoreRepository(CloudDocuments documents = CloudDocuments::instance())
        : documents_(std::move(documents))
    {
    }

    // The business named by a user document (or by none).
    static ResolvedFinanceContext resolveContextFromData(const std::optional<QVariantMap>& data);
    // Reads users/{uid} (the server, else the cache); any failure gives no business.
    QCoro::Task<ResolvedFinanceContext> resolveContextForUser(QString uid) const;

    // businesses/{businessId}/{name}.
    CollectionReference scopeCollection(
        const QString& name, const ResolvedFinanceContext& context) const;
    // Empty when there is no business, no name or the read fails.
    QCoro::Task<QString> getBusinessName(ResolvedFinanceContext context) const;

    QCoro::Task<QString> writePendingInvite(QVariantMap invite) const;
    // The new member document and the business's staffCount + 1, in one batch with a marker
    // of the addition that may not exist yet. `operationId` (a fresh one when empty) names the
    // addition and the member document: a call repeated with it after a lost reply finds the
    // marker, adds and counts nothing twice and gives the same document.
    QCoro::Task<DocumentReference> addTeamMember(
        ResolvedFinanceContext context, QVariantMap member, QString operationId = {}) const;
    // A new member document, the business's staffCount + 1 and the invitation `invite` (given
    // the new member's id as "memberId"), in one batch; the new member document.
    QCoro::Task<DocumentReference> inviteTeamMember(
        ResolvedFinanceContext context, QVariantMap member, QVariantMap invite) const;
    // One batch: the fields and "updatedAt" into staff/{memberId}; with a workerUid and
    // "permissions" or "status" among the fields, those with "workerUid", "memberId" and
    // "updatedAt" merged into the pointer document staff/{workerUid}, made when missing.
    QCoro::Task<> updateTeamMember(ResolvedFinanceContext context, QVariantMap fields,
        QString memberId, std::optional<QString> workerUid = std::nullopt) const;
    QCoro::Task<DocumentReference> addRecurringTemplate(
        ResolvedFinanceContext context, QVariantMap templateData) const;

    // The business's custom roles by name, live, into sink; for no business nothing comes.
    void watchCustomRoles(
        const ResolvedFinanceContext& context, StreamSink<QList<CustomRole>> sink) const;
    QCoro::Task<DocumentReference> addCustomRole(
        ResolvedFinanceContext context, QVariantMap role, QString creatorUid) const;
    QCoro::Task<> updateCustomRole(
        ResolvedFinanceContext context, QVariantMap fields, QString roleId) const;
    QCoro::Task<> deleteCustomRole(ResolvedFinanceContext context, QString roleId) const;
    // Copies a custom role onto every member holding it (and their pointer documents); the
    // number of member documents updated.
    QCoro::Task<int> propagateCustomRole(ResolvedFinanceContext context, QString roleId,
        QString roleName, QStringList permissionNames, QString dataScopeName) const;

    const CloudDocuments& documents() const { return documents_; }

private:
    CloudDocuments documents_;
};

// The shared repository over the default cloud client.
extern const Provider<std::shared_ptr<const ContextFirestoreRepository>>
    contextFirestoreRepositoryProvider;

} // namespace kivora
