#pragma once

#include "core/platform/cloud_documents.h"
#include "core/session/permission_service.h"
#include "core/sync/sync_clock.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kivora {

class AppDatabase;
class OfflinePolicyNotifier;

struct InvoicePaymentResult {
    double applied = 0.0;
    double newPaid = 0.0;
    QString status;
    friend bool operator==(const InvoicePaymentResult&, const InvoicePaymentResult&) = default;
};

// A payment the settlement refuses before writing anything; the message is in the current
// language.
class PaymentChannelNotActivatedException : public std::runtime_error {
public:
    explicit PaymentChannelNotActivatedException(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// What the online invoice operations are given.
struct InvoiceOperationContext {
    CloudDocuments cloud {};
    AppDatabase* database = nullptr;
    const OfflinePolicyNotifier* policy = nullptr;
    QString businessId {};
    QString uid {}; // empty: nobody is signed in
    QString role {};
    PermissionService permissions {};
    // The audit entry (action, entity id, entity name, amount, details); not awaited.
    std::function<void(QString, QString, QString, std::optional<double>, QString)> audit {};
    std::function<void()> syncNow {};
    std::function<QDateTime()> now {};
    MicrosClock clock = systemMicros;
};

// Money received on an existing invoice. Worked out on the invoice's current cloud document,
// committed with that document's update time as a precondition (a concurrent payment makes
// the commit fail; it is read again and retried), then the local rows follow in one
// transaction. One object per payment: the payment document's id is drawn once, so a retry
// after an unknown outcome is recognised and nothing is recorded twice.
class InvoicePaymentSettlement {
public:
    InvoicePaymentSettlement();

    // None when nothing is to be done (signed out, or nothing owed and not to mark paid).
    // Throws PaymentChannelNotActivatedException for a missing account or a quotation, and
    // the cloud's error when the commit fails.
    QCoro::Task<std::optional<InvoicePaymentResult>> settle(InvoiceOperationContext context,
        QVariantMap invoice, QString method, double amount, std::optional<QString> accountId = {},
        std::optional<QString> auditDetails = {}, QString reference = {});

    static constexpr int kAttempts = 5;

private:
    struct Plan;
    QString paymentId_;
    QString depositId_;
    QString debtPaymentId_;
    QString restPaymentId_;
    bool localDone_ = false;
    std::shared_ptr<Plan> committed_;
    std::shared_ptr<Plan> lastAttempt_;
};

// The business's receivables document of the invoice, or none (also when it cannot be read:
// the callers' batches go ahead without it).
QCoro::Task<std::optional<DocumentSnapshot>> findInvoiceReceivable(
    CloudDocuments cloud, QString businessId, QString invoiceId);

// One settlement, as the detail screen and the sale sheet call it.
QCoro::Task<std::optional<InvoicePaymentResult>> settleInvoicePayment(
    InvoiceOperationContext context, QVariantMap invoice, QString method, double amount,
    std::optional<QString> accountId = {}, std::optional<QString> auditDetails = {},
    QString reference = {});

// The record-payment sheet's confirm rule: the message for the amount or account, or none.
struct RecordPaymentCheck {
    enum class Field { amount, account };
    Field field;
    QString message;
};
std::optional<RecordPaymentCheck> checkRecordPayment(
    const QString& amountText, double outstanding, const std::optional<QString>& accountId);

} // namespace kivora
