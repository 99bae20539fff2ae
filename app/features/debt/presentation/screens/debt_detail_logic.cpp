/*
 * Turns a debt into the texts, colours, rows and permitted actions of its detail view, without
 * widgets or state of its own. figures() comes first: it works out the amounts for one moment, and
 * the functions that take a Figures build on that result, so they agree with each other. The rest
 * format single values or map stored keys, with a fallback for keys they do not know.
 * paymentAmountProblem() checks a typed payment against the rounded balance from payableLimit().
 */
#include "features/debt/presentation/screens/debt_detail_logic.h"

#include "core/utils/money.h"
#include "ledger/documents/sales_formats.h"

#include <QDate>

#include <cmath>

namespace kivora {

using Logic = DebtDetailLogic;

namespace {

// Both texts are read as UTF-8, so literals passed here may contain characters outside ASCII.
QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

} // namespace

// Interest counts towards what must be paid. With 100000 original, 5000 interest and 100000 paid,
// 5000 remains and the debt is not fully paid. At 110000 paid the difference is -5000, which is
// cut to 0, and fullyPaid is true.
Logic::Figures Logic::figures(const Debt& debt, const QDateTime& now)
{
    Figures f;
    f.original = debt.originalAmount();
    f.interest = debt.accruedInterest(now);
    f.total = f.original + f.interest;
    f.paid = debt.paidAmount();
    f.fullyPaid = f.paid >= f.total;
    f.remaining = std::max(f.total - f.paid, 0.0);
    f.paidPercent = debt.paidPercent(now);
    f.daysOverdue = debt.daysOverdue(now);
    f.bucket = debt.agingBucket(now);
    return f;
}

// The interest pill depends on the rate, not on the amount, so a debt that bears interest shows it
// even while the accrual is still 0.
std::vector<Logic::Pill> Logic::pills(const Debt& debt, const Figures& f, bool sw)
{
    std::vector<Pill> out;
    out.push_back({ pick(sw, "Original", "Asili"), f.original, Colors::darkGrey });
    if (debt.interestRatePercent() > 0)
        out.push_back({ pick(sw, "Interest", "Riba"), f.interest, Colors::navy });
    out.push_back({ pick(sw, "Paid", "Kilicholipwa"), f.paid, Colors::green });
    out.push_back({ pick(sw, "Remaining", "Kilichobaki"), f.remaining, f.fullyPaid ? Colors::green : Colors::red });
    return out;
}

// Whole rates lose their decimals: 5.0 gives "5" and 2.5 gives "2.5". The isfinite test is needed
// because infinity equals its own floor and would pass as a whole number.
QString Logic::rateText(double rate)
{
    if (std::isfinite(rate) && rate == std::floor(rate))
        return Money::fixed(rate, 0);
    return Money::fixed(rate, 1);
}

// Any key other than daily or weekly reads as monthly, including an empty one.
QString Logic::periodSuffix(const QString& period, bool sw)
{
    if (period == QLatin1String("daily"))
        return pick(sw, "/ day", "/ siku");
    if (period == QLatin1String("weekly"))
        return pick(sw, "/ week", "/ wiki");
    return pick(sw, "/ month", "/ mwezi");
}

// Anything but "compound" reads as simple.
QString Logic::typeSuffix(const QString& type, bool sw)
{
    return type == QLatin1String("compound") ? pick(sw, "compound", "mchanganyiko") : pick(sw, "simple", "rahisi");
}

// Written as a negated comparison so that NaN counts as no interest, like zero and negative rates.
// A rate of 2.5 with weekly and compound gives "2.5% / week · compound".
QString Logic::interestLine(const Debt& debt, bool sw)
{
    if (!(debt.interestRatePercent() > 0))
        return {};
    return rateText(debt.interestRatePercent()) + QStringLiteral("% ") + periodSuffix(debt.interestPeriod(), sw)
        + QStringLiteral(" \u00B7 ") + typeSuffix(debt.interestType(), sw);
}

// Full payment is tested before age, so a settled debt is green however late it was paid.
Logic::Argb Logic::progressColor(const Figures& f)
{
    if (f.fullyPaid)
        return Colors::green;
    if (f.bucket == DebtAgingBucket::current)
        return Colors::green;
    if (f.bucket == DebtAgingBucket::days0To30)
        return Colors::amber;
    if (f.bucket == DebtAgingBucket::days31To60)
        return Colors::orange;
    if (f.bucket == DebtAgingBucket::days61To90)
        return Colors::redOrange;
    if (f.bucket == DebtAgingBucket::over90)
        return Colors::red;
    return Colors::grey;
}

// The order decides. A debt less than a day overdue is "pending" even with payments made; three
// days overdue it is "partial" if something was paid and "overdue" if nothing was.
QString Logic::chipStatus(const Figures& f, const Debt& debt)
{
    if (f.fullyPaid)
        return QStringLiteral("paid");
    if (f.daysOverdue < 1)
        return QStringLiteral("pending");
    if (debt.paidAmount() > 0)
        return QStringLiteral("partial");
    return QStringLiteral("overdue");
}

// paidPercent is a fraction: 0.456 becomes 45.6 and reads "46%". Because of the rounding, use
// fullyPaid and not this text to tell whether a debt is settled.
QString Logic::paidLine(const Figures& f, bool sw)
{
    return QString::number(qRound(f.paidPercent * 100)) + QStringLiteral("% ") + pick(sw, "paid", "kimelipwa");
}

// Empty phone, reference and note give no row. issuedBy is left out only when it has no value; an
// empty string still makes a row.
std::vector<Logic::InfoRow> Logic::infoRows(const Debt& debt, const std::optional<QString>& issuedBy, bool sw)
{
    std::vector<InfoRow> rows;
    if (!debt.partyPhone().isEmpty())
        rows.push_back({ QStringLiteral("phone"), pick(sw, "Phone", "Simu"), debt.partyPhone() });
    rows.push_back({ QStringLiteral("event"), pick(sw, "Due Date", "Tarehe ya Mwisho"), fmtDate(debt.dueDate()) });
    if (debt.interestRatePercent() > 0) {
        rows.push_back({ QStringLiteral("percent"), pick(sw, "Interest Rate", "Kiwango cha Riba"),
            rateText(debt.interestRatePercent()) + QStringLiteral("% ") + periodSuffix(debt.interestPeriod(), sw) });
        // The suffix is lower case for use inside interestLine(); as a value of its own it gets a
        // capital, "compound" becoming "Compound".
        QString type = typeSuffix(debt.interestType(), sw);
        if (!type.isEmpty())
            type[0] = type[0].toUpper();
        rows.push_back({ QStringLiteral("trending_up"), pick(sw, "Interest Type", "Aina ya Riba"), type });
        // Without a loan date, the creation date is shown as the start.
        rows.push_back({ QStringLiteral("calendar_today"), pick(sw, "Interest Since", "Riba Tangu"),
            fmtDate(debt.loanDate().isEmpty() ? debt.createdAt() : debt.loanDate()) });
    }
    if (!debt.invoiceRef().isEmpty())
        rows.push_back({ QStringLiteral("receipt"), pick(sw, "Invoice Ref", "Kumbukumbu ya Ankara"), debt.invoiceRef() });
    if (!debt.note().isEmpty())
        rows.push_back({ QStringLiteral("notes"), pick(sw, "Note", "Maelezo"), debt.note() });
    if (issuedBy)
        rows.push_back({ QStringLiteral("person"), pick(sw, "Issued by", "Imetolewa na"), *issuedBy });
    return rows;
}

// The order of the list is fixed by the pushes. Payment and write-off need an open debt plus their
// own permission, while reminders depend only on the debt being receivable. A fully paid
// receivable with manageDebt gives reminders, edit and remove.
std::vector<Logic::Action> Logic::actions(const Debt& debt, const Figures& f, bool manageDebt, bool writeOffDebt)
{
    std::vector<Action> out;
    const bool open = !f.fullyPaid && !debt.isWrittenOff();
    if (open && manageDebt)
        out.push_back(Action::recordPayment);
    if (debt.isReceivable())
        out.push_back(Action::reminders);
    if (open && writeOffDebt)
        out.push_back(Action::writeOff);
    if (manageDebt) {
        out.push_back(Action::edit);
        out.push_back(Action::remove);
    }
    return out;
}

// Keys are compared exactly, in lower case; an unknown method is grey.
Logic::Argb Logic::methodColor(const QString& method)
{
    if (method == QLatin1String("cash"))
        return Colors::green;
    if (method == QLatin1String("mpesa"))
        return 0xFF4CAF50;
    if (method == QLatin1String("bank"))
        return 0xFF1A6E8A;
    if (method == QLatin1String("card"))
        return 0xFF1C3A7A;
    return Colors::grey;
}

// Cash has no branch of its own: it shares the "payments" icon with unknown methods.
QString Logic::methodIcon(const QString& method)
{
    if (method == QLatin1String("mpesa"))
        return QStringLiteral("phone_android");
    if (method == QLatin1String("bank"))
        return QStringLiteral("account_balance");
    if (method == QLatin1String("card"))
        return QStringLiteral("credit_card");
    return QStringLiteral("payments");
}

// Only the first ten characters are parsed, the yyyy-MM-dd part, so a time after them does no
// harm. Text that is not a valid date gives an empty string.
QString Logic::fmtDateShort(const QString& date)
{
    const QDate d = QDate::fromString(date.left(10), Qt::ISODate);
    if (!d.isValid())
        return {};
    return QString::number(d.day()) + QLatin1Char(' ') + SalesFormats::monthAbbrev(d.month());
}

// Only 1 takes the singular, so zero reads "0 payments". The Swahili word is the same for both.
QString Logic::historyCount(int count, bool sw)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? pick(sw, "payment", "malipo") : pick(sw, "payments", "malipo"));
}

QString Logic::fmtAmt(double amount)
{
    return QStringLiteral("TZS ") + Money::grouped(amount, 0);
}

QString Logic::fmtDate(const QString& date)
{
    return SalesFormats::debtDate(date);
}

QString Logic::typeLabel(const Debt& debt, bool sw)
{
    return debt.isReceivable() ? pick(sw, "Receivable", "Dai") : pick(sw, "Payable", "Deni");
}

// Both lists hold the same reasons in the same order, so a position means the same in either
// language. Keep them in step when adding one.
QStringList Logic::writeOffReasons(bool sw)
{
    if (sw)
        return { QStringLiteral("Mgogoro wa mteja"), QStringLiteral("Mteja hana uwezo wa kulipa"),
            QString::fromUtf8("Kiasi kidogo \u2014 haifai kufuatilia"), QStringLiteral("Makubaliano ya malipo"),
            QStringLiteral("Nyingine") };
    return { QStringLiteral("Customer dispute"), QStringLiteral("Customer insolvent"),
        QString::fromUtf8("Small amount \u2014 not worth pursuing"), QStringLiteral("Agreed settlement"),
        QStringLiteral("Other") };
}

// Gives paymentAmountProblem() a rounded limit, so a typed amount is not held against stray
// fractions from the interest.
double Logic::payableLimit(double remaining)
{
    return Money::round(remaining);
}

// An empty result means the amount can be taken. Blank text is tested first to get its own
// message; the negated comparison then catches zero, negative values and NaN. Paying the exact
// limit is allowed: with 5000 remaining, 5000 passes and 5001 is refused.
QString Logic::paymentAmountProblem(const QString& text, double remaining, bool sw)
{
    if (text.trimmed().isEmpty())
        return pick(sw, "Enter amount", "Ingiza kiasi");
    const double value = Money::parseTyped(text);
    if (!(value > 0))
        return pick(sw, "Invalid amount", "Kiasi si halali");
    if (value > payableLimit(remaining))
        return pick(sw, "Exceeds remaining balance", "Inazidi salio linalobaki");
    return {};
}

} // namespace kivora
