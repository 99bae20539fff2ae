#pragma once

#include "features/invoice/data/invoice_payment_settlement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kivora {

// One line taken back.
struct ReturnLine {
    QString productId {};
    QString productName {};
    double unitPrice = 0.0;
    int returnQty = 0;
    bool isService = false;
};

struct SalesReturnRequest {
    QVariantMap sale {}; // the invoice's sale map
    QList<ReturnLine> lines {};
    QString reasonCategory {}; // damagedInTransit, ..., other
    QString reason {}; // composed, in the language of the save
    bool restock = true;
    bool exchange = false; // else a cash refund
    QString exchangeProductId {};
    QString exchangeProductName {};
    double exchangePrice = 0.0;
    std::optional<QString> accountId {}; // for a refund when the sale map has none
    std::optional<QByteArray> proofPhoto {}; // already re-encoded for upload
};

struct SalesReturnOutcome {
    enum class Kind { Saved, Refused, Failed };
    Kind kind = Kind::Saved;
    QString message {};
    QString creditNoteNumber {};
    double creditAmount = 0.0;
    double returnedAmount = 0.0; // what the invoice's returned amount grew by
};

// A sales return: the credit note, the stock of the returned and replacement products and
// the invoice's return fields in one cloud batch; then, in one local transaction, the mirror
// and the follow-ups (the receivable paid down by the credit, the customer's balance, the cash
// refund). One object per return: the credit note's id is drawn once and written only if it
// does not exist, so a retry is recognised.
class SalesReturn {
public:
    // Uploads the proof photo; gives its address.
    using Uploader = std::function<QCoro::Task<QString>(QByteArray)>;

    SalesReturn();
    QCoro::Task<SalesReturnOutcome> save(
        InvoiceOperationContext context, SalesReturnRequest request, Uploader upload = {});

    // "CN-" yyyyMM "-" the epoch milliseconds modulo 10000 in four digits.
    static QString creditNoteNumber(const QDateTime& at);

    // How a line is counted against what was sold: its product id, else its name.
    static QString lineKey(const QString& productId, const QString& productName);
    // What each line may still come back, by lineKey: what the invoice's cloud document sold
    // less what its credit notes took back. Throws the cloud's error.
    static QCoro::Task<QHash<QString, double>> remaining(InvoiceOperationContext context, QVariantMap sale);
    // The credit booked for lines worth `lineValue` (unit price × quantity) on an invoice
    // (its document or sale map): its share of the total after discount and VAT, never more
    // than what is left after earlier returns. Rounded to cents.
    static double creditFor(const QVariantMap& invoice, double lineValue);

private:
    QString creditNoteId_;
    QString refundId_;
    QString debtPaymentId_;
    QString number_;
    std::optional<QString> photoUrl_;
    bool sent_ = false; // a commit was sent; its answer may have been lost
    bool committed_ = false;
    bool localDone_ = false;
    SalesReturnOutcome outcome_ {};
};

} // namespace kivora
