/*
 * Works out what a customer still owes, bill by bill, and turns it into a message, an SMS link or
 * a statement map. The result of bills feeds both buildReminderText and buildStatementSale, which
 * also take the total amount; smsText and smsLink then adapt the message for SMS. canSend belongs
 * before a sending and markSent after it. The methods keep no state between calls: the data and
 * the current time come in as arguments.
 */
#include "features/customer/data/customer_reminder_service.h"

#include "core/platform/cloud_field_value.h"
#include "core/services/localization_service.h"
#include "features/customer/data/customer_audit_logger.h"
#include "features/customer/data/customer_formats.h"
#include "ledger/documents/debt_reminder_text.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <QHash>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

namespace kivora {

namespace {

QString tr(const QString& en, const QString& sw)
{
    return LocalizationService::tr(en, sw);
}

// A bare date counts as local midnight, so 2024-03-05 gives 5 March 2024 at 00:00. Empty or
// unreadable text gives none, and the bill then goes without that date.
std::optional<QDateTime> parsedDate(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            at = QDateTime(day, QTime(0, 0));
    }
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// Anything but a list gives an empty result, and list elements that aren't maps are dropped, so a
// badly stored field costs a bill its lines but not the bill itself.
QList<QVariantMap> mapsOf(const QVariant& value)
{
    QList<QVariantMap> maps;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return maps;
    for (const QVariant& v : value.toList())
        if (v.typeId() == QMetaType::QVariantMap)
            maps.append(v.toMap());
    return maps;
}

// The date must be present; buildReminderText checks that before it calls. The day has no leading
// zero, so the fifth prints as 5.
QString billDate(const std::optional<QDateTime>& at)
{
    return QString::number(at->date().day()) + QLatin1Char(' ')
        + SalesFormats::monthAbbrev(at->date().month()) + QLatin1Char(' ')
        + QString::number(at->date().year());
}

} // namespace

QString CustomerReminderService::canSend(const Customer& customer, double amount)
{
    // Written as a negation so that NaN is stopped too; amount <= 0 would let it through. The
    // balance comes before the phone, so a customer lacking both gets the balance warning.
    if (!(amount > 0))
        return tr(QStringLiteral("No outstanding balance"), QStringLiteral("Hakuna deni linalodaiwa"));
    if (customer.phone().isEmpty())
        return tr(QStringLiteral("No phone number on file."),
            QStringLiteral("Hakuna namba ya simu iliyohifadhiwa."));
    return {};
}

// Works in two passes: first the invoices, then the receivables whose invoiceRef no invoice
// carried. An invoice of 1,000 whose linked debt has grown to 1,100 with interest, 300 of it paid,
// gives one bill with 800 outstanding, and the debt isn't listed a second time.
std::vector<ReminderBill> CustomerReminderService::bills(const QString& customerId,
    const QList<QVariantMap>& invoices, const std::vector<Debt>& debts, const QDateTime& now)
{
    // These pointers, and those in linked, point into debts, which must not change while the bills
    // are built.
    std::vector<const Debt*> receivables;
    QHash<QString, const Debt*> linked;
    for (const Debt& d : debts)
        if (d.isReceivable() && d.partyId() == customerId) {
            receivables.push_back(&d);
            if (!d.invoiceRef().isEmpty())
                linked.insert(d.invoiceRef(), &d); // a later one wins
        }

    std::vector<ReminderBill> result;
    QSet<QString> seen;
    for (const QVariantMap& inv : invoices) {
        const QString number = inv.value(QStringLiteral("invoiceNumber")).toString();
        // Noted before the status checks, so a paid, cancelled or draft invoice still keeps its
        // receivable out of the second pass.
        if (!number.isEmpty())
            seen.insert(number);
        const QString status = inv.value(QStringLiteral("status")).toString().toLower();
        if (status == QLatin1String("paid") || status == QLatin1String("cancelled")
            || status == QLatin1String("draft"))
            continue;
        // An invoice without a number can't be linked to a debt and uses the amounts of its own
        // map.
        const Debt* debt = number.isEmpty() ? nullptr : linked.value(number, nullptr);
        // A write-off of the linked debt closes the invoice as well, whatever the invoice's own
        // status says.
        if (debt && debt->isWrittenOff())
            continue;
        ReminderBill bill;
        if (debt) {
            bill.total = debt->totalOwedWithInterest(now);
            bill.paid = debt->paidAmount();
        } else {
            bill.total = readInvoiceTotal(inv);
            bill.paid = parseNumericAmount(inv.value(QStringLiteral("amountPaid")));
        }
        // An overpaid bill, such as 700 paid on 500, comes to 0 and not to -200, and the test
        // below skips it. That test is a negation, so a NaN amount is skipped too.
        bill.outstanding = std::max(bill.total - bill.paid, 0.0);
        if (!(bill.outstanding > 0))
            continue;
        // The items key is read only if lineItems is missing; a lineItems list that is present but
        // empty stays empty.
        bill.lines = mapsOf(inv.contains(QStringLiteral("lineItems"))
                ? inv.value(QStringLiteral("lineItems"))
                : inv.value(QStringLiteral("items")));
        bill.label = tr(QStringLiteral("Invoice"), QStringLiteral("Ankara"))
            + (number.isEmpty() ? QString() : QLatin1Char(' ') + number);
        bill.date = readSaleDate(inv);
        // With a linked debt, its due date is the one that counts, as its amounts do.
        bill.dueDate = parsedDate(
            debt ? debt->dueDate() : inv.value(QStringLiteral("dueDate")).toString());
        result.push_back(std::move(bill));
    }
    for (const Debt* d : receivables) {
        const double outstanding = d->outstandingAmount(now);
        // seen never holds an empty number, so a receivable without an invoiceRef can't be taken
        // for covered.
        if (d->isWrittenOff() || !(outstanding > 0) || seen.contains(d->invoiceRef()))
            continue;
        ReminderBill bill;
        if (const auto line = DebtReminderText::manualLineItem(*d))
            bill.lines.append(*line);
        bill.label = tr(QStringLiteral("Debt"), QStringLiteral("Deni"))
            + (d->invoiceRef().isEmpty() ? QString() : QLatin1Char(' ') + d->invoiceRef());
        bill.date = parsedDate(d->createdAt());
        bill.dueDate = parsedDate(d->dueDate());
        bill.total = d->totalOwedWithInterest(now);
        bill.paid = d->paidAmount();
        bill.outstanding = outstanding;
        result.push_back(std::move(bill));
    }
    return result;
}

// The asterisks are WhatsApp's marks for bold; smsText takes them out again for SMS. The closing
// total is the given amount and isn't summed from the bills, so the caller must pass one that also
// covers the bills past the fifth.
QString CustomerReminderService::buildReminderText(
    const Customer& customer, const std::vector<ReminderBill>& bills, double amount)
{
    static const QString rule(21, QChar(0x2501));
    QString t;
    const auto line = [&t](const QString& text) { t += text + QLatin1Char('\n'); };
    line(tr(QStringLiteral("Dear *"), QStringLiteral("Ndugu *")) + customer.name() + QStringLiteral("*,"));
    line({});
    line(tr(QStringLiteral("This is a friendly reminder of your outstanding balance with us."),
        QStringLiteral("Hii ni ukumbusho wa kirafiki wa salio lako linalodaiwa kwetu.")));
    line({});
    // At most five bills are spelled out: of seven, five are listed and the other two become "+ 2
    // more bills".
    const size_t shown = std::min<size_t>(bills.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        const ReminderBill& b = bills[i];
        line(QLatin1Char('*') + b.label + QLatin1Char('*')
            + (b.date ? QStringLiteral(" (") + billDate(b.date) + QLatin1Char(')') : QString()));
        if (!b.lines.isEmpty()) {
            line(rule);
            // Lines for which itemLine has no text are left out, so no empty bullets appear.
            for (const QVariantMap& l : b.lines)
                if (const QString item = DebtReminderText::itemLine(l); !item.isEmpty())
                    line(QStringLiteral("• ") + item);
            line(rule);
        }
        line(tr(QStringLiteral("Total:"), QStringLiteral("Jumla:")) + QStringLiteral(" TZS ")
            + formatWholeShillings(b.total));
        if (b.paid > 0)
            line(tr(QStringLiteral("Already paid:"), QStringLiteral("Tayari umelipa:"))
                + QStringLiteral(" TZS ") + formatWholeShillings(b.paid));
        line(QLatin1Char('*') + tr(QStringLiteral("Amount Owed:"), QStringLiteral("Kiasi Kinachodaiwa:"))
            + QStringLiteral(" TZS ") + formatWholeShillings(b.outstanding) + QLatin1Char('*'));
        line({});
    }
    if (bills.size() > 5) {
        // At least 1 here. Only the English text changes with the number.
        const qsizetype n = qsizetype(bills.size()) - 5;
        line(tr(QStringLiteral("+ ") + QString::number(n) + QStringLiteral(" more bill")
                + (n == 1 ? QString() : QStringLiteral("s")),
            QStringLiteral("+ madeni mengine ") + QString::number(n)));
        line({});
    }
    line(QLatin1Char('*')
        + tr(QStringLiteral("Total Outstanding: TZS "), QStringLiteral("Jumla Inayodaiwa: TZS "))
        + formatWholeShillings(amount) + QLatin1Char('*'));
    line({});
    line(tr(QStringLiteral("Please arrange payment at your earliest convenience."),
        QStringLiteral("Tafadhali panga malipo haraka iwezekanavyo.")));
    line(tr(QStringLiteral("Thank you!"), QStringLiteral("Asante!")));
    return t;
}

// The total is set to paid plus amount, so that total less paid is again what the customer owes:
// 300 paid and 800 owed give a totalAmount of 1,100.
QVariantMap CustomerReminderService::buildStatementSale(
    const Customer& customer, const std::vector<ReminderBill>& bills, double amount)
{
    double paid = 0;
    QVariantList items;
    std::optional<QDateTime> earliestDue;
    for (size_t i = 0; i < bills.size(); ++i) {
        const ReminderBill& b = bills[i];
        // Lines and payments come from the same five bills that the message spells out.
        if (i < 5) {
            paid += b.paid;
            for (const QVariantMap& l : b.lines)
                items.append(l);
        }
        // Bills past the fifth count here, because the amount covers them as well.
        if (b.dueDate && (!earliestDue || *b.dueDate < *earliestDue))
            earliestDue = b.dueDate;
    }
    QVariantMap sale;
    sale.insert(QStringLiteral("type"), QStringLiteral("debt"));
    // A single bill gives the statement its own label; several bills, or none, get the general
    // title.
    sale.insert(QStringLiteral("invoiceNumber"),
        bills.size() == 1 ? bills.front().label
                          : tr(QStringLiteral("Statement"), QStringLiteral("Taarifa ya Malipo")));
    sale.insert(QStringLiteral("customerName"), customer.name());
    sale.insert(QStringLiteral("customerPhone"), customer.phone());
    sale.insert(QStringLiteral("totalAmount"), paid + amount);
    sale.insert(QStringLiteral("amount"), paid + amount);
    sale.insert(QStringLiteral("amountPaid"), paid);
    // The key is left out when no bill has a due date.
    if (earliestDue)
        sale.insert(QStringLiteral("dueDate"), earliestDue->toString(Qt::ISODateWithMs));
    sale.insert(QStringLiteral("items"), items);
    return sale;
}

// Takes out every asterisk, including one that belongs to a customer's or an item's name.
QString CustomerReminderService::smsText(const QString& reminderText)
{
    QString text = reminderText;
    text.remove(QLatin1Char('*'));
    return text;
}

// Spaces, dashes and brackets are dropped, and a plus sign counts only before the first digit:
// "+12 (34) 5+6" becomes "+123456".
QUrl CustomerReminderService::smsLink(const QString& phone, const QString& text)
{
    QString number;
    for (const QChar ch : phone.trimmed()) {
        // isDigit also accepts the digits of other scripts, such as Arabic-Indic ones; the range
        // check leaves only 0 to 9.
        if (ch.isDigit() && ch.unicode() < 128)
            number += ch;
        else if (ch == QLatin1Char('+') && number.isEmpty())
            number += ch;
    }
    QUrl url;
    url.setScheme(QStringLiteral("sms"));
    url.setPath(number);
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery takes a percent code in an item as already encoded and
    // leaves a plus sign alone. Raw text holding "%20" or the "+ 2 more bills" line could
    // otherwise arrive changed.
    QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(text));
    query.setQueryItems({ { QStringLiteral("body"), encoded } });
    // Strict mode takes the encoded query as it is, without trying to correct it.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// addedAt is a marker that the cloud replaces with its own time on writing, so it can't be read as
// a date before then.
QVariantMap CustomerReminderService::reminderNote(const QString& channel, const QString& uid)
{
    return { { QStringLiteral("type"), QStringLiteral("reminder") },
        { QStringLiteral("text"),
            tr(QStringLiteral("Payment reminder sent via "),
                QStringLiteral("Kumbusho la malipo kilitumwa kupitia "))
                + channel },
        { QStringLiteral("addedAt"), CloudFieldValue::serverTimestamp() },
        { QStringLiteral("addedBy"), uid }, { QStringLiteral("reminderSent"), false } };
}

void CustomerReminderService::markSent(const QString& channel, const QString& customerId,
    const QString& customerName, const QString& uid, const QString& businessId,
    const std::function<void(const QString&, const QVariantMap&)>& addNote,
    const CustomerAuditLogger* audit)
{
    if (uid.isEmpty())
        return;
    // The note and the audit entry have separate conditions: without a business or an addNote the
    // audit is still tried, and audit may be null. They share one try, so an addNote that throws
    // also skips the audit entry.
    try {
        if (!businessId.isEmpty() && addNote)
            addNote(customerId, reminderNote(channel, uid));
        if (audit)
            audit->log(CustomerAuditAction::reminderSent, customerId, customerName, std::nullopt,
                QVariant(channel));
    } catch (const std::exception&) {
        // Recording never fails a reminder that went out.
    }
}

} // namespace kivora
