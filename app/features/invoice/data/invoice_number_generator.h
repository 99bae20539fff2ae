#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kivora {

// Document numbers made without a counter, so they can be made offline: "INV" or "QUO", "-",
// year and two-digit month, "-", eight upper-case hexadecimal characters of a fresh UUID.
struct InvoiceNumberGenerator {
    static QString create(bool isQuotation = false, std::optional<QDateTime> now = std::nullopt);
};

} // namespace kivora
