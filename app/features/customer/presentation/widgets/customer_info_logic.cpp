/*
 * Turns a customer's balance, phone and name into what a screen can show or open: a coloured
 * balance box, tel, sms and WhatsApp links, and initials. No function keeps customer data between
 * calls, so they can be called in any order. Tel and sms links share one builder that keeps the
 * number's typed form, while the WhatsApp link goes through e164 first. A phone without digits
 * gives an empty QUrl from all three link functions.
 */
#include "features/customer/presentation/widgets/customer_info_logic.h"

#include "features/customer/data/customer_formats.h"

#include <QRegularExpression>
#include <QStringList>

namespace kivora {

namespace {

constexpr quint32 kRed = 0xFFDC2626;
constexpr quint32 kGreen = 0xFF059669;

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

// The ASCII digits of the phone, after a "+" when the phone starts with one.
QString dialable(const QString& phone)
{
    QString out;
    for (const QChar ch : phone) {
        if (ch.unicode() >= '0' && ch.unicode() <= '9')
            out += ch;
        else if (ch == QLatin1Char('+') && out.isEmpty())
            out += ch;
    }
    // A lone "+" has nothing to dial, so it counts as empty and schemeLink returns no link.
    return out == u"+" ? QString() : out;
}

QUrl schemeLink(const QString& scheme, const QString& phone)
{
    const QString number = dialable(phone);
    if (number.isEmpty())
        return {};
    QUrl url;
    url.setScheme(scheme);
    url.setPath(number);
    return url;
}

} // namespace

CustomerInfoLogic::BalanceBox CustomerInfoLogic::balanceBox(double n, double p, bool sw)
{
    if (n > 0)
        return { BoxKind::outstanding, pick(sw, "Outstanding: TZS ", "Deni: TZS ") + formatShortAmount(n),
            QStringLiteral("account_balance_wallet"), kRed };
    // For a negative n, p picks the wording: -5000 with p at 200 is money owed to them, with p at
    // 0 a reserve. Both negate n, so the amount shown is positive.
    if (n < 0 && p > 0)
        return { BoxKind::youOweThem, pick(sw, "You owe them: TZS ", "Unamdaiwa: TZS ") + formatShortAmount(-n),
            QStringLiteral("local_shipping"), kGreen };
    if (n < 0)
        return { BoxKind::reserve, pick(sw, "Reserve: +TZS ", "Akiba: +TZS ") + formatShortAmount(-n),
            QStringLiteral("savings"), kGreen };
    return { BoxKind::clear, pick(sw, "No outstanding balance", "Hakuna deni"), QStringLiteral("check_circle"), kGreen };
}

// "0712 345 678" becomes "+255712345678"; digits starting with neither "+" nor "0" come back
// without a country code.
QString CustomerInfoLogic::e164(const QString& phone)
{
    QString kept;
    for (const QChar ch : phone)
        if ((ch.unicode() >= '0' && ch.unicode() <= '9') || ch == QLatin1Char('+'))
            kept += ch;
    if (kept.startsWith(QLatin1Char('+')))
        return kept;
    if (kept.startsWith(QLatin1Char('0')))
        return QStringLiteral("+255") + kept.mid(1);
    return kept;
}

QUrl CustomerInfoLogic::telLink(const QString& phone)
{
    return schemeLink(QStringLiteral("tel"), phone);
}

QUrl CustomerInfoLogic::smsLink(const QString& phone)
{
    return schemeLink(QStringLiteral("sms"), phone);
}

QUrl CustomerInfoLogic::whatsAppLink(const QString& phone)
{
    // Drops the "+" that e164 may add, so "0712 345 678" ends as the path "/255712345678".
    QString digits;
    for (const QChar ch : e164(phone))
        if (ch.unicode() >= '0' && ch.unicode() <= '9')
            digits += ch;
    if (digits.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("wa.me"));
    url.setPath(QLatin1Char('/') + digits);
    return url;
}

QString CustomerInfoLogic::initials(const QString& name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    // Only the first two words count: "asha juma ali" gives "AJ".
    QString out = words[0].left(1);
    if (words.size() > 1)
        out += words[1].left(1);
    return out.toUpper();
}

} // namespace kivora
