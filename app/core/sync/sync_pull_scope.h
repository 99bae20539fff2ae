#pragma once

#include <QString>

#include <optional>

namespace kivora {

class TeamMember;

// Which kinds of records a pull fetches.
struct SyncPullScope {
    bool invoices = true;
    bool customers = true;
    bool expenses = true;
    bool inventory = true;
    bool debts = true;
    bool teamMembers = true;
    bool cashAccounts = true;
    bool cashTransactions = true;
    // Accounts whole, or only what a sale's payment needs (id, name, kind, currency).
    bool cashAccountDetails = true;

    static SyncPullScope all() { return {}; }
    static SyncPullScope none();
    // A member's scope from the member's permissions; members never pull the team.
    static SyncPullScope forMember(const TeamMember& member);

    friend bool operator==(const SyncPullScope&, const SyncPullScope&) = default;
};

// The member id that narrows the stock pull: a member limited to their own records who may not
// view the whole stock sees only the items assigned to them.
std::optional<QString> scopedMemberIdFor(const TeamMember& member);

} // namespace kivora
