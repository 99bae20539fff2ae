/*
 * Filters, orders and words the sales offered for a return. setInvoices() stores a delivery and
 * derives from it a search key per invoice and the list of eligible indexes; shown() then narrows
 * that list by the query. The indexes refer to the latest delivery, so those kept from before a
 * setInvoices() call must be fetched again.
 */
#include "features/invoice/presentation/widgets/return_picker_logic.h"

#include "core/platform/cloud_timestamp.h"
#include "core/services/localization_service.h"

#include <algorithm>

namespace kivora {

void ReturnPickerLogic::setInvoices(std::vector<Invoice> invoices)
{
    invoices_ = std::move(invoices);
    keys_.clear();
    keys_.reserve(invoices_.size());
    eligible_.clear();
    for (size_t i = 0; i < invoices_.size(); ++i) {
        const Invoice& inv = invoices_[i];
        // Pushed before the filter, so keys_[i] belongs to invoices_[i] even when invoices are
        // skipped.
        keys_.push_back({ inv.customerName().toLower(), inv.invoiceNumber().toLower() });
        if (inv.type() == QLatin1String("quotation") || inv.items().isEmpty()
            || inv.status() == QLatin1String("cancelled") || inv.status() == QLatin1String("draft"))
            continue;
        eligible_.push_back(int(i));
    }
    // Descending by createdAt; the sort is stable, so equal values keep their delivery order.
    std::stable_sort(eligible_.begin(), eligible_.end(), [this](int a, int b) {
        return invoices_[size_t(b)].createdAt() < invoices_[size_t(a)].createdAt();
    });
}

std::vector<int> ReturnPickerLogic::shown(const QString& query) const
{
    const QString q = query.toLower().trimmed();
    if (q.isEmpty())
        return eligible_;
    std::vector<int> out;
    for (int i : eligible_) {
        const Keys& k = keys_[size_t(i)];
        // Part of either text is enough: " INV-0 " becomes "inv-0" and matches INV-012.
        if (k.customer.contains(q) || k.number.contains(q))
            out.push_back(i);
    }
    return out;
}

// The total and the lines are each written under two keys with the same content, so a change to
// one must be made to both.
QVariantMap ReturnPickerLogic::saleMap(const Invoice& inv)
{
    QVariantList lines;
    for (const InvoiceItem& item : inv.items())
        lines.push_back(item.toFirestore().toVariantMap());
    QVariantMap m;
    m.insert(QStringLiteral("id"), inv.id());
    m.insert(QStringLiteral("invoiceNumber"), inv.invoiceNumber());
    m.insert(QStringLiteral("customerName"),
        inv.customerName().isEmpty() ? tr2("Walk-in", "Mteja wa Njiani") : inv.customerName());
    m.insert(QStringLiteral("customerId"), inv.customerId());
    m.insert(QStringLiteral("totalAmount"), inv.total());
    m.insert(QStringLiteral("total"), inv.total());
    m.insert(QStringLiteral("status"), inv.status());
    m.insert(QStringLiteral("createdAt"), inv.createdAt());
    m.insert(QStringLiteral("invoiceDate"), inv.date());
    m.insert(QStringLiteral("items"), lines);
    m.insert(QStringLiteral("lineItems"), QVariantList(lines));
    return m;
}

// The day is the local one: 22:30 UTC on 5 March 2024 reads 6/3/2024 at UTC+3.
QString ReturnPickerLogic::dateText(const QString& createdAt)
{
    const std::optional<QDateTime> at = CloudTime::parseIsoText(createdAt);
    if (!at)
        return createdAt;
    const QDate d = at->toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString ReturnPickerLogic::customerLabel(const Invoice& inv)
{
    return inv.customerName().isEmpty() ? tr2("Walk-in Customer", "Mteja wa Njiani") : inv.customerName();
}

QString ReturnPickerLogic::subtitle(const Invoice& inv)
{
    // Counts lines, not quantities, as in "INV-7 · 3 items · 5/3/2024".
    return inv.invoiceNumber() + QStringLiteral(" · ") + QString::number(inv.items().size()) + QLatin1Char(' ')
        + tr2("items", "bidhaa") + QStringLiteral(" · ") + dateText(inv.createdAt());
}

} // namespace kivora
