#pragma once

#include "features/business/domain/business_entries.h"

#include <optional>
#include <vector>

namespace kivora {

// The manage-businesses screen's rules, free of widgets.
class ManageBusinessesLogic {
public:
    ManageBusinessesLogic() = delete;

    // Online: the active business first, then the others in profile order. Offline: only the
    // active one, or all when none of them is active.
    static std::vector<ManagedBusiness> listed(const std::vector<ManagedBusiness>& all,
        const std::optional<QString>& activeId, bool online);
    // The businesses whose name or category holds the search text (trimmed, any case); all of
    // them for a blank text.
    static std::vector<ManagedBusiness> matching(
        const std::vector<ManagedBusiness>& listed, const QString& search);
    // The category and the place joined by " • ", empty parts left out.
    static QString subtitle(const ManagedBusiness& business);
    // The id that becomes active when `deletedId` goes.
    static QString newActiveAfterDelete(const std::vector<ManagedBusiness>& all,
        const std::optional<QString>& activeId, const QString& deletedId);
};

} // namespace kivora
