#pragma once

#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace kivora {

// Tolerant readers of sale maps: maps of one invoice or quotation keyed like its cloud
// document, which also arrive from documents and from other screens. They never fail on a
// missing key or an unexpected kind of value.

// No value gives 0; a number gives itself; anything else its text with every character other
// than 0-9, "." and "-" dropped, parsed as a number, 0 when that fails. Never NaN.
double parseNumericAmount(const QVariant& value);

// A cloud timestamp gives its local date-time, a date-time itself, a text its ISO-8601 parse;
// anything else (numbers included) none.
std::optional<QDateTime> readTimestamp(const QVariant& value);

// The sale date: "date", else "invoiceDate", else "createdAt".
std::optional<QDateTime> readSaleDate(const QVariantMap& sale);
std::optional<QDateTime> readSaleDate(const OrderedMap& sale);

// The total net of returns: "totalAmount", else "amount" when that is not above 0, less
// "returnedAmount"; never below 0. "total" is not read.
double readInvoiceTotal(const QVariantMap& sale);
double readInvoiceTotal(const OrderedMap& sale);

// "status", else "paymentStatus" when "status" is absent, trimmed; "Pending" when empty.
QString readInvoiceStatus(const QVariantMap& sale);
QString readInvoiceStatus(const OrderedMap& sale);

// Digits only; a leading "00" dropped, else a leading "0" becomes "255"; "" when fewer than
// nine digits remain.
QString normalizeWhatsAppPhone(const QString& phone);

} // namespace kivora
