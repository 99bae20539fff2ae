#pragma once

#include "core/session/data_scope.h"
#include "ledger/models/debt.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace kivora {

// The home page's own figures: its sale classification, rolling seven-day weeks, cost of
// goods from cost prices and its own number texts, apart from the reports. Records are read
// once into compact form; every figure is then a pass over them.
enum class DashPeriod { today, week, month, year };

struct DashLine {
    QString productId; // "productId", else "inventoryItemId", else "id"
    double quantity = 1; // "quantity", else "qty", else 1
    std::optional<double> unitCost; // the first present of "costPrice", "buyingPrice", "unitCost"
    double value = 0; // "total", else "lineTotal"; unit price × quantity when not above 0
    QString category; // "categoryName", else "category", trimmed
    QString name; // "name", trimmed
    double total = 0; // "total" alone, as the top products read it
};

struct DashSale {
    bool confirmed = false;
    bool revenue = false;
    bool paidOrCompleted = false;
    std::optional<QDateTime> at; // the sale date
    std::optional<QDate> day; // the date the sale date carries
    double net = 0; // the total less what was returned
    double paid = 0;
    // Of a confirmed sale: the VAT its receipt shows (whole shillings) and the value without
    // VAT, both net of returns, and the share of its goods kept after returns.
    double vat = 0;
    double value = 0;
    double kept = 1;
    QString customerName; // trimmed
    QString createdBy;
    QString category; // trimmed
    std::vector<DashLine> lines;
    QString id;
    std::optional<QString> invoiceNumber; // none when the key is missing
    std::optional<QDateTime> createdAt; // "createdAt" read as a timestamp

    static DashSale fromMap(const QVariantMap& sale);
    // Sets vat, value and kept from the total, the VAT charged and the net total.
    void settle(double total, double vatCharged);
};

struct DashItem {
    QString id; // "id", else "productId"
    double cost = 0; // "costPrice", else "buyingPrice"
    QString category; // "categoryName", else "category", trimmed
    bool stocked = true; // not a service or a returned item
    int stock = 0;
    int reorderPoint = 5;
    QVariantMap map; // the item as given, for the low-stock list

    static DashItem fromMap(const QVariantMap& item);
};

struct DashExpense {
    double amount = 0; // the stored text read as a number
    QString date;
    QString status;
    QString category {};
    QString note {};
};

// What the signed-in user may see of the figures; the owner holds every right.
struct DashboardRights {
    bool viewSales = true;
    bool viewInventory = true;
    bool viewFinancialReports = true;
    bool viewCustomers = true;
    bool manageExpenses = true;
    friend bool operator==(const DashboardRights&, const DashboardRights&) = default;
};

// One row of the recent activity, its texts in the language of the computation.
struct DashActivityRow {
    enum class Kind { sale, expense };
    Kind kind = Kind::sale;
    QString title;
    QString subtitle;
    QString amount; // "+TSh 12,000", "-TSh 5,000"
    std::optional<QDateTime> date; // what places the row: a sale's creation, an expense's date
};

struct DashboardInputs {
    std::vector<DashSale> sales; // every sale of the business
    std::vector<DashItem> items;
    std::vector<DashExpense> expenses;
    // Customers the user may see, with the owner's or a whole-business scope all of them.
    int visibleCustomers = 0;
    bool isOwner = false;
    DataScope scope = DataScope::all;
    QString uid;
    QDateTime now;
    DashPeriod period = DashPeriod::week;
    double accountsBalance = 0; // the money in the business's accounts now
    // The business's receivable debts; with an own scope only those the user created count,
    // and those of the sales counted are not counted again.
    QList<Debt> receivableDebts;
    bool swahili = false;
    DashboardRights rights;
};

struct DashboardFigures {
    bool ownRecordsOnly = false;
    int clientCount = 0;
    double totalExpenses = 0;
    double monthExpenses = 0;
    double amountCollected = 0;
    double totalRevenue = 0;
    double costOfGoodsSold = 0;
    double totalBalance = 0;
    double netProfit = 0;
    double todayRevenue = 0;
    double weekRevenue = 0;
    double monthRevenue = 0;
    double yearRevenue = 0;
    double yesterdayRevenue = 0;
    double previousWeekRevenue = 0;
    double lastMonthRevenue = 0;
    double periodRevenue = 0;
    double periodChangePercent = 0;
    bool periodHasBase = false; // the period before had revenue to compare with
    double weekChangePercent = 0;
    bool weekHasBase = false; // the seven days before had revenue to compare with
    double outstandingReceivables = 0;
    QList<QVariantMap> lowStockItems;
    QMap<int, double> dailySales; // 6 is today, 0 six days before
    std::vector<std::pair<QString, double>> categorySales;
    QStringList insights; // at most 3
    int scopedSaleCount = 0;
    // This month's best, at most three each, largest first.
    std::vector<std::pair<QString, double>> topProducts;
    std::vector<std::pair<QString, double>> topCustomers;
    std::vector<DashActivityRow> recentActivity; // at most 5, newest first
};

struct Dashboard {
    static DashboardFigures compute(const DashboardInputs& in);
    // The same over records held elsewhere; the lists of `in` are not read.
    static DashboardFigures compute(const std::vector<DashSale>& allSales,
        const std::vector<DashItem>& items, const std::vector<DashExpense>& expenses,
        const DashboardInputs& in);
    static DashboardFigures compute(const std::vector<const DashSale*>& allSales,
        const std::vector<DashItem>& items, const std::vector<DashExpense>& expenses,
        const DashboardInputs& in);

    // The sales a user's figures stand on: all, or with an own scope those they created.
    static bool ownRecordsOnly(bool isOwner, DataScope scope);
    static double percentChange(double figure, double base);
    static double numericValue(const QVariant& value);

    static double revenueFrom(const std::vector<const DashSale*>& sales, const QDate& from);
    static double revenueBetween(
        const std::vector<const DashSale*>& sales, const QDate& from, const QDate& to);
    static QMap<int, double> dailySales(const std::vector<const DashSale*>& sales, const QDate& today);
    static std::vector<std::pair<QString, double>> categorySales(const std::vector<const DashSale*>& sales,
        const std::vector<DashItem>& items, const QDate& today, bool swahili);
    // Each insight only when the user may see the figure it speaks of, then the first three.
    static QStringList insights(int lowStockCount, const std::vector<const DashItem*>& lowStock,
        const std::vector<const DashSale*>& sales, double previousWeekRevenue, double monthProfit,
        double outstandingReceivables, double weekRevenue, const QDateTime& now, bool swahili,
        const DashboardRights& rights = {});
    // The five newest rows of confirmed sales (by creation) and expenses (by date); undated
    // rows after every dated one.
    static std::vector<DashActivityRow> recentActivity(const std::vector<const DashSale*>& sales,
        const std::vector<DashExpense>& expenses, bool withSales, bool withExpenses, bool swahili);
    // "Today", "Yesterday", "This Week" (up to 7 days, and later dates), else "Earlier".
    static QString groupLabel(const std::optional<QDateTime>& date, const QDateTime& now, bool swahili);

    // 1234567.6 gives "1,234,568"; the sign is never written.
    static QString wholeNumber(double x);
    // "-TSh 1,500", "TSh 0"; -0.4 gives "-TSh 0".
    static QString compactAmount(double x);
};

} // namespace kivora
