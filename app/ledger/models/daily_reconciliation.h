#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariantMap>

namespace kivora {

// One account's confirmed day. Its id joins the account id and the date, so an account has at
// most one reconciliation per day and saving the day again replaces it.
class DailyReconciliation {
public:
    struct Fields {
        QString id {};
        QString accountId {};
        QString date {}; // yyyy-MM-dd
        double openingBalance = 0.0;
        double closingBalance = 0.0;
        double totalDeposits = 0.0;
        double totalWithdrawals = 0.0;
        QString notes {};
        QString reconciledBy {};
        bool isReconciled = false;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    DailyReconciliation() = default;
    explicit DailyReconciliation(Fields fields);

    // An amount that is not a number, or an "isReconciled" that is not a truth value, throws
    // DocumentFormatError.
    static DailyReconciliation fromFirestore(const QVariantMap& data, const QString& documentId);
    OrderedMap toFirestore() const;

    // "pm_bank" on "2025-01-31" gives "pm_bank_2025-01-31".
    static QString deterministicId(const QString& accountId, const QString& date);

    const Fields& fields() const { return f_; }
    const QString& id() const { return f_.id; }
    const QString& accountId() const { return f_.accountId; }
    const QString& date() const { return f_.date; }
    double openingBalance() const { return f_.openingBalance; }
    double closingBalance() const { return f_.closingBalance; }
    double totalDeposits() const { return f_.totalDeposits; }
    double totalWithdrawals() const { return f_.totalWithdrawals; }
    const QString& notes() const { return f_.notes; }
    const QString& reconciledBy() const { return f_.reconciledBy; }
    bool isReconciled() const { return f_.isReconciled; }

    friend bool operator==(const DailyReconciliation&, const DailyReconciliation&) = default;

private:
    Fields f_;
};

} // namespace kivora
