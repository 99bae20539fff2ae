/*
 * Reduces a customer's invoice maps to a few totals, counts and day intervals, and words them as
 * short sentences in English or Swahili. fromInvoices() makes one pass for the money and the
 * dates, then sorts the dates to find the last purchase and the average gap. sentences() reads
 * only those results and leaves out a line whose figure is missing or zero, except that zero days
 * since the last purchase reads as today.
 */
#include "features/customer/presentation/widgets/customer_insights_logic.h"

#include "core/utils/money.h"
#include "features/customer/data/customer_formats.h"
#include "ledger/documents/sale_map_readers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kivora {

namespace {

// Whole 24-hour periods, any part of a period dropped: a difference of instants / kDayMs.
constexpr qint64 kDayMs = 86'400'000;

} // namespace

CustomerInsights CustomerInsights::fromInvoices(const QList<QVariantMap>& invoices, const QDateTime& now)
{
    CustomerInsights s;
    int paidCount = 0;
    // Instants with their dates, so that sorting compares numbers, not zoned date-times.
    std::vector<std::pair<qint64, QDateTime>> dates;
    // Status decides only the money and the overdue count. A cancelled or draft invoice adds to
    // neither, but it still counts in invoiceCount, and its date still goes into dates.
    for (const QVariantMap& inv : invoices) {
        const QString status = inv.value(QStringLiteral("status")).toString().toLower();
        const double total = readInvoiceTotal(inv);
        if (status == u"paid") {
            s.totalPaid += total;
            ++paidCount;
        } else if (status != u"cancelled" && status != u"draft") {
            // What is still owed: a part-paid invoice waits only for its remainder, and a
            // quotation for nothing.
            const bool quotation = inv.value(QStringLiteral("type")).toString().toLower() == u"quotation";
            // A total of 100,000 with 40,000 paid leaves 60,000 pending. An overpaid invoice gives
            // a negative figure, which the test below drops so that it can't reduce what other
            // invoices owe.
            const double owed = total - parseNumericAmount(inv.value(QStringLiteral("amountPaid")));
            if (!quotation && status != u"completed" && owed > 0)
                s.pendingAmount += owed;
            if (status == u"overdue")
                ++s.overdueCount;
        }
        // An invoice without a readable date takes no part in the intervals, though its amounts
        // have been counted.
        if (const auto at = readSaleDate(inv))
            dates.emplace_back(at->toMSecsSinceEpoch(), *at);
    }
    s.invoiceCount = int(invoices.size());
    std::sort(dates.begin(), dates.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!dates.empty()) {
        s.lastPurchase = dates.back().second;
        // Division cuts toward zero: 36 hours ago gives 1, and 20 hours ago gives 0. A date two
        // days ahead gives -2.
        s.daysSinceLast = int((now.toMSecsSinceEpoch() - dates.back().first) / kDayMs);
    }
    // An average needs at least one gap, and this also keeps the divisor below from being zero. n
    // dates have n - 1 gaps.
    if (dates.size() >= 2) {
        qint64 sum = 0;
        // Each gap is cut to whole days before it is added. Two gaps of 10.5 days count as 10 and
        // 10, so the average is 10 and not 10.5.
        for (size_t i = 1; i < dates.size(); ++i)
            sum += (dates[i].first - dates[i - 1].first) / kDayMs;
        s.avgDaysBetween = int(Money::round(double(sum) / double(dates.size() - 1)));
    }
    // Only paid invoices enter the average, in both the sum and the count; with none paid it is 0,
    // which drops its sentence.
    s.avgPaidOrder = paidCount > 0 ? s.totalPaid / paidCount : 0.0;
    return s;
}

QList<CustomerInsights::Sentence> CustomerInsights::sentences(bool sw) const
{
    constexpr quint32 navy = 0xFF0D1B3E, teal = 0xFF1A6E8A, blue = 0xFF1C3A7A, green = 0xFF059669,
                      orange = 0xFFD97706, red = 0xFFDC2626;
    const auto amount = [](double v) { return formatWholeShillings(v); };
    const auto n = [](int v) { return QString::number(v); };
    QList<Sentence> out;
    // Both wordings are built by the caller and one is kept, so each sentence has its two
    // languages side by side.
    const auto add = [&out, sw](const char* icon, const QString& en, const QString& swText, quint32 c) {
        out.append({ QString::fromLatin1(icon), sw ? swText : en, c });
    };
    if (totalPaid > 0)
        add("payments", QStringLiteral("Spent TZS ") + amount(totalPaid) + QStringLiteral(" in total"),
            QStringLiteral("Ametumia TZS ") + amount(totalPaid) + QStringLiteral(" jumla"), navy);
    if (invoiceCount > 0)
        add("receipt_long",
            n(invoiceCount) + QStringLiteral(" invoice") + (invoiceCount == 1 ? QString() : QStringLiteral("s"))
                + QStringLiteral(" recorded"),
            QStringLiteral("Ankara ") + n(invoiceCount) + QStringLiteral(" zimerekodiwa"), teal);
    if (avgPaidOrder > 0)
        add("bar_chart", QStringLiteral("Avg. order: TZS ") + amount(avgPaidOrder),
            QStringLiteral("Wastani wa agizo: TZS ") + amount(avgPaidOrder), blue);
    // This skips both the -1 for too few dates and an average of 0, as from several invoices on
    // one day.
    if (avgDaysBetween > 0)
        add("repeat", QStringLiteral("Purchases every ~") + n(avgDaysBetween) + QStringLiteral(" days on average"),
            QStringLiteral("Ananunua kila ~") + n(avgDaysBetween) + QStringLiteral(" siku kwa wastani"), green);
    if (lastPurchase) {
        // The ranges meet without a gap: 0, then 1 to 30 in green, 31 to 60 in orange and from 61
        // in red. Day 30 still reads as a recent purchase and day 31 as a pause. A negative number
        // matches none, so a future date gives no sentence.
        const int d = daysSinceLast;
        if (d == 0)
            add("today", QStringLiteral("Last purchase: Today"), QStringLiteral("Ununuzi wa mwisho: Leo"), green);
        else if (d >= 1 && d <= 30)
            add("history", QStringLiteral("Last purchase: ") + n(d) + QStringLiteral(" days ago"),
                QStringLiteral("Ununuzi wa mwisho: siku ") + n(d) + QStringLiteral(" zilizopita"), green);
        else if (d >= 31 && d <= 60)
            add("history", QStringLiteral("No purchases in ") + n(d) + QStringLiteral(" days"),
                QStringLiteral("Hakuna ununuzi kwa siku ") + n(d), orange);
        else if (d > 60)
            add("history", QStringLiteral("Inactive for ") + n(d) + QStringLiteral(" days — follow up!"),
                QStringLiteral("Hamna shughuli kwa siku ") + n(d) + QStringLiteral(" — wasiliana!"), red);
    }
    if (pendingAmount > 0)
        add("pending_actions", QStringLiteral("TZS ") + amount(pendingAmount) + QStringLiteral(" pending payment"),
            QStringLiteral("TZS ") + amount(pendingAmount) + QStringLiteral(" inasubiri malipo"), orange);
    if (overdueCount > 0)
        add("warning",
            n(overdueCount) + QStringLiteral(" overdue invoice") + (overdueCount == 1 ? QString() : QStringLiteral("s"))
                + QStringLiteral(" — action needed"),
            QStringLiteral("Ankara ") + n(overdueCount) + QStringLiteral(" zimekwisha muda — hatua inahitajika"), red);
    return out;
}

} // namespace kivora
