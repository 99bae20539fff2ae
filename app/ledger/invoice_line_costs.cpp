/*
 * Fills in missing unit costs on an invoice's stock lines and returns the result, leaving the
 * invoice passed in untouched. It only reads the database. An edit takes its costs from the stored
 * invoice lines, so this has to run before those lines are replaced.
 */
#include "ledger/invoice_line_costs.h"

#include "core/database/connection.h"

#include <QHash>

#include <cmath>
#include <utility>

namespace kivora {

Invoice InvoiceLineCosts::filled(Connection& c, const Invoice& invoice)
{
    bool missing = false;
    for (const InvoiceItem& item : invoice.items())
        missing = missing || (!item.unitCost() && !item.id().isEmpty());
    // When no stock line lacks a cost, the invoice goes back as it came and no query is run.
    if (!missing)
        return invoice;

    QHash<QString, double> kept;
    if (!invoice.id().isEmpty()) {
        c.query(QStringLiteral("SELECT product_id, unit_cost FROM invoice_items "
                               "WHERE invoice_id = ? AND unit_cost IS NOT NULL"),
            { invoice.id() }, [&](const Row& row) {
                kept.insert(row.value(0).toText(), row.value(1).toReal());
            });
    }
    Invoice::Fields f = invoice.fields();
    for (InvoiceItem& item : f.items) {
        if (item.unitCost() || item.id().isEmpty())
            continue;
        std::optional<double> cost;
        // The cost kept from the sale comes first: with 800 stored and a cost price of 950 now,
        // the line gets 800. If the item is not found either, `cost` stays empty and the line is
        // left alone.
        if (const auto it = kept.constFind(item.id()); it != kept.constEnd()) {
            cost = *it;
        } else {
            c.query(QStringLiteral("SELECT cost_price FROM inventory_items WHERE id = ?"),
                { item.id() }, [&](const Row& row) { cost = row.value(0).toReal(); });
        }
        // Zero is a real cost and is kept, a negative one is raised to 0, and a value that is not
        // finite leaves the line without a cost.
        if (cost && std::isfinite(*cost)) {
            InvoiceItem::Fields line = item.fields();
            line.unitCost = std::max(*cost, 0.0);
            item = InvoiceItem(std::move(line));
        }
    }
    return Invoice(std::move(f));
}

} // namespace kivora
