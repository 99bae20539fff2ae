#include "features/inventory/domain/models/bom_ingredient.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

namespace kivora {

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
    return OrderedMap {
        { "name", f_.name },
        { "matId", f_.matId },
        { "qty", Money::finiteOr(f_.qty) },
        { "unit", f_.unit },
        { "costPer", Money::finiteOr(f_.costPer) },
    };
}

} // namespace kivora
