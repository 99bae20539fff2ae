/*
 * Builds a document number from a prefix, the month and random characters, with no check against
 * numbers already in use.
 */
#include "features/invoice/data/invoice_number_generator.h"

#include <QUuid>

namespace kivora {

QString InvoiceNumberGenerator::create(bool isQuotation, std::optional<QDateTime> now)
{
    // Local time by default, so the month follows the device's time zone: March 2025 gives
    // "INV-202503-" and eight characters.
    const QDateTime at = now.value_or(QDateTime::currentDateTime());
    QString random;
    for (const QChar ch : QUuid::createUuid().toString(QUuid::WithoutBraces))
        if (ch.isLetterOrNumber() && ch.unicode() < 128)
            random.append(ch.toUpper());
    random = random.left(8).leftJustified(8, QLatin1Char('0'));
    return QString::fromLatin1(isQuotation ? "QUO" : "INV") + QLatin1Char('-')
        + QString::number(at.date().year()) + QStringLiteral("%1").arg(at.date().month(), 2, 10, QLatin1Char('0'))
        + QLatin1Char('-') + random;
}

} // namespace kivora
