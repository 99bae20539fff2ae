/*
 * Builds the static content of the reports hub: titled sections of cards, each with texts in the
 * current language, an icon, an accent colour and a route. Nothing is stored, so each call
 * assembles fresh values and picks up the language in force at that moment. The route also yields
 * the card's widget name, so the two can't drift apart.
 */
#include "features/reports/presentation/screens/reports_hub_logic.h"

#include "core/services/localization_service.h"

namespace kivora {

// Only the part after the last slash counts, so two routes ending in the same segment would get
// the same name. "/reports/ar-aging" gives the child "ar-aging"; the hyphen is dropped and raises
// the next letter, which makes "arAging" and then "arAgingReportCardButton". Repeated or trailing
// hyphens simply vanish, and a path ending in a slash leaves just the suffix.
QString ReportsHubLogic::cardObjectName(const QString& path)
{
    const QString child = path.section(u'/', -1);
    QString name;
    bool upper = false;
    for (const QChar c : child) {
        if (c == u'-') {
            upper = true;
            continue;
        }
        name += upper ? c.toUpper() : c;
        upper = false;
    }
    return name + QStringLiteral("ReportCardButton");
}

QList<ReportsHubLogic::Section> ReportsHubLogic::sections()
{
    // Takes plain literals so the table below stays readable. Icon and path are decoded as Latin-1
    // and should stay ASCII; titles and subtitles go through tr2 instead, and some of them contain
    // a dash outside Latin-1.
    auto card = [](const char* en, const char* sw, const char* subEn, const char* subSw,
                    const char* icon, unsigned accent, const char* path) {
        const QString p = QString::fromLatin1(path);
        return Card { tr2(en, sw), tr2(subEn, subSw), QString::fromLatin1(icon), accent, p,
            cardObjectName(p) };
    };
    // The order here is the order on screen, for sections and for the cards within them.
    return {
        { tr2("PROFIT & POSITION", "FAIDA & HALI"),
            {
                card("Profit & Loss", "Faida na Hasara", "Revenue vs expenses for any period",
                    "Mapato dhidi ya gharama kwa kipindi chochote", "trending_up", 0xFF059669u,
                    "/reports/pnl"),
                card("Balance Sheet", "Karatasi ya Mizania",
                    "Assets, liabilities and owner equity snapshot",
                    "Rasilimali, madeni na hisa ya mmiliki", "account_balance", 0xFF0D1B3Eu,
                    "/reports/balance-sheet"),
                card("Cash Flow Statement", "Taarifa ya Mtiririko wa Fedha",
                    "All inflows and outflows by activity", "Mapato yote na matumizi kwa shughuli",
                    "water_drop", 0xFF1A6E8Au, "/reports/cash-flow"),
            } },
        { tr2("SALES & EXPENSES", "MAUZO & GHARAMA"),
            {
                card("Sales Report", "Ripoti ya Mauzo",
                    "By product, customer, staff and payment method",
                    "Kwa bidhaa, mteja, mfanyakazi na njia ya malipo", "receipt_long", 0xFF2563EBu,
                    "/reports/sales"),
                card("Expense Report", "Ripoti ya Gharama", "By category, vendor and period with trends",
                    "Kwa kategoria, muuzaji na kipindi na mwenendo", "pie_chart", 0xFFDC2626u,
                    "/reports/expenses"),
                card("VAT Summary", "Muhtasari wa VAT", "VAT collected vs paid \u2014 TRA compliance",
                    "VAT iliyokusanywa dhidi ya kulipwa \u2014 kufuata TRA", "percent", 0xFF7C3AEDu,
                    "/reports/vat"),
            } },
        { tr2("AGING & STOCK", "UMRI & HISA"),
            {
                card("Accounts Receivable Aging", "Umri wa Madai",
                    "Customer overdue invoices with collection priority",
                    "Ankara zilizopita muda kwa wateja na kipaumbele cha ukusanyaji", "groups",
                    0xFFD97706u, "/reports/ar-aging"),
                card("Accounts Payable Aging", "Umri wa Madeni", "Supplier aging with upcoming due dates",
                    "Umri wa wasambazaji na tarehe za malipo yanayokuja", "local_shipping",
                    0xFFB45309u, "/reports/ap-aging"),
                card("Inventory Valuation", "Tathmini ya Hisa",
                    "Stock on hand valued at cost \u2014 FIFO & weighted average",
                    "Hisa iliyopo kwa gharama \u2014 FIFO na wastani uliopimwa", "inventory_2",
                    0xFF0891B2u, "/reports/inventory-valuation"),
            } },
    };
}

} // namespace kivora
