/*
 * Orders, filters and describes the list of businesses and picks the next active one after a
 * deletion. The functions work on copies and keep no state.
 */
#include "features/business/domain/manage_businesses_logic.h"

namespace kivora {

std::vector<ManagedBusiness> ManageBusinessesLogic::listed(const std::vector<ManagedBusiness>& all,
    const std::optional<QString>& activeId, bool online)
{
    std::vector<ManagedBusiness> active;
    std::vector<ManagedBusiness> others;
    for (const ManagedBusiness& b : all)
        (activeId && b.id == *activeId ? active : others).push_back(b);
    // Offline, an active id that matches no business still gives the full list, not an empty one.
    if (!online)
        return active.empty() ? all : active;
    active.insert(active.end(), others.begin(), others.end());
    return active;
}

std::vector<ManagedBusiness> ManageBusinessesLogic::matching(
    const std::vector<ManagedBusiness>& listed, const QString& search)
{
    // simplified() also folds inner blanks, so "Mama   Neema" finds "Mama Neema".
    const QString needle = search.simplified();
    if (needle.isEmpty())
        return listed;
    std::vector<ManagedBusiness> out;
    for (const ManagedBusiness& b : listed) {
        if (b.name.contains(needle, Qt::CaseInsensitive) || b.category.contains(needle, Qt::CaseInsensitive))
            out.push_back(b);
    }
    return out;
}

QString ManageBusinessesLogic::subtitle(const ManagedBusiness& business)
{
    QStringList parts;
    if (!business.category.isEmpty())
        parts << business.category;
    if (!business.placeOfBusiness.isEmpty())
        parts << business.placeOfBusiness;
    return parts.join(QStringLiteral(" • "));
}

// With a and b listed and a active, deleting a gives b, and deleting b keeps a. An empty result
// means that no business is active.
QString ManageBusinessesLogic::newActiveAfterDelete(const std::vector<ManagedBusiness>& all,
    const std::optional<QString>& activeId, const QString& deletedId)
{
    if (!activeId)
        return {};
    if (*activeId != deletedId)
        return *activeId;
    for (const ManagedBusiness& b : all) {
        if (b.id != deletedId)
            return b.id;
    }
    return {};
}

} // namespace kivora
