#pragma once

#include "core/platform/cloud_documents.h"
#include "core/services/app_functions.h"
#include "core/services/audit_log_service.h"
#include "core/session/custom_role.h"
#include "core/session/team_member.h"
#include "core/state/providers.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;
class CallTimer;
class OnboardingRepository;

// What every team write works with, taken when the operations are built. The business is the
// current one, never the user document's: after a switch the writes go to the shop on screen.
struct TeamOperationsContext {
    CloudDocuments documents;
    std::optional<AppFunctions> functions; // the server's functions; removal fails without
    AppDatabase* db = nullptr;
    QString businessId;
    QString uid; // signed-in user; empty when nobody is
    QString displayName;
    std::shared_ptr<const OnboardingRepository> onboarding;
    std::shared_ptr<CallTimer> timer;
    std::function<QDateTime()> now;
};

enum class TeamWriteStatus {
    done,
    phoneTaken, // the number already has an account, an invitation or a staff entry
    timedOut, // a 15-second limit passed; a write already sent may still land
    noBusiness,
    failed,
};

struct TeamWriteResult {
    TeamWriteStatus status = TeamWriteStatus::failed;
    std::optional<TeamMember> member {}; // the member as now written (invite, update, details)
    int refreshed = 0; // members carried along by a custom role edit
    std::exception_ptr error {}; // the cause of a failure, for the texts that tell causes apart
    bool ok() const { return status == TeamWriteStatus::done; }
};

// The team writes the sheets call: cloud first, online only (the sheets check the connection),
// then the local mirror and the audit, which never fail the write.
class TeamOperations : public std::enable_shared_from_this<TeamOperations> {
public:
    static constexpr std::chrono::milliseconds callLimit { 15'000 };

    struct Invite {
        QString name; // trimmed
        QString phone; // international form
        TeamRole role = TeamRole::cashier;
        PermissionSet permissions {}; // the sheet's own set, used for the custom role only
        bool ownRecordsOnly = false;
        std::optional<CustomRole> savedRole {};
        QString notes {}; // trimmed; blank leaves the key out
    };

    explicit TeamOperations(TeamOperationsContext context);
    ~TeamOperations();

    const TeamOperationsContext& context() const { return context_; }

    // A saved role's permissions, else the custom set, else the role's defaults.
    static PermissionSet effectivePermissions(const Invite& invite);
    static DataScope effectiveScope(const Invite& invite);
    static QVariantMap staffDocument(const Invite& invite, const QString& uid);
    static QVariantMap invitationDocument(
        const Invite& invite, const QString& businessId, const QString& businessName,
        const QString& uid);
    static TeamMember invitedMember(
        const Invite& invite, const QString& memberId, const QString& uid, const QDateTime& now);
    // The member after `fields` were written (absent fields keep their values).
    static TeamMember applied(const TeamMember& member, const QVariantMap& fields);
    // The audit entries of a member update, in the order they are written.
    static std::vector<AuditTeamEntry> updateAudits(const TeamMember& member,
        const QVariantMap& fields, const QString& businessId, const QString& uid,
        const QString& performerName);

    QCoro::Task<TeamWriteResult> invite(Invite invite);
    // Role, permissions, scope or status; the pointer document changes with the record.
    QCoro::Task<TeamWriteResult> updateMember(TeamMember member, QVariantMap fields);
    // A pending member's name and phone (phone in international form).
    QCoro::Task<TeamWriteResult> saveDetails(TeamMember member, QString name, QString phone);
    QCoro::Task<TeamWriteResult> remove(TeamMember member);
    // Creates when `editing` is none; else updates the role and carries it to its holders.
    QCoro::Task<TeamWriteResult> saveCustomRole(std::optional<CustomRole> editing, QString name,
        PermissionSet permissions, DataScope scope);
    QCoro::Task<TeamWriteResult> deleteCustomRole(QString roleId);

private:
    // A write without a signed-in user or a business fails before it starts.
    std::optional<TeamWriteResult> unableToStart() const;
    AuditTeamEntry entryFor(const QString& action, const QString& memberId, const QString& memberName) const;
    QString performerName() const;
    void mirror(const TeamMember& member) const;
    void audit(AuditTeamEntry entry) const;

    TeamOperationsContext context_;
    // The limits resume their waits through it; it lives as long as the operations.
    std::unique_ptr<QObject> waits_;
};

// Rebuilt with the business, the user and the clients.
extern const Provider<std::shared_ptr<TeamOperations>> teamOperationsProvider;

} // namespace kivora
