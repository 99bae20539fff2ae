#pragma once

#include "features/reports/domain/aging_report.h"
#include "features/reports/domain/expense_report.h"
#include "features/reports/domain/inventory_valuation_report.h"
#include "features/reports/domain/sales_report.h"
#include "features/reports/presentation/widgets/report_view_logic.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kivora {

// One row of a report list, as its delegate paints it.
struct ReportListRow {
    QString title;
    QString subtitle;
    QString value;
    QString valueNote;
    QString middle;       // a middle column (the stock of an item)
    int rank = 0;         // 0: no badge
    double fraction = -1; // a bar under the row, 0..1; below 0: none
    int colorIndex = -1;  // palette position of a swatch or bar; -1: the row's accent
    bool shaded = false;
    bool operator==(const ReportListRow&) const = default;
};

// An entry of a chart legend or ring.
struct ReportSlice {
    QString label;
    double value = 0;
    QString sliceLabel; // on the slice: a whole percent
    QString note;       // beside the legend entry
    int colorIndex = 0;
    bool operator==(const ReportSlice&) const = default;
};

class ReportListsLogic {
public:
    ReportListsLogic() = delete;

    // Largest first; equal amounts keep their order.
    static QList<OrderedAmounts::Entry> ranked(const OrderedAmounts& amounts, int limit = -1);
    // part / total, 0 when the total is not above 0.
    static double share(double part, double total);
    // One decimal and "%" ("0.0%" without a total).
    static QString shareText(double part, double total);
    // A whole percent and "%".
    static QString wholePercent(double part, double total);
    static QStringList months(const QList<TrendTotal>& trend);
    static QList<double> totals(const QList<TrendTotal>& trend);
};

class SalesReportLogic {
public:
    static constexpr int rankedRows = 10;
    static constexpr int palette = 6;
    // Every method in the order met, coloured by position modulo six.
    static QList<ReportSlice> paymentSlices(const SalesReport& r);
    // The ten largest, ranked, with a bar of their share of revenue (full past 1).
    static QList<ReportListRow> ranking(const OrderedAmounts& amounts, double totalRevenue);
    // As ranking; sales without a customer name are the walk-in customers.
    static QList<ReportListRow> customerRanking(const OrderedAmounts& amounts, double totalRevenue);
};

class ExpenseReportLogic {
public:
    static constexpr int categoryRows = 8;
    static constexpr int vendorRows = 8;
    static constexpr int palette = 6;
    // The eight largest categories: "TZS 40,000 (40.0%)" and a bar of the share of the whole.
    static QList<ReportListRow> categoryList(const ExpenseReport& r);
    // Every method, largest first: "TZS 40,000 · 40.0%".
    static QList<ReportListRow> methodRows(const ExpenseReport& r);
    // The eight vendors paid most, ranked.
    static QList<ReportListRow> vendorList(const ExpenseReport& r);
};

class InventoryValuationLogic {
public:
    static constexpr int shownItems = 50;
    static constexpr int ringCategories = 6;
    static constexpr int palette = 7;
    static QList<ReportSlice> categorySlices(const InventoryValuationReport& r);
    // The first fifty items in the report's order, shaded on odd rows.
    static QList<ReportListRow> itemRows(const InventoryValuationReport& r);
    // "+ 3 more items" / "+ 3 bidhaa zaidi" past fifty; empty otherwise.
    static QString moreItems(const InventoryValuationReport& r);
    // The note about selling prices is true only when some item had no cost price.
    static bool showsSellingPriceNote(const InventoryValuationReport& r);
    static QString unitsText(double units);
};

class AgingLogic {
public:
    enum class Side { receivables, payables };
    struct Bucket {
        const AgingBucket* bucket = nullptr;
        QString cardLabel;
        QString legendLabel;
        QString icon;
        QString objectName; // of the card's header
        unsigned accent = 0; // 0xAARRGGBB
        int weight = 0;      // whole percent of the total; 0 draws no segment
        QString legendCount;
        QString countLine;
    };
    static QList<Bucket> buckets(const AgingReport& r, Side side);
    // The rows of one bucket's entries, in the bucket's order.
    static QList<ReportListRow> rows(const AgingBucket& bucket, Side side);
    // "#" and the first four characters of the number (else the id).
    static QString invoiceText(const QVariantMap& entry);
    static QString customerText(const QVariantMap& entry);
    static QString vendorText(const QVariantMap& entry);
};

} // namespace kivora
