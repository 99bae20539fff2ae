#include "core/sync/outbox_contract.h"

#include "core/utils/ordered_json.h"

namespace kivora::outbox {

QString balanceDeltaPayload(double delta)
{
    return OrderedJson::text(OrderedMap { { QStringLiteral("balanceDelta"), delta } });
}

QString quantityDeltaPayload(double delta)
{
    return OrderedJson::text(OrderedMap { { QStringLiteral("quantityDelta"), delta } });
}

QString priceUpdatePayload(double costPrice, double unitPrice)
{
    return OrderedJson::text(OrderedMap {
        { QStringLiteral("costPrice"), costPrice }, { QStringLiteral("unitPrice"), unitPrice } });
}

} // namespace kivora::outbox
