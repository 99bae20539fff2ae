/*
 * Turns a customer into editable text and checked text back into a customer. start() fills a Form,
 * and build() checks the edited Form and returns either messages or a customer to save, never
 * both. The credit limit passes through limitText() on the way out and parseLimit() on the way
 * back.
 */
#include "features/customer/presentation/widgets/edit_customer_logic.h"

#include "core/utils/money.h"

#include <cmath>

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

} // namespace

EditCustomerLogic::Form EditCustomerLogic::start(const Customer& c)
{
    return { c.name(), c.phone(), c.email(), c.tinNumber(), c.address(), limitText(c.creditLimit()), c.isOrganisation() };
}

QString EditCustomerLogic::limitText(double limit)
{
    // Zero becomes an empty field, which parseLimit() reads as 0 again.
    return limit > 0 && std::isfinite(limit) ? Money::fixed(limit, 0) : QString();
}

std::optional<double> EditCustomerLogic::parseLimit(const QString& text)
{
    QString kept;
    // Grouping marks go first, so "1,500 000" is read as 1500000.
    for (const QChar ch : text)
        if (ch != QLatin1Char(',') && !ch.isSpace())
            kept += ch;
    if (kept.isEmpty())
        return 0.0;
    int dots = 0;
    for (const QChar ch : kept) {
        if (ch == QLatin1Char('.'))
            ++dots;
        else if (ch.unicode() < '0' || ch.unicode() > '9')
            return std::nullopt; // letters, a minus, other scripts' digits
    }
    // "12.5" gets past this test, "1.2.3" does not.
    if (dots > 1)
        return std::nullopt;
    const std::optional<double> value = Money::parseFinite(kept);
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    return *value;
}

EditCustomerLogic::Outcome EditCustomerLogic::build(
    const Customer& original, const Form& form, bool mayGrantCredit, Variant variant, bool sw)
{
    Outcome out;
    const bool list = variant == Variant::list;
    // The variant changes only the wording; both forms require a name and a phone number.
    if (form.name.trimmed().isEmpty())
        out.nameError = list ? pick(sw, "Please enter a name", "Tafadhali weka jina") : pick(sw, "Required", "Inahitajika");
    if (form.phone.trimmed().isEmpty())
        out.phoneError = list ? pick(sw, "Please enter phone number", "Tafadhali weka namba ya simu")
                              : pick(sw, "Required", "Inahitajika");
    // Without the right to grant credit the field is not even parsed, so its text can neither
    // change the limit nor block the save.
    double limit = original.creditLimit();
    if (mayGrantCredit) {
        const std::optional<double> parsed = parseLimit(form.limit);
        if (!parsed)
            out.limitError = pick(sw, "Enter a valid credit limit.", "Weka kikomo halali cha mkopo.");
        else
            limit = *parsed;
    }
    // Returns only after all three checks, so the user sees every message at once.
    if (!out.nameError.isEmpty() || !out.phoneError.isEmpty() || !out.limitError.isEmpty())
        return out;
    out.customer = original.copyWith({
        .name = form.name.trimmed(),
        .phone = form.phone.trimmed(),
        .email = form.email.trimmed(),
        .isOrganisation = form.isOrganisation,
        .tinNumber = form.tin.trimmed(), // kept even when the type is Individual
        .address = form.address.trimmed(),
        .creditLimit = limit,
    });
    return out;
}

} // namespace kivora
