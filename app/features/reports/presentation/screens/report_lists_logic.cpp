/*
 * Shapes sales, expense, inventory valuation and aging reports into rows and slices that lists and
 * charts can paint directly. Nothing is stored between calls; results depend on the arguments and
 * on the language tr2 picks. ranked() sorts and cuts amounts and share() guards the division, and
 * the methods for each report add titles, text, ranks, bars and colours on top. The aging part
 * works differently: buckets() returns pointers into the report, and rows() turns the raw entry
 * maps of one bucket into rows.
 */
#include "features/reports/presentation/screens/report_lists_logic.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/reports/domain/report_format.h"

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

// Sorts a local list with a stable sort, so ties don't swap places between renders. A negative
// limit, the default, keeps all entries, while 0 returns none.
QList<OrderedAmounts::Entry> ReportListsLogic::ranked(const OrderedAmounts& amounts, int limit)
{
    QList<OrderedAmounts::Entry> entries = amounts.entries();
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (limit >= 0 && entries.size() > limit)
        entries.resize(limit);
    return entries;
}

// Guards against dividing by zero but doesn't clamp: 150 of 100 gives 1.5 and a negative part
// gives a negative share. Callers that draw a bar clamp the result themselves.
double ReportListsLogic::share(double part, double total)
{
    return total > 0 ? part / total : 0.0;
}

QString ReportListsLogic::shareText(double part, double total)
{
    return formatPercent(share(part, total) * 100.0);
}

// Rounds to a whole number before formatting: 1 of 3 is 33.33, shown as "33%". Each part is
// rounded alone, so three equal parts read 33% each and add up to 99.
QString ReportListsLogic::wholePercent(double part, double total)
{
    return Money::fixed(Money::round(share(part, total) * 100.0, 0), 0) + u'%';
}

QStringList ReportListsLogic::months(const QList<TrendTotal>& trend)
{
    QStringList out;
    for (const TrendTotal& t : trend)
        out << ReportViewLogic::monthAbbreviation(t.month);
    return out;
}

// Walks the trend in the same order as months(), so the two lists pair up by index when given to a
// chart.
QList<double> ReportListsLogic::totals(const QList<TrendTotal>& trend)
{
    QList<double> out;
    for (const TrendTotal& t : trend)
        out << t.total;
    return out;
}

// ---- Sales

QList<ReportSlice> SalesReportLogic::paymentSlices(const SalesReport& r)
{
    QList<ReportSlice> out;
    int i = 0;
    // Not ranked: the report's own order decides both the place and the colour of a method. With a
    // palette of six, the seventh method (i = 6) takes colour 0 again.
    for (const auto& [method, value] : r.byPaymentMethod.entries()) {
        out.append({ method, value, ReportListsLogic::wholePercent(value, r.totalRevenue), formatCurrency(value),
            i % palette });
        ++i;
    }
    return out;
}

QList<ReportListRow> SalesReportLogic::ranking(const OrderedAmounts& amounts, double totalRevenue)
{
    QList<ReportListRow> out;
    int rank = 0;
    for (const auto& [name, value] : ReportListsLogic::ranked(amounts, rankedRows)) {
        ReportListRow row;
        row.title = name;
        row.value = formatCurrency(value);
        // Incremented before use so the first row gets 1, since a rank of 0 means no badge.
        row.rank = ++rank;
        // The clamp keeps the value inside the bar's range. A negative share becomes an empty bar
        // instead of falling below 0, which would mean no bar, and 1.5 becomes a full one.
        row.fraction = std::clamp(ReportListsLogic::share(value, totalRevenue), 0.0, 1.0);
        out.append(row);
    }
    return out;
}

// Blank names are relabelled after the ranking, so the change affects the title alone; rank, value
// and bar stay as computed.
QList<ReportListRow> SalesReportLogic::customerRanking(const OrderedAmounts& amounts, double totalRevenue)
{
    QList<ReportListRow> out = ranking(amounts, totalRevenue);
    for (ReportListRow& row : out) {
        if (row.title.trimmed().isEmpty())
            row.title = tr2("Walk-in", "Mteja wa kawaida");
    }
    return out;
}

// ---- Expenses

QList<ReportListRow> ExpenseReportLogic::categoryList(const ExpenseReport& r)
{
    QList<ReportListRow> out;
    int i = 0;
    // Shares are taken of the report's total expenses, not of the rows shown, so the percentages
    // needn't reach 100 when categories are cut off.
    for (const auto& [category, value] : ReportListsLogic::ranked(r.byCategory, categoryRows)) {
        ReportListRow row;
        row.title = category;
        row.value = formatCurrency(value) + u" ("_s + ReportListsLogic::shareText(value, r.totalExpenses) + u')';
        row.fraction = std::clamp(ReportListsLogic::share(value, r.totalExpenses), 0.0, 1.0);
        // There can be eight rows but six colours, so the seventh and eighth reuse colours 0 and
        // 1.
        row.colorIndex = i++ % palette;
        out.append(row);
    }
    return out;
}

QList<ReportListRow> ExpenseReportLogic::methodRows(const ExpenseReport& r)
{
    QList<ReportListRow> out;
    // Called without a limit, so no method is left out. Rank and fraction keep their defaults,
    // which means no badge and no bar.
    for (const auto& [method, value] : ReportListsLogic::ranked(r.byPaymentMethod)) {
        ReportListRow row;
        row.title = method;
        row.value = formatCurrency(value) + u" \u00b7 "_s + ReportListsLogic::shareText(value, r.totalExpenses);
        out.append(row);
    }
    return out;
}

QList<ReportListRow> ExpenseReportLogic::vendorList(const ExpenseReport& r)
{
    QList<ReportListRow> out;
    int rank = 0;
    // Rows carry a rank but no share, so fraction stays at -1 and no bar is drawn.
    for (const auto& [vendor, value] : ReportListsLogic::ranked(r.byVendor, vendorRows)) {
        ReportListRow row;
        row.title = vendor;
        row.value = formatCurrency(value);
        row.rank = ++rank;
        out.append(row);
    }
    return out;
}

// ---- Inventory valuation

QList<ReportSlice> InventoryValuationLogic::categorySlices(const InventoryValuationReport& r)
{
    QList<ReportSlice> out;
    int i = 0;
    // The ring takes the largest categories up to its limit, yet percentages refer to the whole
    // stock value. With a seventh category left out, the labels describe less than 100%. At most
    // six slices against seven colours means none repeats.
    for (const auto& [category, value] : ReportListsLogic::ranked(r.valueByCategory, ringCategories)) {
        out.append({ category, value, ReportListsLogic::wholePercent(value, r.totalValue),
            ReportListsLogic::shareText(value, r.totalValue), i % palette });
        ++i;
    }
    return out;
}

QList<ReportListRow> InventoryValuationLogic::itemRows(const InventoryValuationReport& r)
{
    QList<ReportListRow> out;
    // Takes the items as the report orders them; sorting is not done here, so the cut at the limit
    // keeps the leading items of that order.
    for (qsizetype i = 0; i < r.items.size() && i < shownItems; ++i) {
        const InventoryValuationItem& item = r.items.at(i);
        ReportListRow row;
        row.title = item.name;
        row.subtitle = item.category;
        // Stock is rounded to a whole number for display: 12.4 with the unit "kg" reads "12 kg".
        row.middle = Money::fixed(Money::round(item.stock, 0), 0) + u' ' + item.unit;
        row.value = formatCurrency(item.totalValue);
        row.valueNote = ReportListsLogic::shareText(item.totalValue, r.totalValue);
        // The index starts at 0, so shading falls on the second, fourth and later even rows as a
        // reader counts them.
        row.shaded = i % 2 == 1;
        out.append(row);
    }
    return out;
}

QString InventoryValuationLogic::moreItems(const InventoryValuationReport& r)
{
    // Uses the same limit as itemRows(), so shown and hidden items add up. The size is signed: 53
    // items give 3, while 10 give -40, which the next test turns into empty text.
    const qsizetype more = r.items.size() - shownItems;
    if (more <= 0)
        return {};
    return u"+ "_s + QString::number(more) + u' ' + tr2("more items", "bidhaa zaidi");
}

bool InventoryValuationLogic::showsSellingPriceNote(const InventoryValuationReport& r)
{
    return r.itemsAtSellingPrice > 0;
}

QString InventoryValuationLogic::unitsText(double units)
{
    return Money::fixed(Money::round(units, 0), 0);
}

// ---- Agings

QString AgingLogic::invoiceText(const QVariantMap& e)
{
    const QVariant number = e.value(u"invoiceNumber"_s);
    const QString id = CloudValue::isPresent(e.value(u"id"_s)) ? CloudValue::text(e.value(u"id"_s)) : QString();
    // A present invoice number wins over the id, and with neither the result is a bare "#". The
    // cut counts characters from the left, so "INV-0012" becomes "#INV-".
    const QString text = CloudValue::isPresent(number) ? CloudValue::text(number) : id;
    return u"#"_s + text.left(4);
}

QString AgingLogic::customerText(const QVariantMap& e)
{
    // The order of the keys is the priority: "customer" is read when "customerName" is not
    // present.
    for (const char* key : { "customerName", "customer" }) {
        const QVariant v = e.value(QLatin1String(key));
        if (CloudValue::isPresent(v))
            return CloudValue::text(v);
    }
    return tr2("Unknown", "Haijulikani");
}

QString AgingLogic::vendorText(const QVariantMap& e)
{
    const QVariant v = e.value(u"recipient"_s);
    // There are two fallbacks: a missing recipient gives "Unknown vendor", while one that is
    // present but turns into empty text gives "Unknown".
    if (!CloudValue::isPresent(v))
        return tr2("Unknown vendor", "Muuzaji asiyejulikana");
    const QString text = CloudValue::text(v);
    return text.isEmpty() ? tr2("Unknown", "Haijulikana") : text;
}

// Describes the four age buckets for either side of the aging screen. Each result points into the
// report passed in, so that report must outlive the returned list and must not be changed while
// the list is in use.
QList<AgingLogic::Bucket> AgingLogic::buckets(const AgingReport& r, Side side)
{
    const bool ar = side == Side::receivables;
    struct Def {
        const AgingBucket* bucket;
        QString label;
        const char* legend;
        const char* icon;
        const char* name;
        unsigned accent;
    };
    // The table order, youngest to oldest, is the order of the result. Both sides share legends,
    // icons, names and accents; just the card titles of the two oldest buckets depend on the side.
    const Def defs[] = {
        { &r.bucket0To30, tr2("Current (0\u201330 days)", "Sasa (siku 0\u201330)"), "0\u201330", "check_circle_outline",
            "bucket0To30Button", 0xFF059669u },
        { &r.bucket31To60, tr2("30\u201360 Days", "Siku 30\u201360"), "31\u201360", "schedule", "bucket31To60Button",
            0xFFFFC107u },
        { &r.bucket61To90,
            ar ? tr2("60\u201390 Days", "Siku 60\u201390")
               : tr2("60\u201390 Days \u2014 Pay Soon", "Siku 60\u201390 \u2014 Lipa Hivi Karibuni"),
            "61\u201390", "warning_amber", "bucket61To90Button", 0xFFD97706u },
        { &r.bucketOver90,
            ar ? tr2("Over 90 Days \u2014 CRITICAL", "Zaidi ya siku 90 \u2014 MUHIMU")
               : tr2("Over 90 Days \u2014 OVERDUE", "Zaidi ya siku 90 \u2014 IMEPITA MUDA"),
            "90+", "error_outline", "bucketOver90Button", 0xFFDC2626u },
    };
    QList<Bucket> out;
    for (const Def& d : defs) {
        Bucket b;
        b.bucket = d.bucket;
        b.cardLabel = d.label;
        b.legendLabel = QString::fromUtf8(d.legend);
        b.icon = QString::fromLatin1(d.icon);
        b.objectName = QString::fromLatin1(d.name);
        b.accent = d.accent;
        // A bucket of 250 in a total of 1,000 weighs 25. Without an outstanding total the weight
        // is 0, which also avoids the division.
        const double weight = r.totalOutstanding > 0 ? d.bucket->total / r.totalOutstanding * 100.0 : 0.0;
        // Negative weights become 0, and so does a small share that rounds down: 0.3% gets no
        // segment although its count is still listed.
        b.weight = weight > 0 ? int(Money::round(weight, 0)) : 0;
        const QString count = QString::number(d.bucket->items.size());
        // Three entries read "3 inv" for receivables and plain "3" for payables.
        b.legendCount = ar ? count + u" inv"_s : count;
        b.countLine = count + u' ' + (ar ? tr2("invoices", "ankara") : tr2("expenses", "gharama"));
        out.append(b);
    }
    return out;
}

QList<ReportListRow> AgingLogic::rows(const AgingBucket& bucket, Side side)
{
    QList<ReportListRow> out;
    // The side must match the one the bucket came from, because it decides which keys of the entry
    // are read.
    for (const QVariantMap& e : bucket.items) {
        ReportListRow row;
        if (side == Side::receivables) {
            row.title = customerText(e);
            row.subtitle = invoiceText(e);
        } else {
            row.title = vendorText(e);
            const QVariant category = e.value(u"category"_s);
            row.subtitle = CloudValue::isPresent(category) ? CloudValue::text(category) : QString();
        }
        // A missing amount or age converts to 0, so the row still appears, with a zero value or "0
        // days".
        row.value = formatCurrency(e.value(u"_amount"_s).toDouble());
        row.valueNote = QString::number(e.value(u"_ageDays"_s).toLongLong()) + u' ' + tr2("days", "siku");
        out.append(row);
    }
    return out;
}

} // namespace kivora
