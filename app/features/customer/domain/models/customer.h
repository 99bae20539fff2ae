#pragma once

#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace kivora {

// A person or organisation the business trades with on account; also the party of a payable.
// The cloud keeps it as businesses/{businessId}/customers/{id}.
class Customer {
public:
    struct Fields {
        QString id {};
        QString name {};
        QString phone {};
        QString email {};
        // What the customer owes, as decimal text; below 0 it is credit held for the customer.
        QString balance = QStringLiteral("0");
        QString lastTransactionDate {};
        QStringList tags {};
        bool isOrganisation = false;
        QString tinNumber {};
        QString address {};
        double creditLimit = 0.0; // 0 means no limit
        std::optional<QString> createdByUserId {};
        std::optional<QString> assignedToUserId {};
        std::optional<QDateTime> createdAt {};
        std::optional<QDateTime> updatedAt {};
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // A copy never changes the balance, the last transaction date or the times, and never
    // clears a user id: an absent change keeps the current value.
    struct Changes {
        std::optional<QString> id {};
        std::optional<QString> name {};
        std::optional<QString> phone {};
        std::optional<QString> email {};
        std::optional<QStringList> tags {};
        std::optional<bool> isOrganisation {};
        std::optional<QString> tinNumber {};
        std::optional<QString> address {};
        std::optional<double> creditLimit {};
        std::optional<QString> createdByUserId {};
        std::optional<QString> assignedToUserId {};
    };

    Customer() = default;
    explicit Customer(Fields fields);
    // Copies only: a moved-from customer still reads as one.
    Customer(const Customer&) = default;
    Customer& operator=(const Customer&) = default;

    static Customer fromFirestore(const QVariantMap& data, const QString& documentId);
    // The map of a save (also the sync payload). The balance is never part of it: it moves
    // only by increments.
    OrderedMap toFirestore() const;
    Customer copyWith(const Changes& changes) const;

    // The balance as a number; 0 when its text does not parse.
    double balanceAmount() const;
    bool isOverCreditLimit() const;
    double availableCredit() const;
    double creditUtilization() const;
    QString displaySubtitle() const;
    std::optional<QDateTime> lastPurchaseAt() const;
    // Whether a user limited to their own records may see this customer.
    bool isVisibleTo(const QString& uid) const;

    const Fields& fields() const { return *f_; }
    const QString& id() const { return f_->id; }
    const QString& name() const { return f_->name; }
    const QString& phone() const { return f_->phone; }
    const QString& email() const { return f_->email; }
    const QString& balance() const { return f_->balance; }
    const QString& lastTransactionDate() const { return f_->lastTransactionDate; }
    const QStringList& tags() const { return f_->tags; }
    bool isOrganisation() const { return f_->isOrganisation; }
    const QString& tinNumber() const { return f_->tinNumber; }
    const QString& address() const { return f_->address; }
    double creditLimit() const { return f_->creditLimit; }
    const std::optional<QString>& createdByUserId() const { return f_->createdByUserId; }
    const std::optional<QString>& assignedToUserId() const { return f_->assignedToUserId; }
    const std::optional<QDateTime>& createdAt() const { return f_->createdAt; }
    const std::optional<QDateTime>& updatedAt() const { return f_->updatedAt; }

    friend bool operator==(const Customer& a, const Customer& b) { return a.f_ == b.f_ || *a.f_ == *b.f_; }

private:
    // Shared between copies: lists copy customers by the thousand, and a copy never changes.
    std::shared_ptr<const Fields> f_ = empty();
    static const std::shared_ptr<const Fields>& empty();
};

} // namespace kivora
