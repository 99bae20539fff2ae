#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// One money account of a business: cash drawer, mobile-money wallet, bank account or card.
// Its balance moves only by cash transactions once the account exists.
class CashAccount {
public:
    struct Fields {
        QString id {}; // a UUID, or "pm_cash", "pm_mpesa", "pm_bank", "pm_card"
        QString name {};
        QString type = QStringLiteral("Cash"); // Cash, Mobile Money, Bank or Card
        double balance = 0.0;
        std::optional<QString> accountNumber {};
        QString currency = QStringLiteral("TZS");
        QString lastReconciled {}; // yyyy-MM-dd of the last saved reconciliation
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    struct Changes {
        std::optional<QString> id {};
        std::optional<QString> name {};
        std::optional<QString> type {};
        std::optional<double> balance {};
        std::optional<QString> accountNumber {};
        std::optional<QString> currency {};
        std::optional<QString> lastReconciled {};
    };

    CashAccount() = default;
    explicit CashAccount(Fields fields);

    // Lenient: a balance held as text is parsed, 0 when it does not parse.
    static CashAccount fromFirestore(const QVariantMap& data, const QString& documentId);
    // The payload map: no timestamps, no deleted flag; accountNumber only when not empty.
    OrderedMap toFirestore() const;
    CashAccount copyWith(const Changes& changes) const;

    const Fields& fields() const { return f_; }
    const QString& id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const QString& type() const { return f_.type; }
    double balance() const { return f_.balance; }
    const std::optional<QString>& accountNumber() const { return f_.accountNumber; }
    const QString& currency() const { return f_.currency; }
    const QString& lastReconciled() const { return f_.lastReconciled; }

    friend bool operator==(const CashAccount&, const CashAccount&) = default;

private:
    Fields f_;
};

} // namespace kivora
