#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

namespace kivora {

class AppFunctions;

// How every team view shows a member's stored status.
struct MemberStatusView {
    QString label; // in the current language
    quint32 color = 0; // ARGB
    friend bool operator==(const MemberStatusView&, const MemberStatusView&) = default;
};

// "active" Active (green), "pending" Pending (amber), any other text Suspended (slate grey).
MemberStatusView memberStatusView(const QString& status);

// Calls the server's "removeTeamMember" with {"businessId", "memberId"} and its 90-second
// limit; completes when it has answered. Its errors (a callable error code, the time limit, no
// connection) reach the caller unchanged.
QCoro::Task<void> callRemoveTeamMember(
    const AppFunctions& functions, QString businessId, QString memberId);

// The owner-only text for a "permission-denied" answer, the general one for anything else.
QString removeMemberErrorText(std::exception_ptr error);

} // namespace kivora
