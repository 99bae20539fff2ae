/*
 * Prepares the reminder of one debt and marks it once sent. The linked invoice is looked up first,
 * and its map feeds both the SMS text and the sale map for the PDF, from which the share subject
 * takes its number. An empty invoice map is a normal input: the debt then supplies the content.
 * The look-up and the final mark log their exceptions instead of passing them on, so neither can
 * stop a reminder.
 */
#include "features/debt/data/debt_reminders.h"

#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/outbox_write_scope.h"
#include "features/customer/data/customer_reminder_service.h"
#include "features/debt/data/sync_debt_repository.h"
#include "ledger/documents/debt_reminder_text.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/invoice_mapper.h"

#include <QDebug>

namespace kivora {

namespace {

QString tr(const QString& en, const QString& sw)
{
    return LocalizationService::tr(en, sw);
}

// The type must be exactly QVariantList; another type, even one Qt could convert to a list, counts
// as no lines.
bool isNonEmptyList(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty();
}

} // namespace

QCoro::Task<QVariantMap> DebtReminders::loadLinkedInvoice(
    AppDatabase& db, QString businessId, Debt debt)
{
    if (debt.invoiceRef().isEmpty() || businessId.isEmpty())
        co_return QVariantMap {};
    try {
        // The closure carries a pointer to the DAO, so db must outlive the returned task.
        const InvoiceDao* dao = &db.invoiceDao();
        const QString ref = debt.invoiceRef();
        auto task = db.run([dao, businessId, ref](Connection& c) -> QVariantMap {
            const auto row = dao->getByInvoiceNumber(c, businessId, ref);
            // An invoice marked deleted is treated like one that was never found.
            if (!row || row->isDeleted != 0)
                return {};
            const Invoice invoice = InvoiceMapper::fromRow(*row, dao->getItemsForInvoice(c, row->id));
            return invoice.toFirestore().toVariantMap();
        });
        co_return co_await task;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Debt] linked invoice look-up failed:" << e.what();
        co_return QVariantMap {};
    }
}

// The invoice map is the base and the debt's values are written over it, so the party, amounts and
// due date are the debt's even where the invoice says otherwise.
QVariantMap DebtReminders::buildReminderSale(
    const QVariantMap& invoice, const Debt& debt, const QDateTime& now)
{
    QVariantMap sale = invoice;
    // The mere presence of "items" decides: "lineItems" is read when that key is absent, not when
    // its list is empty.
    const QVariant lines = invoice.contains(QStringLiteral("items"))
        ? invoice.value(QStringLiteral("items"))
        : invoice.value(QStringLiteral("lineItems"));
    bool manual = false;
    // Without lines the debt may supply one of its own. If it gives none, the map keeps whatever
    // it had.
    if (!isNonEmptyList(lines)) {
        if (const auto line = DebtReminderText::manualLineItem(debt)) {
            sale.insert(QStringLiteral("items"), QVariantList { *line });
            manual = true;
        }
    }
    const QString number = invoice.value(QStringLiteral("invoiceNumber")).toString();
    // Taken at the given time with interest included, so it can differ from the invoice's total,
    // which it replaces under both keys.
    const double total = debt.totalOwedWithInterest(now);
    sale.insert(QStringLiteral("type"), QStringLiteral("debt"));
    // The invoice's own number wins; with an empty map the debt's reference is used, so a debt
    // referring to INV-7 still shows INV-7.
    sale.insert(QStringLiteral("invoiceNumber"), number.isEmpty() ? debt.invoiceRef() : number);
    sale.insert(QStringLiteral("customerName"), debt.partyName());
    sale.insert(QStringLiteral("customerPhone"), debt.partyPhone());
    sale.insert(QStringLiteral("totalAmount"), total);
    sale.insert(QStringLiteral("amount"), total);
    sale.insert(QStringLiteral("amountPaid"), debt.paidAmount());
    sale.insert(QStringLiteral("dueDate"), debt.dueDate());
    // When the manual line was added, the notes stay as the invoice map had them, which for an
    // empty map means no notes.
    if (!manual)
        sale.insert(QStringLiteral("notes"), debt.note());
    return sale;
}

QString DebtReminders::smsProblem(const Debt& debt)
{
    if (debt.partyPhone().isEmpty())
        return tr(QStringLiteral("No phone number on file."),
            QStringLiteral("Hakuna namba ya simu iliyohifadhiwa."));
    return {};
}

QString DebtReminders::whatsAppProblem(const Debt& debt)
{
    // The missing phone is tested first so that it gets its own message; the empty number would
    // otherwise be reported as invalid.
    if (const QString problem = smsProblem(debt); !problem.isEmpty())
        return problem;
    if (normalizeWhatsAppPhone(debt.partyPhone()).isEmpty())
        return tr(QStringLiteral("Invalid phone number."), QStringLiteral("Namba ya simu si sahihi."));
    return {};
}

QString DebtReminders::smsText(
    const Debt& debt, const QVariantMap& linkedInvoice, bool swahili, const QDateTime& now)
{
    QString text = DebtReminderText::build(debt, linkedInvoice, swahili, now);
    text.remove(QLatin1Char('*'));
    text.remove(QLatin1Char('_'));
    return text;
}

QString DebtReminders::shareSubject(const QVariantMap& sale, const Debt& debt)
{
    // Expects the map from buildReminderSale, but falls back to the debt's reference if that holds
    // no number. Number INV-7 gives "Debt Reminder INV-7" in English.
    QString number = sale.value(QStringLiteral("invoiceNumber")).toString();
    if (number.isEmpty())
        number = debt.invoiceRef();
    return tr(QStringLiteral("Debt Reminder"), QStringLiteral("Ukumbusho wa Deni")) + QLatin1Char(' ')
        + number;
}

QCoro::Task<void> DebtReminders::markReminderSent(SyncDebtRepository& debts, QString debtId)
{
    try {
        // The repository is copied before the first suspension, so the caller's reference is not
        // used after it. The writer stays in this coroutine's frame until the write has ended.
        const SyncDebtRepository repo = debts;
        OfflineFirstWriter writer(repo.database(), repo.policy(), repo.clock());
        auto task = writer.write(
            [repo, debtId](OutboxWriteScope& scope) { repo.requeueStep(scope, debtId); });
        co_await task;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Debt] reminder mark failed:" << e.what();
    }
}

} // namespace kivora
