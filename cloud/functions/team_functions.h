#pragma once

namespace kivora::cloud {

class FunctionRegistry;

// removeTeamMember {businessId, memberId}, for the business's owner only. In one commit: the
// member record staff/{memberId} and its pointer staff/{workerUid} are deleted, the business's
// "staffCount" is lowered (never below 0), the member's pending invitations are revoked and
// the team fields of users/{workerUid} are cleared, so the removed person is refused at once.
// A member already gone is success. Answers {"removed": bool}.
// Errors: "unauthenticated" without a token; "invalid-argument" for ids that are not single
// path segments, a pointer document's id or the caller's own uid; "permission-denied" unless
// the caller owns the business.
void addTeamFunctions(FunctionRegistry& registry);

} // namespace kivora::cloud
