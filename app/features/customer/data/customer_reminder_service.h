#pragma once

#include "features/customer/domain/models/customer.h"
#include "ledger/models/debt.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kivora {

class CustomerAuditLogger;

// One open bill of a customer reminder.
struct ReminderBill {
    QString label;
    std::optional<QDateTime> date {};
    std::optional<QDateTime> dueDate {};
    QList<QVariantMap> lines {};
    double total = 0.0;
    double paid = 0.0;
    double outstanding = 0.0;
};

// The customer payment reminder: one message listing a customer's open bills, sent as an SMS
// text or as a statement for the receipt PDF. Texts are in the current language.
struct CustomerReminderService {
    // The channels, as recorded.
    static inline const QString sms = QStringLiteral("sms");
    static inline const QString whatsApp = QStringLiteral("whatsapp");
    static inline const QString pdf = QStringLiteral("pdf");

    // The warning that stops a reminder ("" when it may go out): nothing owed, or no phone
    // (every channel needs it, the PDF included).
    static QString canSend(const Customer& customer, double amount);

    // The open bills: the customer's invoices (maps as customerInvoicesProvider gives them,
    // newest first) that are neither paid, cancelled nor drafts, with the amounts of their
    // linked receivable where there is one, then the receivables no invoice covers.
    static std::vector<ReminderBill> bills(const QString& customerId,
        const QList<QVariantMap>& invoices, const std::vector<Debt>& debts, const QDateTime& now);

    static QString buildReminderText(
        const Customer& customer, const std::vector<ReminderBill>& bills, double amount);
    // The sale map the receipt PDF renders as the statement.
    static QVariantMap buildStatementSale(
        const Customer& customer, const std::vector<ReminderBill>& bills, double amount);

    // The reminder text without emphasis marks, as an "sms:" link to the stored phone: only
    // its digits (and a leading "+") go into the path, the text into the query.
    static QString smsText(const QString& reminderText);
    static QUrl smsLink(const QString& phone, const QString& text);

    // The reminder note added under the customer, and the audit entry, for a reminder that
    // went out; nothing without a signed-in user, and no note without a business.
    static QVariantMap reminderNote(const QString& channel, const QString& uid);
    static void markSent(const QString& channel, const QString& customerId,
        const QString& customerName, const QString& uid, const QString& businessId,
        const std::function<void(const QString& customerId, const QVariantMap& note)>& addNote,
        const CustomerAuditLogger* audit);
};

} // namespace kivora
