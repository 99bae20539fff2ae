/*
 * Tests one product against typed text, stopping at the first field that contains it anywhere, so
 * "ilk" finds "Milk"; a product with no hit in its names, brands, barcodes or search words is
 * rejected.
 */
#include "features/catalog/domain/master_product.h"

namespace kivora {

bool MasterProduct::matchesQuery(const QString& query) const
{
    if (query.isEmpty())
        return true;
    const QString q = query.toLower();
    if (productName.toLower().contains(q) || productNameSw.toLower().contains(q)
        || genericName.toLower().contains(q))
        return true;
    for (const QString& brand : brandNames)
        if (brand.toLower().contains(q))
            return true;
    for (const QString& code : commonBarcodes)
        if (code.contains(q))
            return true;
    for (const QString& word : searchKeywords)
        if (word.toLower().contains(q))
            return true;
    return false;
}

} // namespace kivora
