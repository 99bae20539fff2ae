/*
 * Turns a customer's values into the texts, flags and links that the detail sheet and its balance
 * card show. The functions keep no state; wording in two languages goes through pick(), and the
 * three links share dialable(). A balance above zero is owed by the customer, one below zero is
 * credit.
 */
#include "features/customer/presentation/widgets/customer_detail_logic.h"

#include "core/session/permission_service.h"
#include "core/utils/money.h"
#include "features/customer/data/customer_formats.h"

#include <algorithm>

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// Compares with '0' to '9' because QChar's own digit test also accepts other scripts. "+255
// (0)71-2" gives "+2550712"; a plus after the first kept character is dropped, and a lone plus
// counts as no number.
QString dialable(const QString& phone)
{
    QString out;
    for (const QChar ch : phone) {
        if (ch.unicode() >= '0' && ch.unicode() <= '9')
            out += ch;
        else if (ch == QLatin1Char('+') && out.isEmpty())
            out += ch;
    }
    return out == u"+" ? QString() : out;
}

QUrl schemeLink(const QString& scheme, const QString& phone)
{
    const QString number = dialable(phone);
    // The default QUrl is invalid, which the sheet's launch() takes as nothing to open.
    if (number.isEmpty())
        return {};
    QUrl url;
    url.setScheme(scheme);
    url.setPath(number);
    return url;
}

} // namespace

// The values are matched to the fields of Flags by position and are all bool, so a changed order
// would still compile.
CustomerDetailLogic::Flags CustomerDetailLogic::flags(const PermissionService& rights)
{
    // can() holds everything for the owner.
    return { rights.can(AppPermission::viewDebt), rights.can(AppPermission::manageCustomers),
        rights.can(AppPermission::grantCredit), rights.canRecordPayments() };
}

QString CustomerDetailLogic::headerInitials(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    const QStringList pieces = name.trimmed().split(QLatin1Char(' '));
    QString out;
    // "ab cd ef" gives "AC". With two spaces, "ab  cd" splits into "ab", "" and "cd", so only "A"
    // comes out; a name of nothing but spaces gives an empty text.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, pieces.size()); ++i)
        if (!pieces[i].isEmpty())
            out += pieces[i].left(1).toUpper();
    return out;
}

CustomerDetailLogic::HeaderAmount CustomerDetailLogic::headerAmount(const Customer& c, bool sw)
{
    const double b = c.balanceAmount();
    HeaderAmount out;
    // Credit counts as not owing, so a balance of -500 reads "All clear" in the header, while
    // card() shows it as an amount with a plus.
    out.owes = b > 0;
    out.text = out.owes ? money(b) : pick(sw, "All clear", "Hakuna deni");
    out.overLimit = c.isOverCreditLimit();
    return out;
}

QList<CustomerDetailLogic::ContactRow> CustomerDetailLogic::contactRows(const Customer& c, bool sw)
{
    const ContactRow all[] = {
        { ContactKind::phone, pick(sw, "Phone", "Simu"), c.phone(),
            pick(sw, "Phone number copied", "Namba ya simu imenakiliwa") },
        { ContactKind::email, pick(sw, "Email", "Barua pepe"), c.email(),
            pick(sw, "Email copied", "Barua pepe imenakiliwa") },
        { ContactKind::address, pick(sw, "Address", "Anwani"), c.address(),
            pick(sw, "Address copied", "Anwani imenakiliwa") },
        { ContactKind::tin, QStringLiteral("TIN"), c.tinNumber(),
            pick(sw, "TIN copied", "TIN imenakiliwa") },
    };
    QList<ContactRow> rows;
    for (const ContactRow& r : all)
        if (!r.value.isEmpty())
            rows.append(r);
    return rows;
}

QUrl CustomerDetailLogic::telLink(const QString& phone)
{
    return schemeLink(QStringLiteral("tel"), phone);
}

QUrl CustomerDetailLogic::smsLink(const QString& phone)
{
    return schemeLink(QStringLiteral("sms"), phone);
}

QUrl CustomerDetailLogic::whatsAppLink(const QString& phone)
{
    QString digits = dialable(phone);
    // wa.me takes the number as bare digits in the path, so the plus that tel and sms keep is
    // dropped.
    digits.remove(QLatin1Char('+'));
    if (digits.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("wa.me"));
    url.setPath(QLatin1Char('/') + digits);
    return url;
}

QString CustomerDetailLogic::money(double amount)
{
    return QStringLiteral("TZS ") + formatWholeShillings(amount);
}

CustomerBalanceLogic::Card CustomerBalanceLogic::card(double b, double limit, bool sw)
{
    Card c;
    if (b > 0) {
        c.tone = Tone::owes;
        c.icon = QStringLiteral("account_balance_wallet");
        c.amount = QStringLiteral("TZS ") + formatWholeShillings(b);
    } else if (b < 0) {
        c.tone = Tone::credit;
        c.icon = QStringLiteral("savings");
        c.amount = QStringLiteral("+TZS ") + formatWholeShillings(-b);
    } else {
        c.tone = Tone::clear;
        c.icon = QStringLiteral("check_circle");
        c.amount = pick(sw, "All clear", "Hakuna deni");
    }
    // A balance of exactly 0 keeps the outstanding caption, with "All clear" as its amount.
    c.caption = b < 0 ? pick(sw, "Reserve Credit", "Akiba ya Mteja")
                      : pick(sw, "Outstanding Balance", "Deni Linalodaiwa");
    c.hasLimit = limit > 0;
    // Exactly at the limit is not over it.
    c.overLimit = c.hasLimit && b > limit;
    if (c.hasLimit) {
        // hasLimit guarantees a divisor above zero. With 120000 owed on a limit of 100000 the
        // share 1.2 is cut to 1, the room of -20000 to 0, and the text says "Exceeded". A customer
        // in credit uses 0 and has the whole limit available, never more.
        c.usedShare = std::clamp(b / limit, 0.0, 1.0);
        const double available = std::clamp(limit - b, 0.0, limit);
        c.usedText = QStringLiteral("TZS ") + formatShortAmount(b);
        c.availableText = c.overLimit ? pick(sw, "Exceeded", "Imezidi")
                                      : QStringLiteral("TZS ") + formatShortAmount(available);
        c.limitText = QStringLiteral("TZS ") + formatShortAmount(limit);
    }
    c.editRowText = c.hasLimit ? pick(sw, "Edit credit limit", "Badilisha kikomo cha mkopo")
                               : pick(sw, "Set credit limit", "Weka kikomo cha mkopo");
    c.readOnlyText = c.hasLimit
        ? pick(sw, "Credit limit: TZS ", "Kikomo cha mkopo: TZS ") + formatWholeShillings(limit)
        : pick(sw, "No credit limit set", "Hakuna kikomo cha mkopo");
    c.showPayDebt = b > 0;
    c.showReminders = b > 0;
    return c;
}

double CustomerBalanceLogic::parseLimitField(const QString& text)
{
    // Text that gives no number becomes 0, which card() treats as having no limit.
    return Money::parseFinite(text).value_or(0.0);
}

} // namespace kivora
