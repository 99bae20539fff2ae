/*
 * Builds the reminder as plain text, one newline-ended line at a time. The item lines come from
 * the linked sale; when it yields none, the debt's note stands in as a single made-up line in the
 * same map form, so both go through the same formatting. The closing part, with what is owed, what
 * was paid and the due date or days overdue, is worked out from the debt itself and not from the
 * sale. Nothing is stored or sent here.
 */
#include "ledger/documents/debt_reminder_text.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/documents/sales_formats.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString pick(bool swahili, const QString& sw, const QString& en)
{
    return swahili ? sw : en;
}

QString textOf(const QVariant& v)
{
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

// The whole-number test comes before the rounding: 3.0 is printed with no decimals, while 2.25 is
// first rounded to one decimal.
QString quantityText(double q)
{
    if (q == std::floor(q))
        return Money::fixed(q, 0);
    return Money::numberText(Money::round(q, 1));
}

// The presence of the "items" key decides, not its content: a sale with an empty "items" list
// gives no lines even if "lineItems" has some. Entries that are not maps are skipped.
QList<QVariantMap> linesOf(const QVariantMap& sale)
{
    const QVariant value = sale.contains(u"items"_s) ? sale.value(u"items"_s)
                                                     : sale.value(u"lineItems"_s);
    QList<QVariantMap> out;
    if (!CloudValue::isList(value))
        return out;
    for (const QVariant& entry : CloudValue::toList(value))
        if (CloudValue::isMap(entry))
            out.append(CloudValue::toMap(entry));
    return out;
}

} // namespace

QString DebtReminderText::itemLine(const QVariantMap& line)
{
    QString name = textOf(line.value(u"name"_s));
    if (name.isEmpty())
        name = textOf(line.value(u"productName"_s));
    if (name.isEmpty())
        return {};
    QVariant q = line.value(u"quantity"_s);
    if (!CloudValue::isPresent(q))
        q = line.value(u"qty"_s);
    // A missing quantity, or a text that does not parse, counts as 1.
    double quantity = 1.0;
    if (CloudValue::isNumber(q))
        quantity = CloudValue::number(q);
    else if (CloudValue::isPresent(q))
        quantity = Money::parseOr(CloudValue::text(q), 1.0);
    const double unit = parseNumericAmount(line.value(u"unitPrice"_s));
    const QVariant t = line.value(u"total"_s);
    // The total is read from the line and not multiplied out, so a line whose stored total differs
    // from quantity times price shows the stored one.
    const double total = parseNumericAmount(CloudValue::isPresent(t) ? t : line.value(u"lineTotal"_s));
    return name + u" × "_s + quantityText(quantity) + u" @ TZS "_s + SalesFormats::sNum(unit)
        + u" = *TZS "_s + SalesFormats::sNum(total) + u"*"_s;
}

std::optional<QVariantMap> DebtReminderText::manualLineItem(const Debt& debt)
{
    const QString note = debt.note().trimmed();
    if (note.isEmpty())
        return std::nullopt;
    // Quantity 1 makes price and total agree: a note "Sugar" on a debt of 5000 reads "Sugar × 1 @
    // TZS 5,000 = *TZS 5,000*". The keys must stay among those itemLine reads.
    return QVariantMap { { u"name"_s, note }, { u"qty"_s, 1 },
        { u"unitPrice"_s, debt.originalAmount() }, { u"total"_s, debt.originalAmount() } };
}

QString DebtReminderText::build(
    const Debt& debt, const QVariantMap& sale, bool swahili, std::optional<QDateTime> now)
{
    // One clock reading serves both the interest and the days overdue, so the two cannot disagree
    // around midnight.
    const QDateTime at = now.value_or(QDateTime::currentDateTime());
    QString out;
    const auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };
    line(pick(swahili, u"Ndugu *"_s, u"Dear *"_s) + debt.partyName() + u"*,"_s);
    line(QString());
    QString number = textOf(sale.value(u"invoiceNumber"_s));
    if (number.isEmpty())
        number = debt.invoiceRef();
    if (!number.isEmpty())
        line(pick(swahili, u"Ankara"_s, u"Invoice"_s) + u" *"_s + number + u"*"_s);
    QList<QVariantMap> lines = linesOf(sale);
    if (lines.isEmpty())
        if (const auto manual = manualLineItem(debt))
            lines.append(*manual);
    if (!lines.isEmpty()) {
        const QString rule(21, QChar(0x2501));
        line(rule);
        for (const QVariantMap& l : lines) {
            const QString text = itemLine(l);
            if (!text.isEmpty())
                line(u"• "_s + text);
        }
        line(rule);
    }
    line(QString());
    // Interest up to `at` is added before payments are taken off: 10000 + 500 - 4000 gives 6500.
    // An overpaid debt shows 0, not a negative amount.
    const double owed
        = std::max(0.0, debt.originalAmount() + debt.accruedInterest(at) - debt.paidAmount());
    line(u"*"_s + pick(swahili, u"Kiasi Kinachodaiwa:"_s, u"Amount Owed:"_s) + u" TZS "_s
        + SalesFormats::sNum(owed) + u"*"_s);
    if (debt.paidAmount() > 0)
        line(pick(swahili, u"Tayari umelipa:"_s, u"Already paid:"_s) + u" TZS "_s
            + SalesFormats::sNum(debt.paidAmount()));
    // The due date and the overdue notice exclude each other: from one full day late the count
    // replaces the date. A debt that is not overdue and has no due date gets neither line.
    const int days = debt.daysOverdue(at);
    if (days < 1) {
        if (!debt.dueDate().isEmpty())
            line(pick(swahili, u"Mwisho:"_s, u"Due:"_s) + QLatin1Char(' ')
                + SalesFormats::debtDate(debt.dueDate()));
    } else {
        line(pick(swahili, u"Imechelewa kwa siku "_s + QString::number(days) + u"."_s,
            u"Overdue by "_s + QString::number(days) + u" days."_s));
    }
    line(QString());
    line(pick(swahili, u"Tafadhali panga malipo haraka iwezekanavyo. Asante."_s,
        u"Please arrange payment at your earliest convenience. Thank you."_s));
    return out;
}

} // namespace kivora
