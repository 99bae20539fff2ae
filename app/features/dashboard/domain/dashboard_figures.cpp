/*
 * Turns sales, stock items, expenses and debts into the totals, charts, insights and recent
 * activity of the home page. The fromMap() functions build sale and item records out of loose
 * maps, and DashSale::settle() fixes a sale's value without VAT once, so that the later sums agree
 * on it. The forms of Dashboard::compute() end in the one taking pointers, which works through the
 * expenses, narrows the sales to the user's own where the scope asks for it, and hands that
 * narrowed list to the helpers. Its last step clears the figures the user's rights do not cover,
 * so a new figure needs its place there too.
 */
#include "features/dashboard/domain/dashboard_figures.h"

#include "core/platform/cloud_timestamp.h"
#include "core/utils/money.h"
#include "features/inventory/data/product_map.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/expense_vat.h"
#include "ledger/receivables_owed.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace kivora {

namespace {

bool present(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}

// The first of the keys the map holds; none when it holds none of them.
std::optional<QVariant> firstPresent(const QVariantMap& map, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority. With "total" null and "lineTotal" 500 the answer is
    // 500, but a "total" of 0 is present and wins.
    for (const char* key : keys) {
        const QString k = QString::fromLatin1(key);
        if (present(map, k))
            return map.value(k);
    }
    return std::nullopt;
}

QString textOf(const std::optional<QVariant>& value)
{
    return value ? value->toString() : QString();
}

QString other(bool swahili)
{
    return swahili ? QStringLiteral("Nyingine") : QStringLiteral("Other");
}

QList<QVariant> linesOf(const QVariantMap& sale)
{
    // An empty "items" list falls through to "lineItems", so a sale carrying both is read from the
    // first that has content.
    const QVariant items = sale.value(QStringLiteral("items"));
    if (items.typeId() == QMetaType::QVariantList && !items.toList().isEmpty())
        return items.toList();
    const QVariant lineItems = sale.value(QStringLiteral("lineItems"));
    if (lineItems.typeId() == QMetaType::QVariantList)
        return lineItems.toList();
    return {};
}

std::vector<std::pair<QString, double>> topThree(const QHash<QString, double>& sums)
{
    // Equal sums are ordered by name. The order of a QHash can differ from run to run, so without
    // that second key tied entries could swap places or drop out of the three.
    std::vector<std::pair<QString, double>> out(sums.keyValueBegin(), sums.keyValueEnd());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (out.size() > 3)
        out.resize(3);
    return out;
}

// This month's sales by line name and by customer; later dates count too.
void topPerformers(const std::vector<const DashSale*>& sales, const QDateTime& now, DashboardFigures& f)
{
    // Local midnight on the first of the month; undated sales cannot be placed and are skipped
    // below.
    const QDateTime monthStart(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0));
    QHash<QString, double> products;
    QHash<QString, double> customers;
    for (const DashSale* s : sales) {
        if (!s->revenue || !s->at || *s->at < monthStart)
            continue;
        // Products add up the "total" stored on the line, customers the sale's value without VAT,
        // so the two rankings need not reach the same sum.
        for (const DashLine& l : s->lines)
            if (!l.name.isEmpty())
                products[l.name] += l.total;
        if (!s->customerName.isEmpty())
            customers[s->customerName] += s->value;
    }
    f.topProducts = topThree(products);
    f.topCustomers = topThree(customers);
}

// A figure the user may not see is never handed on, not only left unshown.
void withoutHidden(const DashboardRights& rights, DashboardFigures& f)
{
    // Insights and recent activity are not cleared here, because they are given the rights and
    // leave out what is hidden themselves.
    if (!rights.viewFinancialReports) {
        f.totalExpenses = f.monthExpenses = f.amountCollected = f.totalRevenue = 0;
        f.costOfGoodsSold = f.totalBalance = f.netProfit = f.outstandingReceivables = 0;
    }
    if (!rights.viewCustomers)
        f.clientCount = 0;
    if (!rights.viewSales) {
        f.todayRevenue = f.weekRevenue = f.monthRevenue = f.yearRevenue = 0;
        f.yesterdayRevenue = f.previousWeekRevenue = f.lastMonthRevenue = 0;
        f.periodRevenue = f.periodChangePercent = f.weekChangePercent = 0;
        f.periodHasBase = f.weekHasBase = false;
        f.dailySales.clear();
        f.categorySales.clear();
        f.topProducts.clear();
        f.topCustomers.clear();
        f.scopedSaleCount = 0;
    }
    if (!rights.viewInventory)
        f.lowStockItems.clear();
}

} // namespace

DashSale DashSale::fromMap(const QVariantMap& sale)
{
    DashSale s;
    const QString type = sale.value(QStringLiteral("type")).toString().toLower();
    const QString status = readInvoiceStatus(sale).toLower();
    // Confirmed is what remains after three exclusions, so a status this code does not know, or
    // none, still counts as confirmed. The lower case above makes the comparison ignore case.
    s.confirmed = type != QLatin1String("quotation") && status != QLatin1String("draft")
        && status != QLatin1String("cancelled");
    s.paidOrCompleted = status == QLatin1String("paid") || status == QLatin1String("completed");
    // Accrual basis: every confirmed sale is revenue, paid or not.
    s.revenue = s.confirmed;
    s.at = readSaleDate(sale);
    // An undated sale keeps no day: it counts in the overall totals but in none of the day, week,
    // month or year sums.
    if (s.at)
        s.day = s.at->date();
    s.net = readInvoiceTotal(sale);
    s.paid = parseNumericAmount(sale.value(QStringLiteral("amountPaid")));
    const auto gross = firstPresent(sale, { "totalAmount", "amount" });
    const auto charged = firstPresent(sale, { "vatAmount", "tax", "vat" });
    // Without a gross amount the net stands in for it, which makes the kept share 1; without a VAT
    // amount the VAT is 0.
    s.settle(gross ? parseNumericAmount(*gross) : s.net, charged ? parseNumericAmount(*charged) : 0.0);
    s.customerName = sale.value(QStringLiteral("customerName")).toString().trimmed();
    s.createdBy = sale.value(QStringLiteral("createdBy")).toString();
    s.category = sale.value(QStringLiteral("category")).toString().trimmed();
    s.id = sale.value(QStringLiteral("id")).toString();
    // Left unset when missing, not empty, since recentActivity() and the receivables fall back to
    // another text only for an unset number.
    if (present(sale, QStringLiteral("invoiceNumber")))
        s.invoiceNumber = sale.value(QStringLiteral("invoiceNumber")).toString();
    s.createdAt = readTimestamp(sale.value(QStringLiteral("createdAt")));
    for (const QVariant& entry : linesOf(sale)) {
        // Entries that are no map are skipped. A sale with nothing else ends up without lines, and
        // categorySales() then uses the sale's own category.
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap line = entry.toMap();
        DashLine l;
        l.productId = textOf(firstPresent(line, { "productId", "inventoryItemId", "id" }));
        if (const auto q = firstPresent(line, { "quantity", "qty" }))
            l.quantity = parseNumericAmount(*q);
        // Unset and 0 differ here: compute() looks up the item's cost for an unset one, while a
        // stored 0 stays 0.
        if (const auto cost = firstPresent(line, { "costPrice", "buyingPrice", "unitCost" }))
            l.unitCost = parseNumericAmount(*cost);
        if (const auto total = firstPresent(line, { "total", "lineTotal" }))
            l.value = parseNumericAmount(*total);
        // A total that is missing, zero or negative is replaced by unit price times quantity: 3 at
        // 1500 give 4500. The raw figure is still kept apart in l.total.
        if (!(l.value > 0))
            l.value = parseNumericAmount(line.value(QStringLiteral("unitPrice"))) * l.quantity;
        l.category = textOf(firstPresent(line, { "categoryName", "category" })).trimmed();
        l.name = line.value(QStringLiteral("name")).toString().trimmed();
        l.total = parseNumericAmount(line.value(QStringLiteral("total")));
        s.lines.push_back(std::move(l));
    }
    return s;
}

void DashSale::settle(double total, double vatCharged)
{
    // The kept share is the part of the gross still standing after returns, and the VAT shrinks
    // with it. Gross 11800, net 5900 and VAT 1800 give kept 0.5, VAT 900 and value 5000. The clamp
    // stops a net above the gross from raising the VAT, and a gross of 0 or less skips the
    // division. It reads net and confirmed, so both have to be set before the call; an unconfirmed
    // sale gets value 0.
    kept = total > 0 ? std::clamp(net / total, 0.0, 1.0) : 1.0;
    vat = confirmed ? Money::round(Money::round(vatCharged) * kept) : 0.0;
    value = confirmed ? net - vat : 0.0;
}

DashItem DashItem::fromMap(const QVariantMap& item)
{
    DashItem i;
    // The whole map is kept because compute() hands it on in lowStockItems.
    i.map = item;
    i.id = textOf(firstPresent(item, { "id", "productId" }));
    if (const auto cost = firstPresent(item, { "costPrice", "buyingPrice" }))
        i.cost = parseNumericAmount(*cost);
    i.category = textOf(firstPresent(item, { "categoryName", "category" })).trimmed();
    const QString type = item.value(QStringLiteral("productType")).toString();
    // Services and returned goods stay out of the low stock list. The match is exact, and an item
    // without a type counts as stocked.
    i.stocked = type != QLatin1String("service") && type != QLatin1String("return")
        && type != QLatin1String("customerReturn");
    i.stock = parseStock(present(item, QStringLiteral("currentStock")) ? item.value(QStringLiteral("currentStock"))
                                                                      : item.value(QStringLiteral("stock")));
    const QVariant reorder = item.value(QStringLiteral("reorderPoint"));
    // A missing, null or blank reorder point means 5, but a stored 0 is respected: such an item is
    // low only once its stock is 0 or less.
    i.reorderPoint = !reorder.isValid() || reorder.isNull() || reorder.toString().trimmed().isEmpty()
        ? 5
        : parseStock(reorder);
    return i;
}

bool Dashboard::ownRecordsOnly(bool isOwner, DataScope scope)
{
    // An owner is not narrowed, even when the scope says own.
    return !isOwner && scope == DataScope::own;
}

double Dashboard::percentChange(double figure, double base)
{
    // 120 against a base of 80 gives 50, and 60 gives -25. Without a base there is no ratio, so
    // any positive figure becomes 100; periodHasBase and weekHasBase let a reader tell that from a
    // real doubling.
    if (base > 0)
        return (figure - base) / base * 100.0;
    return figure > 0 ? 100.0 : 0.0;
}

double Dashboard::numericValue(const QVariant& value)
{
    return parseNumericAmount(value);
}

double Dashboard::revenueFrom(const std::vector<const DashSale*>& sales, const QDate& from)
{
    // There is no upper end: a sale dated after today counts too, unlike in revenueBetween().
    double sum = 0;
    for (const DashSale* s : sales)
        if (s->revenue && s->day && *s->day >= from)
            sum += s->value;
    return sum;
}

double Dashboard::revenueBetween(const std::vector<const DashSale*>& sales, const QDate& from, const QDate& to)
{
    // Both ends are included, so the same date given twice covers that one day.
    double sum = 0;
    for (const DashSale* s : sales)
        if (s->revenue && s->day && *s->day >= from && *s->day <= to)
            sum += s->value;
    return sum;
}

QMap<int, double> Dashboard::dailySales(const std::vector<const DashSale*>& sales, const QDate& today)
{
    QMap<int, double> out;
    for (const DashSale* s : sales) {
        if (!s->revenue || !s->day)
            continue;
        // Keys run from 0, six days ago, to 6, today: a sale made two days ago goes to key 4.
        // Later dates give a negative distance and are dropped, and a day without revenue gets no
        // key, so a reader has to take a missing key as 0.
        const qint64 days = s->day->daysTo(today);
        if (days < 0 || days > 6)
            continue;
        out[int(6 - days)] += s->value;
    }
    return out;
}

std::vector<std::pair<QString, double>> Dashboard::categorySales(const std::vector<const DashSale*>& sales,
    const std::vector<DashItem>& items, const QDate& today, bool swahili)
{
    // The fallback for lines without a category of their own. When two items share an id, the
    // later one wins.
    QHash<QString, QString> categoryOf;
    for (const DashItem& item : items)
        if (!item.id.isEmpty() && !item.category.isEmpty())
            categoryOf.insert(item.id, item.category);
    std::vector<std::pair<QString, double>> sums;
    // Holds positions in sums, which stay right when the vector grows, as pointers to its elements
    // would not.
    QHash<QString, size_t> at;
    const auto add = [&](const QString& category, double amount) {
        const auto it = at.constFind(category);
        if (it == at.constEnd()) {
            at.insert(category, sums.size());
            sums.emplace_back(category, amount);
        } else {
            sums[*it].second += amount;
        }
    };
    // The same seven days as weekRevenue, today included.
    const QDate from = today.addDays(-6);
    for (const DashSale* s : sales) {
        if (!s->revenue || !s->day || *s->day < from)
            continue;
        // Without lines there is nothing to split, so the whole value goes to the sale's own
        // category.
        if (s->lines.empty()) {
            add(s->category.isEmpty() ? other(swahili) : s->category, s->value);
            continue;
        }
        double linesSum = 0;
        for (const DashLine& l : s->lines)
            linesSum += l.value;
        // Scales the lines so that together they make the sale's value. Lines of 6000 and 4000 in
        // a sale worth 9000 get the scale 0.9 and count as 5400 and 3600. When the lines have no
        // value to go by, the sale is divided evenly: 9000 over three lines is 3000 each.
        const double scale = s->value > 0 && linesSum > 0 ? s->value / linesSum : 1.0;
        for (const DashLine& l : s->lines) {
            const double share = linesSum > 0 ? l.value * scale : s->value / double(s->lines.size());
            // The line's own category comes first, then the one of its stock item, then the
            // general label.
            QString category = l.category;
            if (category.isEmpty())
                category = categoryOf.value(l.productId);
            if (category.isEmpty())
                category = other(swahili);
            add(category, share);
        }
    }
    // Stable, so categories with equal sums keep the order in which they first appeared.
    std::stable_sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sums.size() <= 4)
        return sums;
    // Four categories are shown as they are; from five on, the first three stay and the others are
    // merged. 50, 30, 10, 6 and 4 become 50, 30, 10 and 10.
    double rest = 0;
    for (size_t i = 3; i < sums.size(); ++i)
        rest += sums[i].second;
    sums.resize(3);
    sums.emplace_back(other(swahili), rest);
    return sums;
}

QStringList Dashboard::insights(int lowStockCount, const std::vector<const DashItem*>& lowStock,
    const std::vector<const DashSale*>& sales, double previousWeekRevenue, double monthProfit,
    double outstandingReceivables, double weekRevenue, const QDateTime& now, bool swahili,
    const DashboardRights& rights)
{
    QStringList out;
    // Drops the sign, since the sentence itself says whether sales rose or fell.
    const auto n = [](double v) { return QString::number(qint64(Money::round(std::abs(v)))); };
    // The earlier week must be above 0 because it is the divisor; a current week without revenue
    // gets no line either.
    if (rights.viewSales && previousWeekRevenue > 0 && weekRevenue > 0) {
        const double change = (weekRevenue - previousWeekRevenue) / previousWeekRevenue * 100.0;
        // Small movements stay silent: 104000 after 100000 is 4% and says nothing, 94000 is -6%
        // and is told as a drop of 6%.
        if (std::abs(change) >= 5) {
            if (change > 0)
                out << (swahili ? QStringLiteral("Mauzo yaliongezeka ") + n(change) + QStringLiteral("% ikilinganishwa na wiki iliyopita.")
                                : QStringLiteral("Sales increased ") + n(change) + QStringLiteral("% compared to last week. Keep it up!"));
            else
                out << (swahili ? QStringLiteral("Mauzo yalishuka ") + n(change) + QStringLiteral("% ikilinganishwa na wiki iliyopita.")
                                : QStringLiteral("Sales dropped ") + n(change) + QStringLiteral("% vs last week. Consider a promotion."));
        }
    }
    if (rights.viewSales) {
        const QDateTime monthStart(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0));
        double total = 0;
        QHash<QString, double> byCustomer;
        for (const DashSale* s : sales) {
            if (!s->revenue || !s->at || *s->at < monthStart)
                continue;
            total += s->value;
            if (!s->customerName.isEmpty())
                byCustomer[s->customerName] += s->value;
        }
        // Three named customers are required because amounts[0] to amounts[2] are read below.
        // Sales without a name still count in the total and so lower the share: 500 from the top
        // three out of 1000 is 50%.
        if (total > 0 && byCustomer.size() >= 3) {
            std::vector<double> amounts(byCustomer.cbegin(), byCustomer.cend());
            std::sort(amounts.begin(), amounts.end(), std::greater<>());
            const double top = amounts[0] + amounts[1] + amounts[2];
            const double share = Money::round(top / total * 100.0);
            if (share >= 40) {
                const QString s = QString::number(qint64(share));
                out << (swahili ? QStringLiteral("Wateja wako 3 bora wanachangia ") + s + QStringLiteral("% ya mapato ya mwezi huu.")
                                : QStringLiteral("Your top 3 customers account for ") + s + QStringLiteral("% of this month's revenue."));
            }
        }
    }
    if (rights.viewInventory && lowStockCount > 0) {
        // Anything below 1 counts as out of stock, fractions and negative stock included. Empty
        // items take precedence: with 7 low and 2 of them empty, the line speaks of the 2.
        int outOfStock = 0;
        for (const DashItem* item : lowStock)
            if (item->stock < 1)
                ++outOfStock;
        const auto products = [](int count, const char* tail) {
            return QString::number(count) + QStringLiteral(" product") + (count == 1 ? QStringLiteral(" is") : QStringLiteral("s are"))
                + QLatin1String(tail);
        };
        if (outOfStock == 0)
            out << (swahili ? QStringLiteral("Bidhaa ") + QString::number(lowStockCount) + QStringLiteral(" zinaisha. Fikiria kuagiza upya hivi karibuni.")
                            : products(lowStockCount, " running low. Consider restocking soon."));
        else
            out << (swahili ? QStringLiteral("Bidhaa ") + QString::number(outOfStock) + QStringLiteral(" zimekwisha. Agiza upya kuzuia kupoteza mauzo.")
                            : products(outOfStock, " out of stock. Reorder to avoid lost sales."));
    }
    if (rights.viewFinancialReports && outstandingReceivables > 0) {
        const QString amount = compactAmount(outstandingReceivables);
        out << (swahili ? QStringLiteral("Una ") + amount + QStringLiteral(" katika madeni yanayosubiri. Fuatilia kuboresha mtiririko wa fedha.")
                        : QStringLiteral("You have ") + amount + QStringLiteral(" in outstanding receivables. Follow up to improve cash flow."));
    }
    if (rights.viewFinancialReports && monthProfit > 0)
        out << (swahili ? QStringLiteral("Biashara inafanya faida mwezi huu — kazi nzuri!")
                        : QStringLiteral("Business is profitable this month — great work!"));
    // The order of the blocks above is their priority, as the list is cut after three: a profit
    // line is lost once three others came before it. A shorter list is returned whole.
    return out.mid(0, 3);
}

std::vector<DashActivityRow> Dashboard::recentActivity(const std::vector<const DashSale*>& sales,
    const std::vector<DashExpense>& expenses, bool withSales, bool withExpenses, bool swahili)
{
    constexpr size_t kShown = 5;
    // Newest first, undated last; the five newest of each kind hold the five newest of both.
    const auto newer = [](const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
        // Two undated records compare as equal, which the sort functions need for a consistent
        // order.
        if (a && b)
            return *a > *b;
        return a.has_value() && !b.has_value();
    };
    std::vector<DashActivityRow> rows;
    if (withSales) {
        std::vector<const DashSale*> confirmed;
        for (const DashSale* s : sales)
            if (s->confirmed)
                confirmed.push_back(s);
        // The minimum keeps this iterator inside the list when there are fewer than five. Sorting
        // moves elements but not the storage, so it is still good for the loop below.
        const auto end = confirmed.begin() + qsizetype(std::min(kShown, confirmed.size()));
        // Goes by the time of creation, whereas the revenue figures go by the sale's date.
        std::partial_sort(confirmed.begin(), end, confirmed.end(),
            [&](const DashSale* a, const DashSale* b) { return newer(a->createdAt, b->createdAt); });
        for (auto it = confirmed.begin(); it != end; ++it) {
            const DashSale* s = *it;
            DashActivityRow row;
            row.kind = DashActivityRow::Kind::sale;
            row.title = !s->customerName.isEmpty() ? s->customerName
                : swahili                           ? QStringLiteral("Mteja wa kawaida")
                                                    : QStringLiteral("Walk-in");
            row.subtitle = s->invoiceNumber ? *s->invoiceNumber
                : swahili                   ? QStringLiteral("Mauzo")
                                            : QStringLiteral("Sale");
            row.amount = QStringLiteral("+") + (s->net < 0 ? QStringLiteral("-") : QString())
                + QStringLiteral("TSh ") + wholeNumber(s->net);
            row.date = s->createdAt;
            rows.push_back(std::move(row));
        }
    }
    if (withExpenses) {
        const QString word = swahili ? QStringLiteral("Matumizi") : QStringLiteral("Expense");
        std::vector<std::pair<std::optional<QDateTime>, const DashExpense*>> dated;
        dated.reserve(expenses.size());
        // Parsed once here, so that the comparisons below do not parse the text again. The
        // pointers refer into the caller's list, which must not change meanwhile.
        for (const DashExpense& e : expenses)
            dated.emplace_back(CloudTime::parseIsoText(e.date.trimmed()), &e);
        const auto end = dated.begin() + qsizetype(std::min(kShown, dated.size()));
        std::partial_sort(dated.begin(), end, dated.end(),
            [&](const auto& a, const auto& b) { return newer(a.first, b.first); });
        for (auto it = dated.begin(); it != end; ++it) {
            const DashExpense* e = it->second;
            DashActivityRow row;
            row.kind = DashActivityRow::Kind::expense;
            row.title = e->category.trimmed().isEmpty() ? word : e->category;
            row.subtitle = word + QStringLiteral("  ") + e->date.trimmed();
            row.amount = QStringLiteral("-") + (e->amount < 0 ? QStringLiteral("-") : QString())
                + QStringLiteral("TSh ") + wholeNumber(e->amount);
            row.date = it->first;
            rows.push_back(std::move(row));
        }
    }
    // Stable, and sales were added first, so a sale stands before an expense of the same moment.
    std::stable_sort(rows.begin(), rows.end(),
        [&](const DashActivityRow& a, const DashActivityRow& b) { return newer(a.date, b.date); });
    if (rows.size() > kShown)
        rows.resize(kShown);
    return rows;
}

QString Dashboard::groupLabel(const std::optional<QDateTime>& date, const QDateTime& now, bool swahili)
{
    if (!date || !date->isValid())
        return swahili ? QStringLiteral("Mapema") : QStringLiteral("Earlier");
    // Calendar days in local time, not spans of 24 hours: a sale at 23:50 is yesterday's when it
    // is 00:10.
    const qint64 days = date->toLocalTime().date().daysTo(now.toLocalTime().date());
    if (days == 0)
        return swahili ? QStringLiteral("Leo") : QStringLiteral("Today");
    if (days == 1)
        return swahili ? QStringLiteral("Jana") : QStringLiteral("Yesterday");
    if (days <= 7)
        return swahili ? QStringLiteral("Wiki Hii") : QStringLiteral("This Week");
    return swahili ? QStringLiteral("Mapema") : QStringLiteral("Earlier");
}

QString Dashboard::wholeNumber(double x)
{
    // The sign is dropped here, so a caller that needs it has to write it, as compactAmount()
    // does.
    return Money::grouped(std::abs(Money::round(x)), 0);
}

QString Dashboard::compactAmount(double x)
{
    // Nothing is abbreviated: 2500000 keeps its digits, and a minus goes before the currency.
    return (x < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("TSh ") + wholeNumber(x);
}

DashboardFigures Dashboard::compute(const DashboardInputs& in)
{
    return compute(in.sales, in.items, in.expenses, in);
}

DashboardFigures Dashboard::compute(const std::vector<DashSale>& allSales,
    const std::vector<DashItem>& items, const std::vector<DashExpense>& expenses,
    const DashboardInputs& in)
{
    // Points into the caller's list to avoid copying the sales, so the list has to stay unchanged
    // during the call.
    std::vector<const DashSale*> sales;
    sales.reserve(allSales.size());
    for (const DashSale& s : allSales)
        sales.push_back(&s);
    return compute(sales, items, expenses, in);
}

DashboardFigures Dashboard::compute(const std::vector<const DashSale*>& allSales,
    const std::vector<DashItem>& items, const std::vector<DashExpense>& expenses,
    const DashboardInputs& in)
{
    DashboardFigures f;
    // Taken from in.now and not from the clock, so the windows of one run share the same day even
    // if midnight passes.
    const QDate today = in.now.date();
    f.ownRecordsOnly = ownRecordsOnly(in.isOwner, in.scope);
    f.clientCount = in.visibleCustomers;

    // The first day of the period the card shows.
    const QDate periodFrom = in.period == DashPeriod::today ? today
        : in.period == DashPeriod::week                     ? today.addDays(-6)
        : in.period == DashPeriod::month                    ? QDate(today.year(), today.month(), 1)
                                                            : QDate(today.year(), 1, 1);
    // The period's net profit and the month's, as the profit and loss works them.
    const QDate monthStart(today.year(), today.month(), 1);
    // Both profits are built in two steps: expenses are taken off in this loop, and the sales'
    // value less their cost is added in the one further down.
    double periodProfit = 0;
    double monthProfit = 0;
    for (const DashExpense& e : expenses) {
        // Other statuses count as spent.
        if (e.status == QLatin1String("rejected"))
            continue;
        f.totalExpenses += e.amount;
        // Tries a plain date, then a date with a time. If neither can be read, the expense still
        // counts in totalExpenses but in no dated figure.
        QDate date = QDate::fromString(e.date, Qt::ISODate);
        if (!date.isValid())
            date = QDateTime::fromString(e.date, Qt::ISODate).date();
        if (date.isValid() && date.year() == today.year() && date.month() == today.month())
            f.monthExpenses += e.amount;
        // As the profit and loss counts it: VAT paid over is no expense, nor the VAT it holds.
        const ExpenseVat vat = ExpenseVat::of(e.category, e.note);
        // totalExpenses and monthExpenses take the full amount, the profits the amount without its
        // VAT: 11800 holding 1800 lowers them by 10000.
        if (date.isValid() && !vat.vatPayment()) {
            const double cost = e.amount - vat.inputVatOf(e.amount);
            if (date >= periodFrom)
                periodProfit -= cost;
            if (date >= monthStart)
                monthProfit -= cost;
        }
    }

    // From here on the figures must come from this list; using allSales would bring other members'
    // sales into an own scope.
    std::vector<const DashSale*> sales;
    sales.reserve(allSales.size());
    for (const DashSale* s : allSales)
        if (!f.ownRecordsOnly || s->createdBy == in.uid)
            sales.push_back(s);

    QHash<QString, double> costs;
    for (const DashItem& item : items)
        if (!item.id.isEmpty())
            costs.insert(item.id, item.cost);
    // Takes in the open sales first; the debts are asked about in a loop of their own afterwards,
    // when the references of those sales are known.
    OwingSaleRefs owing(in.receivableDebts);
    for (const DashSale* s : sales) {
        f.amountCollected += s->paid;
        if (s->revenue) {
            f.totalRevenue += s->value;
            double cost = 0;
            for (const DashLine& l : s->lines) {
                // The cost stored on the line wins, and the item's cost fills in for an unset one;
                // an unknown product costs 0. Two pieces at 3000 in a sale half kept come to a
                // cost of 3000.
                const double unit = l.unitCost ? *l.unitCost : costs.value(l.productId, 0.0);
                cost += unit * l.quantity;
            }
            // Goods that came back are no cost.
            cost *= s->kept;
            f.costOfGoodsSold += cost;
            // With the month chosen both windows start on the same day, so the two profits are
            // equal.
            if (s->day && *s->day >= periodFrom)
                periodProfit += s->value - cost;
            if (s->day && *s->day >= monthStart)
                monthProfit += s->value - cost;
        }
        if (s->confirmed && !s->paidOrCompleted) {
            // Cut at 0 so that an overpaid sale does not hide another's debt: 100 open on one and
            // 30 too much on another leave 100, not 70.
            const double owed = std::max(0.0, s->net - s->paid);
            f.outstandingReceivables += owed;
            owing.see(s->invoiceNumber.value_or(s->id), owed);
        }
    }
    // As the balance sheet counts them: debts added by hand are owed besides the sales (with an
    // own scope, those the user made).
    double besidesSales = 0;
    for (const Debt& debt : in.receivableDebts)
        if (!f.ownRecordsOnly || debt.createdBy() == in.uid)
            besidesSales += owing.besides(debt);
    f.outstandingReceivables += besidesSales;
    f.totalBalance = in.accountsBalance;
    f.netProfit = periodProfit;

    f.todayRevenue = revenueFrom(sales, today);
    f.weekRevenue = revenueFrom(sales, today.addDays(-6));
    f.monthRevenue = revenueFrom(sales, monthStart);
    f.yearRevenue = revenueFrom(sales, QDate(today.year(), 1, 1));
    f.yesterdayRevenue = revenueBetween(sales, today.addDays(-1), today.addDays(-1));
    // The seven days that end right before this week's first: on the 20th, the 7th to the 13th
    // stand against the 14th to the 20th.
    f.previousWeekRevenue = revenueBetween(sales, today.addDays(-13), today.addDays(-7));
    // monthStart is a first, so one month back is a first as well and the day before it is the
    // last of that month. The whole month is compared with the current one so far.
    f.lastMonthRevenue = revenueBetween(sales, monthStart.addMonths(-1), monthStart.addDays(-1));
    // The year has no earlier figure to compare with, so its base is 0, periodHasBase is false and
    // its change comes out as 100 or 0.
    const double periodBase = in.period == DashPeriod::today ? f.yesterdayRevenue
        : in.period == DashPeriod::week                      ? f.previousWeekRevenue
        : in.period == DashPeriod::month                     ? f.lastMonthRevenue
                                                             : 0.0;
    f.periodHasBase = periodBase > 0;
    // A new period needs a case here and a branch in periodFrom and periodBase, where it would
    // otherwise be taken for a year.
    switch (in.period) {
    case DashPeriod::today:
        f.periodRevenue = f.todayRevenue;
        f.periodChangePercent = percentChange(f.todayRevenue, f.yesterdayRevenue);
        break;
    case DashPeriod::week:
        f.periodRevenue = f.weekRevenue;
        f.periodChangePercent = percentChange(f.weekRevenue, f.previousWeekRevenue);
        break;
    case DashPeriod::month:
        f.periodRevenue = f.monthRevenue;
        f.periodChangePercent = percentChange(f.monthRevenue, f.lastMonthRevenue);
        break;
    case DashPeriod::year:
        f.periodRevenue = f.yearRevenue;
        f.periodChangePercent = percentChange(f.yearRevenue, 0);
        break;
    }
    f.weekChangePercent = percentChange(f.weekRevenue, f.previousWeekRevenue);
    f.weekHasBase = f.previousWeekRevenue > 0;

    std::vector<const DashItem*> low;
    for (const DashItem& item : items) {
        // Reaching the reorder point is enough: with 5, a stock of 5 is low and 6 is not. The
        // pointers serve insights() during this call, while lowStockItems takes copies of the maps
        // for the result.
        if (item.stocked && item.reorderPoint >= item.stock) {
            low.push_back(&item);
            f.lowStockItems.append(item.map);
        }
    }

    f.dailySales = dailySales(sales, today);
    f.categorySales = categorySales(sales, items, today, in.swahili);
    f.insights = insights(int(low.size()), low, sales, f.previousWeekRevenue,
        monthProfit, f.outstandingReceivables, f.weekRevenue, in.now, in.swahili,
        in.rights);
    // Counts the records in scope, quotations, drafts and cancelled sales included.
    f.scopedSaleCount = int(sales.size());
    topPerformers(sales, in.now, f);
    f.recentActivity = recentActivity(sales, expenses, in.rights.viewSales, in.rights.manageExpenses, in.swahili);
    // Has to stay last, since a figure set after it would reach a user without the right to see
    // it.
    withoutHidden(in.rights, f);
    return f;
}

} // namespace kivora
