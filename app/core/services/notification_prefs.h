#pragma once

#include <QString>

#include <optional>

namespace kivora {

// The five notification switches, stored as one JSON object in the settings row.
struct NotificationPrefs {
    bool masterEnabled = true;
    bool lowStockEnabled = true;
    bool overdueDebtEnabled = true;
    bool overdueInvoiceEnabled = true;
    bool syncFailureEnabled = true;

    // Missing or null keys read as on; text that is not a JSON object, or a key holding
    // something other than a truth value, reads as all on.
    static NotificationPrefs fromJson(const QString& text);
    // The five keys in their stored order.
    QString toJson() const;
    NotificationPrefs copyWith(std::optional<bool> master = std::nullopt,
        std::optional<bool> lowStock = std::nullopt, std::optional<bool> overdueDebt = std::nullopt,
        std::optional<bool> overdueInvoice = std::nullopt,
        std::optional<bool> syncFailure = std::nullopt) const;

    friend bool operator==(const NotificationPrefs&, const NotificationPrefs&) = default;
};

} // namespace kivora
