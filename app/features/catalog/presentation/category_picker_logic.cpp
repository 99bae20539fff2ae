#include "features/catalog/presentation/category_picker_logic.h"

#include <QSet>

namespace kivora {

QList<MasterCategory> filterCategories(const QList<MasterCategory>& categories, const QString& query)
{
    const QString q = query.toLower();
    QList<MasterCategory> out;
    QSet<QString> seen;
    for (const MasterCategory& c : categories) {
        // One row per category: a list read twice (built-in and stored) names some twice.
        if (!c.id.isEmpty() && seen.contains(c.id))
            continue;
        if (q.isEmpty() || c.categoryName.toLower().contains(q) || c.categoryNameSw.toLower().contains(q)) {
            seen.insert(c.id);
            out.push_back(c);
        }
    }
    return out;
}

} // namespace kivora
