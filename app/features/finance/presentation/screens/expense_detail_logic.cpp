/*
 * Turns an Expense into the texts, icons and colours of its detail view, in English or Swahili as
 * the caller's flag says. The functions keep no state between calls: title() falls back on
 * categoryOf(), rows() takes its payment line from payMethodOf(), and amounts and dates are
 * formatted by ExpenseListLogic.
 */
#include "features/finance/presentation/screens/expense_detail_logic.h"

#include "features/finance/presentation/screens/expense_list_logic.h"

namespace kivora {

namespace {

constexpr quint32 kNavy = 0xFF0D1B3E;
constexpr quint32 kTeal = 0xFF1A6E8A;

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

} // namespace

// Finds a category's look without regard to case, so "RENT" gives the "rent" entry. An unknown or
// empty key gets the last entry, so "other" must stay at the end of the list.
ExpenseDetailLogic::CategoryLook ExpenseDetailLogic::categoryOf(const QString& key)
{
    static const QList<CategoryLook> looks {
        { "rent", "Rent", "Kodi", "home", 0xFF0D1B3E },
        { "utilities", "Utilities", "Huduma", "bolt", 0xFF1A6E8A },
        { "salaries", "Salaries", "Mishahara", "people", 0xFF059669 },
        { "transport", "Transport", "Usafiri", "local_shipping", 0xFFD97706 },
        { "marketing", "Marketing", "Masoko", "campaign", 0xFF7C3AED },
        { "supplies", "Supplies", "Vifaa", "inventory_2", 0xFFB45309 },
        { "other", "Other", "Nyingine", "keyboard_control", 0xFF64748B },
    };
    const QString lower = key.toLower();
    for (const CategoryLook& look : looks)
        if (look.key == lower)
            return look;
    return looks.last();
}

// Gives label and icon for a stored method. The match is exact, and a value outside the four
// tested ones, an empty one included, reads as cash.
std::pair<QString, QString> ExpenseDetailLogic::payMethodOf(const QString& method, bool swahili)
{
    if (method == QLatin1String("mpesa"))
        return { QStringLiteral("M-Pesa"), QStringLiteral("smartphone") };
    if (method == QLatin1String("bank"))
        return { pick(swahili, "Bank Transfer", "Benki"), QStringLiteral("account_balance") };
    if (method == QLatin1String("card"))
        return { pick(swahili, "Card", "Kadi"), QStringLiteral("credit_card") };
    if (method == QLatin1String("credit"))
        return { pick(swahili, "On credit", "Kwa mkopo"), QStringLiteral("credit_score") };
    return { pick(swahili, "Cash", "Taslimu"), QStringLiteral("payments") };
}

// A note of nothing but spaces trims to empty and gives way to the category's name.
QString ExpenseDetailLogic::title(const Expense& expense, bool swahili)
{
    const QString note = expense.note().trimmed();
    if (!note.isEmpty())
        return note;
    const CategoryLook look = categoryOf(expense.category());
    return swahili ? look.swahili : look.english;
}

QString ExpenseDetailLogic::amountText(const Expense& expense)
{
    return ExpenseListLogic::amountText(expense);
}

// Builds the rows in display order. Date and payment method always appear; the others depend on
// the expense or on issuedBy.
QList<ExpenseDetailLogic::Row> ExpenseDetailLogic::rows(
    const Expense& expense, const std::optional<QString>& issuedBy, bool swahili)
{
    QList<Row> out;
    if (!expense.note().isEmpty())
        out.push_back({ QStringLiteral("notes"), pick(swahili, "Description", "Maelezo"), expense.note(), kNavy });
    out.push_back({ QStringLiteral("calendar_today"), pick(swahili, "Date", "Tarehe"),
        ExpenseListLogic::fmtDate(expense.date()), kNavy });
    const auto [method, icon] = payMethodOf(expense.paymentMethod(), swahili);
    out.push_back({ icon, pick(swahili, "Payment Method", "Njia ya Malipo"), method, kNavy });
    if (!expense.recipient().isEmpty())
        out.push_back({ QStringLiteral("person"), pick(swahili, "Paid to", "Imelipwa kwa"), expense.recipient(), kNavy });
    // Only "weekly" is tested: a recurring expense with any other type reads as monthly.
    if (expense.isRecurring())
        out.push_back({ QStringLiteral("repeat"), pick(swahili, "Frequency", "Marudio"),
            expense.recurrenceType() == QLatin1String("weekly") ? pick(swahili, "Every week", "Kila wiki")
                                                                  : pick(swahili, "Every month", "Kila mwezi"),
            kTeal });
    // Tests whether a value is present, not whether it has text.
    if (issuedBy)
        out.push_back({ QStringLiteral("badge"), pick(swahili, "Issued by", "Imetolewa na"), *issuedBy, kNavy });
    return out;
}

} // namespace kivora
