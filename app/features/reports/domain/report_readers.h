#pragma once

#include "features/reports/domain/report_inputs.h"

#include <QString>
#include <QVariantMap>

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

// Stock on hand valued at its cost price: 0 for stock below 0 and for an item without a cost
// price (atSellingPrice then tells it had none).
struct StockValuation {
    double unitCost = 0.0;
    double value = 0.0;
    bool atSellingPrice = false;
};
StockValuation valueStockAtCost(double stock, double sellingPrice, double costPrice);

} // namespace kivora
