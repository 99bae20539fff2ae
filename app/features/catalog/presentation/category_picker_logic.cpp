#include "features/catalog/presentation/category_picker_logic.h"

namespace kivora {

QList<MasterCategory> filterCategories(const QList<MasterCategory>& categories, const QString& query)
{
    if (query.isEmpty())
        return categories;
    const QString q = query.toLower();
    QList<MasterCategory> out;
    for (const MasterCategory& c : categories)
        if (c.categoryName.toLower().contains(q) || c.categoryNameSw.toLower().contains(q))
            out.push_back(c);
    return out;
}

} // namespace kivora
