/*
 * Turns typed phone text into its local digits and a lockout time into a sentence in English or
 * Swahili, with no state kept.
 */
#include "features/auth/presentation/screens/login_logic.h"


namespace kivora {

QString LoginLogic::normalizeLocalPhone(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    // The length test spares a shorter local number that merely begins with 255; 255712345678
    // becomes 712345678.
    if (digits.startsWith(QStringLiteral("255")) && digits.size() >= 12)
        return digits.mid(3);
    if (digits.startsWith(u'0') && digits.size() >= 10)
        return digits.mid(1);
    return digits;
}

QString LoginLogic::formatLockout(std::chrono::milliseconds remaining)
{
    const qint64 seconds = std::max<qint64>(0, remaining.count() / 1000);
    if (seconds / 60 == 0)
        return QString::number(seconds) + u's';
    // 61 seconds gives (61 + 59) / 60 = 2 minutes, so the wait is not understated.
    return QString::number((seconds + 59) / 60) + QStringLiteral(" min");
}

QString LoginLogic::lockoutMessage(std::chrono::milliseconds remaining, bool swahili)
{
    const QString left = formatLockout(remaining);
    return swahili ? QStringLiteral("Majaribio mengi sana. Jaribu tena baada ya ") + left + u'.'
                   : QStringLiteral("Too many attempts. Try again in ") + left + u'.';
}

} // namespace kivora
