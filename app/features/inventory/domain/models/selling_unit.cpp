/*
 * Reads and writes one selling unit as a small map inside an item's list. Absent numbers fall back
 * to a quantity of 1 and prices of 0.
 */
#include "features/inventory/domain/models/selling_unit.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

#include <cmath>
#include <limits>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// A whole count from a stored number; the fraction is cut off.
int wholeCount(double value)
{
    constexpr double kMax = std::numeric_limits<int>::max();
    constexpr double kMin = std::numeric_limits<int>::min();
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined. 12.9 gives 12, -2.7 gives -2 and 3000000000 gives 2147483647.
    const double t = std::trunc(value);
    return static_cast<int>(t > kMax ? kMax : (t < kMin ? kMin : t));
}

} // namespace

SellingUnit::SellingUnit(Fields fields)
    : f_(std::move(fields))
{
}

SellingUnit SellingUnit::fromJson(const QVariantMap& json)
{
    Fields f;
    f.name = CloudValue::strictText(json, "name");
    // Without a stored qty the default of 1 from Fields stays; a stored 0 is kept as 0.
    if (const auto qty = CloudValue::strictNumber(json, "qty"))
        f.qty = wholeCount(*qty);
    f.price = CloudValue::strictNumber(json, "price").value_or(0.0);
    f.costPrice = CloudValue::strictNumber(json, "costPrice").value_or(0.0);
    return SellingUnit(std::move(f));
}

OrderedMap SellingUnit::toJson() const
{
    return OrderedMap {
        { u"name"_s, f_.name },
        { u"qty"_s, f_.qty },
        { u"price"_s, Money::finiteOr(f_.price) },
        { u"costPrice"_s, Money::finiteOr(f_.costPrice) },
    };
}

} // namespace kivora
