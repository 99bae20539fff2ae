/*
 * Works out the texts, figures and rows of the team screen from a member list, a filter and a
 * language flag. The functions are static and keep no state, so a caller passes the current list
 * and filter again after a change. A member goes through keeps() before shown() tries the search,
 * the result of counts() is what filterDot() takes, and tileFooter() joins permissionCount() with
 * permissionsText(). Statuses are compared as exact lower-case strings.
 */
#include "features/team/presentation/screens/team_screen_logic.h"

#include "features/team/data/team_member_removal.h"

namespace kivora {

const QList<TeamScreenLogic::Filter>& TeamScreenLogic::filters()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QList<Filter> all { Filter::all, Filter::active, Filter::pending, Filter::suspended };
    return all;
}

QString TeamScreenLogic::filterLabel(Filter filter, bool swahili)
{
    switch (filter) {
    case Filter::all: return swahili ? QStringLiteral("Wote") : QStringLiteral("All");
    case Filter::active: return swahili ? QStringLiteral("Amilifu") : QStringLiteral("Active");
    case Filter::pending: return swahili ? QStringLiteral("Wanaosubiri") : QStringLiteral("Pending");
    case Filter::suspended: return swahili ? QStringLiteral("Waliozuiwa") : QStringLiteral("Suspended");
    }
    // Reached only by a value outside the enum; the result is then a null string.
    return {};
}

bool TeamScreenLogic::keeps(Filter filter, const TeamMember& member)
{
    // A member whose status is none of the three strings passes under "all" alone.
    switch (filter) {
    case Filter::all: return true;
    case Filter::active: return member.status() == QLatin1String("active");
    case Filter::pending: return member.status() == QLatin1String("pending");
    case Filter::suspended: return member.status() == QLatin1String("suspended");
    }
    return false;
}

std::vector<TeamMember> TeamScreenLogic::shown(
    const std::vector<TeamMember>& members, Filter filter, const QString& query)
{
    const QString trimmed = query.trimmed();
    const QString lower = trimmed.toLower();
    std::vector<TeamMember> out;
    for (const TeamMember& m : members) {
        if (!keeps(filter, m))
            continue;
        // A query of blanks trims to nothing and skips the search. Otherwise one hit in name,
        // e-mail or phone is enough: " ASHA " becomes "asha" and finds "Asha Juma".
        if (!trimmed.isEmpty() && !m.name().toLower().contains(lower)
            && !m.email().toLower().contains(lower) && !m.phone().contains(trimmed)) {
            continue;
        }
        out.push_back(m);
    }
    return out;
}

TeamScreenLogic::Counts TeamScreenLogic::counts(const std::vector<TeamMember>& members)
{
    Counts c;
    // Other statuses count in the total alone, so active and pending need not add up to it: three
    // active, one pending and one suspended member give 5, 3 and 1.
    c.total = int(members.size());
    for (const TeamMember& m : members) {
        if (m.status() == QLatin1String("active"))
            ++c.active;
        else if (m.status() == QLatin1String("pending"))
            ++c.pending;
    }
    return c;
}

std::optional<TeamScreenLogic::Argb> TeamScreenLogic::filterDot(const Counts& counts, Filter filter)
{
    // With 2 pending the dot is amberOrange under whichever filter; with none pending, "active"
    // gives amber and "all" gives no dot.
    if (counts.pending > 0)
        return Colors::amberOrange;
    if (filter != Filter::all)
        return Colors::amber;
    return std::nullopt;
}

TeamScreenLogic::EmptyTexts TeamScreenLogic::emptyTexts(Filter filter, bool swahili)
{
    if (filter == Filter::all) {
        return { QStringLiteral("group"),
            swahili ? QStringLiteral("Timu yako ni wewe tu kwa sasa")
                    : QStringLiteral("Your team is just you for now"),
            swahili ? QStringLiteral("Bonyeza \"Ongeza Mwanachama\" kukaribisha mwanachama wako wa kwanza.")
                    : QStringLiteral("Tap \"Add Member\" to invite your first team member.") };
    }
    return { QStringLiteral("manage_accounts"),
        swahili ? QStringLiteral("Hakuna wanachama katika kundi hili")
                : QStringLiteral("No members in this group"),
        swahili ? QStringLiteral("Jaribu kundi tofauti la ruhusa kupata wanachama.")
                : QStringLiteral("Try a different permission group to find members.") };
}

int TeamScreenLogic::permissionCount(const TeamMember& member)
{
    return int(member.effectivePermissions().size());
}

QString TeamScreenLogic::permissionsText(int count, bool swahili)
{
    return QString::number(count) + (swahili ? QStringLiteral(" ruhusa") : QStringLiteral(" permissions"));
}

QString TeamScreenLogic::tileFooter(const TeamMember& member, bool swahili)
{
    // An active member with 5 permissions reads "Active · 5 permissions" in English.
    return memberStatusView(member.status()).label + QStringLiteral(" · ")
        + permissionsText(permissionCount(member), swahili);
}

} // namespace kivora
