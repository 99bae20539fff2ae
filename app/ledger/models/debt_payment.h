#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariantMap>

namespace kivora {

// One payment recorded against a debt. The debt's id travels beside it, not inside it.
class DebtPayment {
public:
    struct Fields {
        QString id {};
        double amount = 0.0;
        QString date {}; // yyyy-MM-dd
        QString method = QStringLiteral("cash");
        QString note {};
        QString recordedBy {};
        QString accountId {}; // the payment account that took or paid the money
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    DebtPayment() = default;
    explicit DebtPayment(Fields fields);

    // An "amount" that is not a number throws DocumentFormatError.
    static DebtPayment fromFirestore(const QVariantMap& data, const QString& documentId);
    OrderedMap toFirestore() const;

    const Fields& fields() const { return f_; }
    const QString& id() const { return f_.id; }
    double amount() const { return f_.amount; }
    const QString& date() const { return f_.date; }
    const QString& method() const { return f_.method; }
    const QString& note() const { return f_.note; }
    const QString& recordedBy() const { return f_.recordedBy; }
    const QString& accountId() const { return f_.accountId; }

    friend bool operator==(const DebtPayment&, const DebtPayment&) = default;

private:
    Fields f_;
};

} // namespace kivora
