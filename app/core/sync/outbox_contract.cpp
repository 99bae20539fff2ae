/*
 * Builds the JSON payloads of the delta and price entries and maps an entity type to its local
 * table. The keys written here are the ones the push handlers read back from the payload, so a key
 * changed on one side alone would be read as a missing number, which counts as 0.
 */
#include "core/sync/outbox_contract.h"

#include "core/utils/ordered_json.h"

#include <QHash>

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

QString rowTable(const QString& entityType)
{
    // Built on the first call and only read afterwards. The table is not always the plural of the
    // type: reconciliation gives daily_reconciliations.
    static const QHash<QString, QString> tables {
        { entity::invoice, QStringLiteral("invoices") },
        { entity::customer, QStringLiteral("customers") },
        { entity::inventoryItem, QStringLiteral("inventory_items") },
        { entity::debt, QStringLiteral("debts") },
        { entity::debtPayment, QStringLiteral("debt_payments") },
        { entity::expense, QStringLiteral("expenses") },
        { entity::teamMember, QStringLiteral("team_members") },
        { entity::cashTransaction, QStringLiteral("cash_transactions") },
        { entity::cashAccount, QStringLiteral("cash_accounts") },
        { entity::reconciliation, QStringLiteral("daily_reconciliations") },
    };
    return tables.value(entityType);
}

} // namespace kivora::outbox
