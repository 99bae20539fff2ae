#pragma once

#include "ledger/models/debt.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace kivora {

class AppDatabase;
class SyncDebtRepository;

// The reminders of one receivable: the SMS text and link, and the sale map from which the
// receipt service builds the reminder PDF.
struct DebtReminders {
    // The cloud map of the invoice numbered as the debt's reference, with its lines; an empty
    // map when there is none (or no business, or the look-up fails).
    static QCoro::Task<QVariantMap> loadLinkedInvoice(
        AppDatabase& db, QString businessId, Debt debt);
    static QVariantMap buildReminderSale(
        const QVariantMap& linkedInvoice, const Debt& debt, const QDateTime& now);

    // The problem that stops a WhatsApp reminder ("" when there is none): no phone, or one
    // with fewer than 9 usable digits.
    static QString whatsAppProblem(const Debt& debt);
    // "" when the debt has a phone, else the warning of the SMS reminder.
    static QString smsProblem(const Debt& debt);
    // The reminder text without the WhatsApp emphasis marks.
    static QString smsText(
        const Debt& debt, const QVariantMap& linkedInvoice, bool swahili, const QDateTime& now);
    // "Debt Reminder" and the invoice number, for the share sheet.
    static QString shareSubject(const QVariantMap& reminderSale, const Debt& debt);

    // After a reminder went out: the stored debt queued again as an update, unchanged.
    // Failures are swallowed.
    static QCoro::Task<void> markReminderSent(SyncDebtRepository& debts, QString debtId);
};

} // namespace kivora
