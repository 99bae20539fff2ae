#pragma once

#include "core/utils/ordered_json.h"
#include "features/invoice/data/sale_record_context.h"
#include "features/sales/domain/sale_checks.h"
#include "ledger/models/invoice.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;

// What a save did, for the sheet's message and the receipt.
struct SaleOutcome {
    enum class Kind {
        Recorded,
        AlreadyRecorded, // an earlier attempt of this sale committed; nothing written again
        Invalid, // a check failed: `message` at `field`; nothing written
        Refused, // no right to sell (or to discount); nothing written
        Failed, // nothing written; saving again is safe
    };
    Kind kind = Kind::Recorded;
    QString message {};
    SaleField field = SaleField::general;
    QString invoiceId {};
    QString invoiceNumber {};
    // The receipt of the sale just saved (Recorded and AlreadyRecorded).
    OrderedMap receipt {};
    // A sale written straight to the cloud whose local copy (invoice, stock, balances,
    // receivable, deposit) failed: the sale stands in the cloud and the next pull brings it.
    bool awaitsPull = false;
    bool saved() const { return kind == Kind::Recorded || kind == Kind::AlreadyRecorded; }
};

// Records one sale from the new-sale sheet: the invoice with its lines, each stocked line's
// stock, the customer's balance and the receivable for what is owed, and the money received
// on the payment account, in one transaction with their outbox entries, then one sync. One
// object per ticket: its sale id, number and record ids are drawn once, so pressing save
// again after a failure, or after a success whose answer was lost, never records twice.
class SaleRecorder {
public:
    SaleRecorder();

    QCoro::Task<SaleOutcome> record(SaleDraft draft, SaleRecordContext context);

    const QString& saleId() const { return saleId_; }
    // The invoice a checked sale writes.
    static Invoice invoiceOf(const CheckedSale& sale, const QString& id, const QString& number,
        const QDateTime& at, const QString& uid);
    // The receipt map the sheet hands over: the sale as saved, not read back.
    static OrderedMap receiptOf(
        const CheckedSale& sale, const QString& number, const QDateTime& at, const QString& uid);
    // "cash", "mpesa", "bank_transfer", "card" for the method accounts, else the account's name.
    static QString paymentMethodValue(const std::optional<SaleAccount>& account);

private:
    QCoro::Task<SaleOutcome> recordOnline(CheckedSale sale, SaleRecordContext context);

    QString saleId_;
    QString debtId_;
    QString depositId_;
    std::optional<QDateTime> saleTime_;
    QString number_;
};

} // namespace kivora
