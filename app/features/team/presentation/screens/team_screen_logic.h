#pragma once

#include "core/session/team_member.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kivora {

// What the team screen makes of the member list: the status filter and the search, the header
// figures, the filter button's dot, the empty state and the texts of cards and tiles.
class TeamScreenLogic {
public:
    using Argb = quint32; // a colour, without the GUI module
    enum class Filter { all, active, pending, suspended };

    struct Colors {
        static constexpr Argb teal = 0xFF1A6E8A;
        static constexpr Argb green = 0xFF059669;
        static constexpr Argb amberOrange = 0xFFD97706;
        static constexpr Argb amber = 0xFFFFC107;
    };

    struct Counts {
        int total = 0;
        int active = 0;
        int pending = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };
    struct EmptyTexts {
        QString icon;
        QString title;
        QString subtitle;
        friend bool operator==(const EmptyTexts&, const EmptyTexts&) = default;
    };

    static const QList<Filter>& filters();
    static QString filterLabel(Filter filter, bool swahili);
    static bool keeps(Filter filter, const TeamMember& member);

    // Members in the given order, kept by the filter, then by the trimmed query: lower-cased
    // against the lower-cased name and e-mail, and as typed against the stored phone.
    static std::vector<TeamMember> shown(
        const std::vector<TeamMember>& members, Filter filter, const QString& query);
    static Counts counts(const std::vector<TeamMember>& members);
    // Pending members outrank a chosen filter.
    static std::optional<Argb> filterDot(const Counts& counts, Filter filter);
    static Argb pendingColor(int pending) { return pending > 0 ? Colors::amberOrange : Colors::green; }
    // By the filter alone: a search that finds nothing under "all" shows the first one.
    static EmptyTexts emptyTexts(Filter filter, bool swahili);

    static int permissionCount(const TeamMember& member);
    static QString permissionsText(int count, bool swahili); // "5 permissions" / "5 ruhusa"
    // The tile's footer: status, " · ", the permission count.
    static QString tileFooter(const TeamMember& member, bool swahili);
};

} // namespace kivora
