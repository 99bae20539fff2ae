/*
 * Converts one ingredient line between its stored map and a typed value. A missing quantity or
 * cost reads as zero and a missing unit as "pcs".
 */
#include "features/inventory/domain/models/bom_ingredient.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

BomIngredient::BomIngredient(Fields fields)
    : f_(std::move(fields))
{
}

BomIngredient BomIngredient::fromJson(const QVariantMap& json)
{
    Fields f;
    f.name = CloudValue::strictText(json, "name");
    f.matId = CloudValue::strictText(json, "matId");
    f.qty = CloudValue::strictNumber(json, "qty").value_or(0.0);
    f.unit = CloudValue::strictText(json, "unit", QStringLiteral("pcs"));
    f.costPer = CloudValue::strictNumber(json, "costPer").value_or(0.0);
    return BomIngredient(std::move(f));
}

OrderedMap BomIngredient::toJson() const
{
    // JSON has no NaN or infinity, so both numbers pass through finiteOr before they are written.
    return OrderedMap {
        { u"name"_s, f_.name },
        { u"matId"_s, f_.matId },
        { u"qty"_s, Money::finiteOr(f_.qty) },
        { u"unit"_s, f_.unit },
        { u"costPer"_s, Money::finiteOr(f_.costPer) },
    };
}

} // namespace kivora
