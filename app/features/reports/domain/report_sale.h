#pragma once

#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/report_inputs.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <optional>

namespace kivora {

struct ReportSaleLine {
    QString product; // "productName", else "name", else "Unknown"
    double value = 0.0;
    double cost = 0.0; // quantity x unit cost when sold (else the product's cost now, else 0)

    bool operator==(const ReportSaleLine&) const = default;
};

// The typed values of one sale, as a database row holds them.
struct SaleValues {
    QString id;
    QString invoiceNumber;
    QString status;
    QString type;
    double total = 0.0;
    double tax = 0.0;
    double amountPaid = 0.0;
    double returnedAmount = 0.0;
    QString paymentMethod;
    QString customerName;
    std::optional<qint64> dateMs;
    std::optional<qint64> dueDateMs;
    QList<ReportSaleLine> lines;
};

// What a sale's status and document type decide; the same for every sale that shares them.
struct SaleStatusFacts {
    QString status;         // lower-cased, not trimmed
    bool confirmed = false; // not a quotation, a draft or a cancelled sale
    bool revenue = false;   // paid, completed or partial
    bool settled = false;   // paid or completed
    bool mayOwe = false;    // confirmed and, trimmed, neither paid nor completed

    static SaleStatusFacts of(const QString& status, const QString& type);
};

// What the reports read of one sale, taken once from its sale map so that a range change or a
// second report does not read and parse every map again.
struct ReportSale {
    // What every report's pass over the sales reads comes first, together: a hundred thousand
    // sales are read in fewer cache lines.
    std::optional<qint64> dateMs; // the sale date, epoch milliseconds
    // Of a confirmed sale (0 for any other): the VAT its receipt shows, in whole shillings, and
    // the value without VAT, both net of what was returned.
    double outputVat = 0.0;
    double valueExVat = 0.0;
    // The cost of the goods kept (net of the returned share) and of all its lines; 0 until the
    // lines' costs are read (setLinesCost).
    double costOfGoods = 0.0;
    double owed = 0.0;      // still owed on a confirmed sale that is not paid or completed
    bool confirmed = false; // not a quotation, a draft or a cancelled sale
    bool revenue = false;   // the status is paid, completed or partial
    bool settled = false;   // the status is paid or completed
    // OwingSaleRefs::hashOf(number), or 0 where not worked out: a look-up by number tries it
    // before the characters, which lie apart from the record.
    std::size_t numberHash = 0;
    double linesCost = 0.0;
    double total = 0.0;    // first present of "totalAmount", "total", "amount"
    double netTotal = 0.0; // total less returns, never below 0
    double vat = 0.0;      // "vatAmount", else "vat"
    double vatGross = 0.0; // first present of "totalAmount", "total"
    double returned = 0.0;
    double paid = 0.0; // of the net total: what came in (the rest is owed)
    std::optional<qint64> agingDateMs; // the sale date, else the due date
    QString id;
    QString number; // "invoiceNumber", else "id"
    QString status; // "status", else "paymentStatus", lower-cased, not trimmed
    QString paymentMethod; // "Other" when none
    QString customer;      // "customerName", else "customer", else "Unknown"
    QList<ReportSaleLine> lines;
    qsizetype mapIndex = -1; // position in the sale map list it was read from

    // paid, completed or partial.
    bool isRevenue() const { return revenue; }
    // paid or completed: the money came in.
    bool isSettled() const { return settled; }
    // What of `amount` (a figure of the whole sale) is kept after returns.
    double keptShare(double amount) const
    {
        return total > 0.0 ? amount * (netTotal / total) : (returned > 0.0 ? 0.0 : amount);
    }
    void setLinesCost(double cost)
    {
        linesCost = cost;
        costOfGoods = confirmed ? keptShare(cost) : 0.0;
    }
    // The VAT and the value without VAT of a confirmed sale, from its total, VAT and returns.
    void settleRevenue();
    // The VAT a confirmed sale of `total` with `vat` charged keeps after `returned` came back.
    static double outputVatOf(double total, double vat, double returned);

    static ReportSale fromMap(const QVariantMap& sale, qsizetype mapIndex = -1);
    static ReportSale fromValues(SaleValues values);
    // `facts` as SaleStatusFacts::of gives them for the values' status and type.
    static ReportSale fromValues(SaleValues values, const SaleStatusFacts& facts);

    bool operator==(const ReportSale&) const = default;
};

using ReportSaleList = QList<ReportSale>;

// The sale list as the reports read it, in list order.
ReportSaleList reportSalesFromMaps(const SaleMapList& sales);

// The sales whose date the range contains, in list order.
ReportSaleList filterSalesInRange(const ReportSaleList& sales, const ReportDateRange& range);

// Whether a range's list is the whole list itself, shared rather than filtered.
inline bool isWholeList(const ReportSaleList& rangeSales, const ReportSaleList& allSales)
{
    return rangeSales.constData() == allSales.constData() && rangeSales.size() == allSales.size();
}

} // namespace kivora
