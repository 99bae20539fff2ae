#pragma once

#include "core/utils/ordered_json.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

struct CashTransactionType {
    static inline const QString deposit = QStringLiteral("deposit");
    static inline const QString withdrawal = QStringLiteral("withdrawal");
    static inline const QString transfer = QStringLiteral("transfer");
};

// One movement of money into, out of or between accounts. Written once, never changed.
class CashTransaction {
public:
    struct Fields {
        QString id {};
        QString type = CashTransactionType::deposit;
        double amount = 0.0;
        QString fromAccountId {};
        QString toAccountId {};
        QString description {};
        QString date {}; // yyyy-MM-dd
        QString reference {};
        QString activityCategory = QStringLiteral("operating"); // operating, investing, financing
        QString createdBy {};
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    struct Changes {
        std::optional<QString> id {};
        std::optional<QString> type {};
        std::optional<double> amount {};
        std::optional<QString> fromAccountId {};
        std::optional<QString> toAccountId {};
        std::optional<QString> description {};
        std::optional<QString> date {};
        std::optional<QString> reference {};
        std::optional<QString> activityCategory {};
        std::optional<QString> createdBy {};
    };

    // How one account's stored balance moves.
    struct BalanceEffect {
        QString accountId;
        double delta = 0.0;
        friend bool operator==(const BalanceEffect&, const BalanceEffect&) = default;
    };

    CashTransaction() = default;
    explicit CashTransaction(Fields fields);

    // An "amount" that is not a number throws DocumentFormatError.
    static CashTransaction fromFirestore(const QVariantMap& data, const QString& documentId);
    OrderedMap toFirestore() const;
    CashTransaction copyWith(const Changes& changes) const;

    bool isDeposit() const { return f_.type == CashTransactionType::deposit; }
    bool isWithdrawal() const { return f_.type == CashTransactionType::withdrawal; }
    bool isTransfer() const { return f_.type == CashTransactionType::transfer; }

    // The balance moves this transaction makes, applied once when it is recorded; an empty
    // account id is skipped and an unknown type moves nothing.
    QList<BalanceEffect> balanceEffects() const;

    const Fields& fields() const { return f_; }
    const QString& id() const { return f_.id; }
    const QString& type() const { return f_.type; }
    double amount() const { return f_.amount; }
    const QString& fromAccountId() const { return f_.fromAccountId; }
    const QString& toAccountId() const { return f_.toAccountId; }
    const QString& description() const { return f_.description; }
    const QString& date() const { return f_.date; }
    const QString& reference() const { return f_.reference; }
    const QString& activityCategory() const { return f_.activityCategory; }
    const QString& createdBy() const { return f_.createdBy; }

    friend bool operator==(const CashTransaction&, const CashTransaction&) = default;

private:
    Fields f_;
};

} // namespace kivora
