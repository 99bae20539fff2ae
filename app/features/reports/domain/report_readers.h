#pragma once

#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"

#include <QHash>

#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <vector>


namespace kivora {

// How the reports read sale maps, debts and stock. The readers are tolerant: a missing or
// unreadable amount is 0 and a missing date leaves the record out of every range.

// "status", else "paymentStatus", lower-cased and not trimmed (" paid" is not paid).
QString reportSaleStatus(const QVariantMap& sale);
// paid, completed or partial: the sales that count as revenue.
bool isRevenueStatus(const QString& status);
// paid or completed: the sales whose money came in.
bool isSettledStatus(const QString& status);

// First present of "totalAmount", "total", "amount".
double reportSaleTotal(const QVariantMap& sale);
// The same less what was returned, never below 0.
double reportNetSaleTotal(const QVariantMap& sale);
// "returnedAmount", 0 when not above 0.
double reportReturnedAmount(const QVariantMap& sale);
// "vatAmount", else "vat".
double reportSaleVat(const QVariantMap& sale);

// Not a quotation, a draft or a cancelled sale.
bool isConfirmedSale(const QVariantMap& sale);
// What is still owed on a confirmed sale that is not paid or completed: the net total less
// "amountPaid", never below 0. 0 for every other sale.
double saleAmountOwed(const QVariantMap& sale);

// What the business still owes on a payable debt: original less paid, never below 0; 0 for a
// receivable, a paid or a written-off debt.
double payableOutstanding(const Debt& debt);

// Which receivable debts are a still-owing sale's own, by the sale's number in their reference:
// those are counted with the sale, the others besides it. The sales are seen one by one, in the
// caller's own pass over them; the debts are far fewer, so only their references are kept.
class OwingSaleRefs {
public:
    explicit OwingSaleRefs(const DebtList& debts);
    void see(const ReportSale& sale);
    // What `debt` is owed besides the sales seen, as ReceivablesOwed::besides counts it.
    double besides(const Debt& debt) const;

private:
    QHash<QString, bool> refs_; // a receivable's reference: whether an owing sale carries it
    std::vector<std::size_t> hashes_; // of the references as ReportSale::numberHashOf, sorted
};

// Stock on hand valued at its cost price: 0 for stock below 0 and for an item without a cost
// price (atSellingPrice then tells it had none).
struct StockValuation {
    double unitCost = 0.0;
    double value = 0.0;
    bool atSellingPrice = false;
};
StockValuation valueStockAtCost(double stock, double sellingPrice, double costPrice);

} // namespace kivora
