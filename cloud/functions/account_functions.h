#pragma once

namespace kivora::cloud {

class FunctionRegistry;

// deleteAccountData {}: deletes the calling account and what is its alone, for a verified caller
// only ("unauthenticated" otherwise). The businesses it owns go with everything below them
// (commits of at most 500 writes), and the team fields of their members' users documents are
// cleared; its memberships elsewhere end as removeTeamMember ends them (the employers keep their
// records); invitations it sent or that name its phone, websiteRequests/{uid}, its uploaded files
// and users/{uid} go; the identity account goes last, so a run that failed part way can simply be called again.
// What is already gone counts as done. Answers {"deleted": true}.
void addAccountFunctions(FunctionRegistry& registry);

} // namespace kivora::cloud
