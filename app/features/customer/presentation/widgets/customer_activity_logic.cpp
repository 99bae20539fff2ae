/*
 * Merges a customer's invoice and payment maps into one newest-first timeline, and gives the text
 * and colour of its rows. entries() reads each map once, fills gaps with defaults and sorts the
 * result. Payment rows take their subtitle from payMethodLabel(), while detailLine() and
 * iconColor() work later on a finished entry. Nothing is kept between calls, and the language
 * comes in as a flag.
 */
#include "features/customer/presentation/widgets/customer_activity_logic.h"

#include "ledger/documents/sale_map_readers.h"

#include <algorithm>

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// Both list types pass, since toList() converts a string list too; other values leave the item
// count out.
bool isList(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

} // namespace

QDateTime CustomerActivityLogic::undated()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

std::vector<ActivityEntry> CustomerActivityLogic::entries(
    const QList<QVariantMap>& invoices, const QList<QVariantMap>& payments, bool sw)
{
    std::vector<ActivityEntry> out;
    out.reserve(size_t(invoices.size() + payments.size()));
    for (const QVariantMap& inv : invoices) {
        ActivityEntry e;
        e.kind = ActivityEntry::Kind::purchase;
        e.at = readSaleDate(inv).value_or(undated());
        e.amount = readInvoiceTotal(inv);
        // Lower case is needed here because iconColor() compares with lower-case words; a missing
        // or null status becomes "pending".
        const QVariant status = inv.value(QStringLiteral("status"));
        e.status = status.isValid() && !status.isNull() ? status.toString().toLower()
                                                        : QStringLiteral("pending");
        // The dash stays only when both keys are absent; invoiceNumber goes before id.
        QString ref = QStringLiteral("—");
        if (inv.contains(QStringLiteral("invoiceNumber")))
            ref = inv.value(QStringLiteral("invoiceNumber")).toString();
        else if (inv.contains(QStringLiteral("id")))
            ref = inv.value(QStringLiteral("id")).toString();
        e.title = pick(sw, "Invoice ", "Ankara ") + ref;
        const QVariant lines = inv.contains(QStringLiteral("lineItems"))
            ? inv.value(QStringLiteral("lineItems"))
            : inv.value(QStringLiteral("items"));
        if (isList(lines)) {
            const qsizetype n = lines.toList().size();
            // One line gives "1 item", three give "3 items" or "vitu 3". With no lines the
            // subtitle stays unset, so detailLine() shows the date alone.
            if (n >= 1)
                e.subtitle = sw ? QStringLiteral("vitu ") + QString::number(n)
                                : QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
        }
        out.push_back(std::move(e));
    }
    for (const QVariantMap& p : payments) {
        ActivityEntry e;
        e.kind = ActivityEntry::Kind::payment;
        const QVariant when = p.contains(QStringLiteral("paidAt")) ? p.value(QStringLiteral("paidAt"))
                                                                   : p.value(QStringLiteral("date"));
        e.at = readTimestamp(when).value_or(undated());
        e.amount = p.contains(QStringLiteral("amount")) ? parseNumericAmount(p.value(QStringLiteral("amount"))) : 0.0;
        e.title = pick(sw, "Debt Payment", "Malipo ya Deni");
        const QString method = p.contains(QStringLiteral("method")) ? p.value(QStringLiteral("method")).toString()
                                                                    : QStringLiteral("cash");
        // A payment's subtitle is set even without a note: method "mpesa" with the note "June"
        // gives "M-Pesa · June".
        QString subtitle = payMethodLabel(method, sw);
        const QString note = p.value(QStringLiteral("note")).toString();
        if (!note.isEmpty())
            subtitle += QStringLiteral(" · ") + note;
        e.subtitle = subtitle;
        out.push_back(std::move(e));
    }
    // The strict comparison leaves entries of the same instant in insertion order, so equal input
    // gives equal order and CustomerActivityModel can match its old rows.
    std::stable_sort(out.begin(), out.end(),
        [](const ActivityEntry& a, const ActivityEntry& b) { return a.at > b.at; });
    return out;
}

QString CustomerActivityLogic::payMethodLabel(const QString& method, bool sw)
{
    if (method == u"cash")
        return pick(sw, "Cash", "Taslimu");
    if (method == u"mpesa")
        return QStringLiteral("M-Pesa");
    if (method == u"bank")
        return pick(sw, "Bank", "Benki");
    if (method == u"card")
        return pick(sw, "Card", "Kadi");
    // The match is exact, so an unlisted method is shown as it was stored.
    return method;
}

QString CustomerActivityLogic::detailLine(const ActivityEntry& e)
{
    const QString date = e.at.toString(QStringLiteral("dd/MM/yyyy"));
    return e.subtitle ? *e.subtitle + QStringLiteral(" · ") + date : date;
}

quint32 CustomerActivityLogic::iconColor(const ActivityEntry& e)
{
    // The kind is tested first, because entries() gives payments no status.
    if (e.kind == ActivityEntry::Kind::payment)
        return 0xFF1A6E8A;
    if (e.status == u"paid")
        return 0xFF059669;
    if (e.status == u"overdue")
        return 0xFFDC2626;
    if (e.status == u"cancelled")
        return 0xFF94A3B8;
    if (e.status == u"draft")
        return 0xFF64748B;
    // "pending" and any status not listed above end here.
    return 0xFFD97706;
}

} // namespace kivora
