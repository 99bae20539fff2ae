#pragma once

#include "core/state/providers.h"
#include "core/session/custom_role.h"
#include "core/session/team_member.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace kivora {

class ProviderContainer;

// The current business's members from the local table (not deleted, earliest invited first);
// one empty list while no business is known.
extern const StreamProvider<std::vector<TeamMember>> teamMembersProvider;
// The current business's custom roles from the cloud, by name; one empty list when signed out
// or without a business.
extern const StreamProvider<QList<CustomRole>> customRolesProvider;

// Removes a member of the current business through the server (see callRemoveTeamMember).
QCoro::Task<void> removeTeamMember(ProviderContainer& ref, QString memberId);

} // namespace kivora
