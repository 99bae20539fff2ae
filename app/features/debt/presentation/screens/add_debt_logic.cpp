/*
 * Converts between the debt form's typed text and a debt record, holding no state: the form, the
 * customers and the current time are all passed in. start fills the form, check reports bad input,
 * and build makes the record to save. build does not repeat the checks, so check has to pass
 * first; the missing-party text and the credit limit are separate calls.
 */
#include "features/debt/presentation/screens/add_debt_logic.h"

#include "core/utils/money.h"

namespace kivora {

using Logic = AddDebtLogic;

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// Only the first ten characters count, so "2025-03-07T10:15:00.000" gives 7 March 2025 with no
// time zone conversion. Empty or malformed text gives an invalid date, which callers must test.
QDate parseDate(const QString& text)
{
    QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    return d;
}

} // namespace

Logic::Form Logic::start(bool presetReceivable, const std::optional<Debt>& edited,
    const std::vector<Customer>& customers, const QDateTime& now)
{
    Form f;
    f.receivable = presetReceivable;
    // 2,592,000 seconds are 30 days of 86,400, so a form opened at noon UTC on 7 March proposes 6
    // April.
    f.dueDate = now.addSecs(2'592'000).date();
    f.loanDate = now.date();
    if (!edited)
        return f;
    const Debt& d = *edited;
    f.receivable = d.type() == DebtType::receivable;
    if (!d.partyId().isEmpty())
        for (const Customer& c : customers)
            if (c.id() == d.partyId()) {
                // Name and phone come from the customer's present record, not from the debt, so
                // saving an edit refreshes the debt's copies.
                f.party = Party { c.id(), c.name(), c.phone() };
                break;
            }
    f.amount = Money::fixed(d.originalAmount(), 0);
    f.reference = d.invoiceRef();
    f.note = d.note();
    // An unreadable due date leaves the 30-day proposal in place.
    if (const QDate due = parseDate(d.dueDate()); due.isValid())
        f.dueDate = due;
    f.interest = d.interestRatePercent() > 0;
    if (f.interest)
        f.rate = trimZeros(d.interestRatePercent());
    f.period = d.interestPeriod();
    f.type = d.interestType();
    // The creation date stands in only when the stored loan date is empty: "" with a debt created
    // on 5 January gives 5 January. A loan date that is present but unreadable leaves today's
    // date.
    if (const QDate loan = parseDate(d.loanDate()); loan.isValid())
        f.loanDate = loan;
    else if (const QDate created = parseDate(d.createdAt()); d.loanDate().isEmpty() && created.isValid())
        f.loanDate = created;
    return f;
}

Logic::Problems Logic::check(const Form& form, bool sw)
{
    Problems p;
    if (form.amount.trimmed().isEmpty())
        p.amount = pick(sw, "Amount required", "Kiasi kinahitajika");
    else if (const std::optional<double> v = Money::parseFinite(form.amount); !v || *v <= 0)
        p.amount = pick(sw, "Enter a valid amount", "Ingiza kiasi halali");
    // With interest off, text left in the rate field does not block the save.
    if (form.interest) {
        // parseFinite refuses "nan" and "inf", which a plain number parser would read.
        const std::optional<double> rate = Money::parseFinite(form.rate);
        if (!rate || *rate <= 0)
            p.rate = pick(sw, "Enter a rate", "Ingiza kiwango");
    }
    return p;
}

QString Logic::partyError(bool receivable, bool sw)
{
    return receivable ? pick(sw, "Select who owes you", "Chagua anayekudai")
                      : pick(sw, "Select who you owe", "Chagua unayemdai");
}

std::optional<Customer> Logic::currentCustomer(
    const std::vector<Customer>& customers, const QString& id, const std::optional<Customer>& picked)
{
    for (const Customer& c : customers)
        if (c.id() == id)
            return c;
    return picked;
}

QString Logic::creditProblem(const Customer& c, double amount, bool sw)
{
    // A limit of 0 or less means no limit, and reaching the limit exactly is allowed. With a limit
    // of 100,000 and a balance of 70,000, an amount of 30,000 passes and 30,001 is refused.
    if (!(c.creditLimit() > 0) || !(c.balanceAmount() + amount > c.creditLimit()))
        return {};
    const QString n = Money::fixed(c.availableCredit(), 0);
    return sw ? QStringLiteral("Kikomo cha mkopo kimezidiwa. %1 anaweza kukopa TZS %2 tu zaidi.").arg(c.name(), n)
              : QStringLiteral("Credit limit exceeded. %1 can only borrow TZS %2 more.").arg(c.name(), n);
}

Debt Logic::build(const Form& form, const std::optional<Debt>& edited, const QString& uid, const QDateTime& now)
{
    // An edit starts from the stored fields, so those the form does not show, such as the id, paid
    // amount, status and creator, survive. A new debt leaves its id unset, which the repository's
    // save takes as a create.
    Debt::Fields f = edited ? edited->fields() : Debt::Fields {};
    if (!edited) {
        f.paidAmount = 0;
        f.status = DebtStatus::current;
        f.createdBy = uid;
        f.createdAt = now.toString(Qt::ISODateWithMs);
    }
    // Without a party in the form, an edited debt keeps the party it has stored, as when its
    // customer is no longer in the list.
    if (form.party) {
        f.partyName = form.party->name;
        f.partyPhone = form.party->phone;
        f.partyId = form.party->id;
    }
    f.type = form.receivable ? DebtType::receivable : DebtType::payable;
    f.originalAmount = Money::parseTyped(form.amount);
    f.dueDate = fmtDate(form.dueDate);
    f.invoiceRef = form.reference.trimmed();
    f.note = form.note.trimmed();
    f.interestRatePercent = form.interest ? Money::parseFinite(form.rate).value_or(0) : 0;
    f.interestPeriod = form.period;
    f.interestType = form.type;
    // The loan date is kept only with a positive rate. Once interest is switched off it is stored
    // empty, and start then falls back to the creation date.
    f.loanDate = f.interestRatePercent > 0 ? fmtDate(form.loanDate) : QString();
    return Debt(f);
}

double Logic::previewAccrued(const Form& form, const QDateTime& now)
{
    const double amount = Money::parseTyped(form.amount);
    const double rate = Money::parseFinite(form.rate).value_or(0);
    // Written as negated comparisons so that a NaN also ends here. The form's interest switch is
    // not consulted; the caller decides whether to show the preview.
    if (!(amount > 0) || !(rate > 0))
        return 0;
    Debt::Fields f;
    f.originalAmount = amount;
    f.interestRatePercent = rate;
    f.interestPeriod = form.period;
    f.interestType = form.type;
    f.loanDate = fmtDate(form.loanDate);
    // Both dates are set alike, so the throwaway debt offers no second starting day for the
    // accrual.
    f.createdAt = f.loanDate;
    return Debt(f).accruedInterest(now);
}

QString Logic::trimZeros(double value)
{
    return Money::numberText(value);
}

QString Logic::fmtDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString Logic::periodLabel(const QString& period, bool sw)
{
    // Any period other than daily or weekly, an empty one included, is labelled monthly.
    if (period == QLatin1String("daily"))
        return pick(sw, "Daily", "Kila siku");
    if (period == QLatin1String("weekly"))
        return pick(sw, "Weekly", "Kila wiki");
    return pick(sw, "Monthly", "Kila mwezi");
}

QString Logic::typeLabel(const QString& type, bool sw)
{
    return type == QLatin1String("compound") ? pick(sw, "Compound", "Riba mchanganyiko") : pick(sw, "Simple", "Riba rahisi");
}

// Everything but "compound" is explained as simple interest, the same split as in typeLabel, so
// label and explanation agree.
QString Logic::explanation(const QString& type, bool sw)
{
    if (type == QLatin1String("compound"))
        return pick(sw,
            "Interest is added to the balance each period, so the next period\u2019s interest is charged on top of it.",
            "Riba huongezwa kwenye salio kila kipindi, hivyo riba ya kipindi kinachofuata hutozwa juu yake.");
    return pick(sw, "Interest is charged on the original amount only, every period.",
        "Riba hutozwa kwenye kiasi cha asili pekee, kila kipindi.");
}

QString Logic::fmtAmt(double amount)
{
    return QStringLiteral("TZS ") + Money::grouped(amount, 0);
}

} // namespace kivora
