/*
 * Converts one extra cost of a production batch between its stored map and a typed value. A
 * missing amount reads as zero, and a non-finite one is replaced on writing because JSON cannot
 * hold it.
 */
#include "features/inventory/domain/models/bom_overhead_cost.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

namespace kivora {

using namespace Qt::Literals::StringLiterals;

BomOverheadCost::BomOverheadCost(Fields fields)
    : f_(std::move(fields))
{
}

BomOverheadCost BomOverheadCost::fromJson(const QVariantMap& json)
{
    Fields f;
    f.desc = CloudValue::strictText(json, "desc");
    f.amount = CloudValue::strictNumber(json, "amount").value_or(0.0);
    return BomOverheadCost(std::move(f));
}

OrderedMap BomOverheadCost::toJson() const
{
    return OrderedMap {
        { u"desc"_s, f_.desc },
        { u"amount"_s, Money::finiteOr(f_.amount) },
    };
}

} // namespace kivora
