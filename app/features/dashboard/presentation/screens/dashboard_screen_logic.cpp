/*
 * Turns the dashboard's figures, the user's rights and the chosen language into the texts and
 * choices the home page shows, without touching a widget. The functions keep nothing between
 * calls; the hour, the day and the language come in as arguments, so a result can be checked
 * without a clock. The seven-day functions share one index, where 6 is today and 0 is six days
 * earlier, and peakIndex() feeds both the bar colours and the sentence under the chart. Bad or
 * missing input mostly ends in an empty text, a fallback or no value.
 */
#include "features/dashboard/presentation/screens/dashboard_screen_logic.h"

#include "core/utils/money.h"
#include "features/inventory/data/product_map.h"
#include "ledger/documents/sale_map_readers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kivora {

namespace {

QString tx(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// A key that exists but holds a null value counts as missing, so the caller moves on to its next
// choice.
bool present(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}


} // namespace

QString DashboardScreenLogic::greeting(int hour, bool swahili)
{
    // Both ends of each range are included: 11 is still morning and 12 is afternoon. Hours 0 to 4
    // match no test and reach the last return.
    if (hour >= 5 && hour <= 11)
        return tx(swahili, "Good morning", "Habari za asubuhi");
    if (hour >= 12 && hour <= 16)
        return tx(swahili, "Good afternoon", "Habari za mchana");
    if (hour >= 17 && hour <= 20)
        return tx(swahili, "Good evening", "Habari za jioni");
    if (hour >= 21)
        return tx(swahili, "Good night", "Usiku mwema");
    return tx(swahili, "Good midnight", "Usiku mwema");
}

QString DashboardScreenLogic::firstName(const std::optional<QVariantMap>& profile, const QString& accountName)
{
    QString name;
    if (profile) {
        // The first key with a non-null value ends the search, even when its text is blank; a
        // blank text then gives way to the account name.
        for (const char* key : { "displayName", "name", "fullName" }) {
            const QString k = QString::fromLatin1(key);
            if (present(*profile, k)) {
                name = profile->value(k).toString();
                break;
            }
        }
    }
    if (name.trimmed().isEmpty())
        name = accountName;
    if (name.trimmed().isEmpty())
        return QStringLiteral("there");
    const QString trimmed = name.trimmed();
    // Only a plain space splits the name: "Asha Juma" has it at 4 and gives "Asha", while a single
    // word is returned whole. Trimming first keeps a leading space from producing an empty name.
    const qsizetype space = trimmed.indexOf(u' ');
    return space < 0 ? trimmed : trimmed.left(space);
}

QString DashboardScreenLogic::greetingLine(
    int hour, const std::optional<QVariantMap>& profile, const QString& accountName, bool swahili)
{
    return greeting(hour, swahili) + QStringLiteral(", ") + firstName(profile, accountName)
        + QStringLiteral(" \U0001F44B");
}

QString DashboardScreenLogic::weekdayName(int dayOfWeek, bool longForm, bool swahili)
{
    static const std::array<const char*, 7> shortEn { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    static const std::array<const char*, 7> shortSw { "Jt3", "Jn4", "Jt5", "Alh", "Ijm", "Jm1", "Jp2" };
    static const std::array<const char*, 7> longEn { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
        "Saturday", "Sunday" };
    static const std::array<const char*, 7> longSw { "Jumatatu", "Jumanne", "Jumatano", "Alhamisi", "Ijumaa",
        "Jumamosi", "Jumapili" };
    // Qt counts Monday as 1 and Sunday as 7, and gives 0 for an invalid date. The check keeps the
    // subtraction below inside the seven entries.
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    const auto& table = longForm ? (swahili ? longSw : longEn) : (swahili ? shortSw : shortEn);
    return QString::fromLatin1(table[size_t(dayOfWeek - 1)]);
}

QString DashboardScreenLogic::dateLine(const QDate& date, bool swahili)
{
    static const std::array<const char*, 12> months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
        "Sep", "Oct", "Nov", "Dec" };
    // An invalid date has month 0, which would read before the start of the table.
    if (!date.isValid())
        return {};
    return weekdayName(date.dayOfWeek(), false, swahili) + QStringLiteral(", ") + QString::number(date.day())
        + u' ' + QString::fromLatin1(months[size_t(date.month() - 1)]);
}


DashboardScreenLogic::Cards DashboardScreenLogic::cards(
    const DashboardRights& rights, const DashboardFigures& figures, const QStringList& insights)
{
    Cards c;
    c.revenue = rights.viewSales;
    // No right is tested for the insights; the list alone decides. Recent activity is not set here
    // and keeps its default of true.
    c.insights = !insights.isEmpty();
    c.performance = rights.viewSales;
    c.lowStock = rights.viewInventory && !figures.lowStockItems.isEmpty();
    // A month with sales but without a ranked product or customer shows no card, since both lists
    // would be empty.
    c.topPerformers = rights.viewSales && figures.scopedSaleCount > 0
        && (!figures.topProducts.empty() || !figures.topCustomers.empty());
    return c;
}

DashboardScreenLogic::HeroTexts DashboardScreenLogic::heroTexts(double totalBalance, double totalExpenses,
    double netProfit, int clientCount, const std::optional<QString>& businessName, bool valuesVisible,
    const DashboardRights& rights, bool swahili)
{
    HeroTexts t;
    // Only an absent name gets the default. A name that is present but blank stays blank, and its
    // initial becomes "M".
    const QString name = businessName ? *businessName : tx(swahili, "My Business", "Biashara yangu");
    t.businessName = name.toUpper();
    const QString trimmed = name.trimmed();
    t.initial = trimmed.isEmpty() ? QStringLiteral("M") : trimmed.left(1).toUpper();
    // Money figures stand on the financial reports' right; without it there is nothing to reveal.
    t.eyeButton = rights.viewFinancialReports;
    t.amountsShown = rights.viewFinancialReports && valuesVisible;
    // Without the financial right there is no eye button, so the client count must not wait for
    // one: a user who may only view customers sees it even while valuesVisible is false.
    const bool clientsShown = rights.viewCustomers && (valuesVisible || !rights.viewFinancialReports);
    t.balance = t.amountsShown ? Dashboard::compactAmount(totalBalance) : QStringLiteral("•••• ••••");
    t.expenses = t.amountsShown ? Dashboard::compactAmount(totalExpenses) : QStringLiteral("••••");
    t.netProfit = t.amountsShown ? Dashboard::compactAmount(netProfit) : QStringLiteral("••••");
    t.clients = clientsShown ? QString::number(clientCount) : QStringLiteral("••");
    // Set from the real figure even while the amounts are masked, so whoever colours by it has to
    // test amountsShown first.
    t.profitNegative = netProfit < 0;
    return t;
}

bool DashboardScreenLogic::mayShowRatePrompt(bool mounted, bool tourShowing, int sheetsOpen, const QString& location)
{
    return mounted && !tourShowing && sheetsOpen < 1 && location == QLatin1String("/");
}

QString DashboardScreenLogic::periodLabel(DashPeriod period, bool swahili)
{
    switch (period) {
    case DashPeriod::today:
        return tx(swahili, "Today", "Leo");
    case DashPeriod::week:
        return tx(swahili, "Week", "Wiki");
    case DashPeriod::month:
        return tx(swahili, "Month", "Mwezi");
    case DashPeriod::year:
        return tx(swahili, "Year", "Mwaka");
    }
    return {};
}

QString DashboardScreenLogic::comparisonLabel(DashPeriod period, bool swahili)
{
    switch (period) {
    case DashPeriod::today:
        return tx(swahili, "vs yesterday", "vs jana");
    case DashPeriod::week:
        return tx(swahili, "vs last week", "vs wiki iliyopita");
    case DashPeriod::month:
        return tx(swahili, "vs last month", "vs mwezi uliopita");
    case DashPeriod::year:
        // A year is compared with nothing; the revenue card hides its change box on this empty
        // text.
        return {};
    }
    return {};
}

namespace {
QString oneDecimal(double value)
{
    double r = Money::round(value, 1);
    // A value such as -0.04 rounds to negative zero, which equals 0 and is replaced by plain zero
    // here.
    if (r == 0)
        r = 0; // no "-0.0"
    return QString::number(r, 'f', 1);
}
} // namespace

QString DashboardScreenLogic::changeText(double percent)
{
    // The sign follows the unrounded value: 12.34 gives "+12.3%", 0.04 gives "+0.0%" and -0.04
    // gives "0.0%". The minus of larger losses comes from the number itself.
    return (percent >= 0 ? QStringLiteral("+") : QString()) + oneDecimal(percent) + u'%';
}

QString DashboardScreenLogic::badgeText(double percent)
{
    return oneDecimal(std::abs(percent)) + u'%';
}

QList<double> DashboardScreenLogic::dailyValues(const QMap<int, double>& daily)
{
    QList<double> values;
    // Days without an entry become 0, so the list has seven values whatever the map holds; keys
    // outside 0 to 6 are ignored.
    for (int i = 0; i < 7; ++i)
        values << daily.value(i, 0.0);
    return values;
}

// Starting from 0 has effects callers must know: {0, 3, 3} gives 1, {0, 0} gives 0 although
// nothing was sold, and {-1, -2} gives none.
std::optional<int> DashboardScreenLogic::peakIndex(const QList<double>& values)
{
    double peak = 0;
    for (double v : values)
        peak = std::max(peak, v);
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values.at(i) == peak)
            return int(i);
    return std::nullopt;
}

double DashboardScreenLogic::chartTop(const QList<double>& values)
{
    double peak = 0;
    for (double v : values)
        peak = std::max(peak, v);
    // Leaves 22 percent of room above the highest bar, so a peak of 100 gives 122. With no
    // positive value the top is 1, which keeps the scale above zero.
    return peak > 0 ? 1.22 * peak : 1.0;
}

BarTone DashboardScreenLogic::barTone(int index, int selectedDay, const QList<double>& values)
{
    // Tested first, so a selected day that is also the peak is drawn as selected.
    if (index == selectedDay)
        return BarTone::selected;
    const auto peak = peakIndex(values);
    if (peak && *peak == index && values.at(*peak) > 0)
        return BarTone::peak;
    return BarTone::plain;
}

QString DashboardScreenLogic::dayLabel(const QDate& today, int index, bool longForm, bool swahili)
{
    if (index < 0 || index > 6)
        return {};
    // If today is a Wednesday, index 4 is two days back and gives Monday.
    return weekdayName(dateForIndex(today, index).dayOfWeek(), longForm, swahili);
}

QString DashboardScreenLogic::peakLine(const QDate& today, const QList<double>& values, bool swahili)
{
    const auto peak = peakIndex(values);
    // peakIndex() returns 0 for a week of zeros, so the value is tested too; otherwise an empty
    // week would be praised for its first day.
    if (!peak || !(values.at(*peak) > 0))
        return tx(swahili, "Record a sale to start seeing daily trends.",
            "Rekodi mauzo ili kuanza kuona mwenendo wa kila siku.");
    const QString day = dayLabel(today, *peak, true, swahili);
    const QString amount = Dashboard::compactAmount(values.at(*peak));
    return day + tx(swahili, " was your strongest day at ", " ilikuwa siku bora kwa ") + amount + u'.';
}

int DashboardScreenLogic::sharePercent(double revenue, double total)
{
    // 50 of 200 gives 25. A total of zero or less gives 0 instead of a division by zero.
    return total > 0 ? int(Money::round(revenue / total * 100.0)) : 0;
}

QString DashboardScreenLogic::contributionLine(const QString& category, double revenue, bool swahili)
{
    const QString amount = Dashboard::compactAmount(revenue);
    return swahili ? category + QStringLiteral(" imechangia ") + amount + QStringLiteral(" wiki hii.")
                   : category + QStringLiteral(" contributed ") + amount + QStringLiteral(" this week.");
}

std::optional<int> DashboardScreenLogic::selectedCategory(int stored, int shown)
{
    if (shown <= 0)
        return std::nullopt;
    // A stored choice can outlive a longer list: 5 with three shown becomes 2. The test above is
    // needed because std::clamp requires its upper bound not to lie below the lower one.
    return std::clamp(stored, 0, shown - 1);
}

LowStockCard DashboardScreenLogic::lowStockCard(const QVariantMap& item, bool swahili)
{
    LowStockCard c;
    // A null "currentStock" falls back to "stock". The reorder point and unit below test only that
    // the key exists, so their defaults apply to a missing key and not to a null value.
    c.stock = parseStock(present(item, QStringLiteral("currentStock")) ? item.value(QStringLiteral("currentStock"))
                                                                      : item.value(QStringLiteral("stock")));
    c.reorderPoint = item.contains(QStringLiteral("reorderPoint")) ? parseStock(item.value(QStringLiteral("reorderPoint"))) : 5;
    c.unit = item.contains(QStringLiteral("unit")) ? item.value(QStringLiteral("unit")).toString() : QStringLiteral("pcs");
    c.name = item.value(QStringLiteral("name")).toString();
    c.out = c.stock <= 0;
    c.label = c.out ? tx(swahili, "Out", "Imekwisha") : tx(swahili, "Low", "Ndogo");
    // The unit goes in last, so a percent sign in its text is not taken for a place marker.
    c.stockLine = QStringLiteral("%1 / %2 %3").arg(c.stock).arg(c.reorderPoint).arg(c.unit);
    return c;
}


QList<ActivityDisplayRow> DashboardScreenLogic::displayList(
    const std::vector<DashActivityRow>& rows, const QDateTime& now, bool swahili)
{
    QList<ActivityDisplayRow> out;
    QString last;
    for (const DashActivityRow& r : rows) {
        const QString label = Dashboard::groupLabel(r.date, now, swahili);
        // Only neighbouring rows are compared, so rows of one group must arrive together or their
        // heading repeats. The isEmpty() test gives the first row a heading even if its label is
        // empty and so equals the initial value of last.
        if (out.isEmpty() || label != last)
            out.append({ true, label, {} });
        last = label;
        out.append({ false, {}, r });
    }
    return out;
}

} // namespace kivora
