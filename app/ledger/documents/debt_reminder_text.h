#pragma once

#include "ledger/models/debt.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// The payment reminder for a debt a customer owes, with WhatsApp emphasis marks ("*bold*").
// The caller chooses the language; a caller sending it by SMS strips the marks.
struct DebtReminderText {
    // `sale` is the linked invoice's sale map, empty when none; `now` is the clock when not
    // given (days overdue and interest are counted to it).
    static QString build(const Debt& debt, const QVariantMap& sale, bool swahili,
        std::optional<QDateTime> now = std::nullopt);
    // "name × qty @ TZS price = *TZS total*"; empty when the line has no name.
    static QString itemLine(const QVariantMap& line);
    // The one line of a debt without invoice lines, from its note; none when the note is blank.
    static std::optional<QVariantMap> manualLineItem(const Debt& debt);
};

} // namespace kivora
