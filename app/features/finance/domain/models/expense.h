#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace kivora {

// One expense of the business. The amount stays text as entered or received; only the local
// row holds it as a number.
class Expense {
public:
    struct Fields {
        QString id {};
        QString category = QStringLiteral("other"); // a built-in id or a custom category's id
        QString amount = QStringLiteral("0");
        QString date {}; // yyyy-MM-dd
        QString note {};
        QString recipient {};
        bool isRecurring = false;
        QString recurrenceType {}; // weekly or monthly when recurring
        QString nextDueDate {};
        QString templateId {};
        QString receiptUrl {};
        QString paymentMethod = QStringLiteral("cash");
        QString paymentAccountId {};
        QString status = QStringLiteral("approved");
        QString approvedBy {};
        QString createdBy {};
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    struct Changes {
        std::optional<QString> id {};
        std::optional<QString> category {};
        std::optional<QString> amount {};
        std::optional<QString> date {};
        std::optional<QString> note {};
        std::optional<QString> recipient {};
        std::optional<bool> isRecurring {};
        std::optional<QString> recurrenceType {};
        std::optional<QString> nextDueDate {};
        std::optional<QString> templateId {};
        std::optional<QString> receiptUrl {};
        std::optional<QString> paymentMethod {};
        std::optional<QString> paymentAccountId {};
        std::optional<QString> status {};
        std::optional<QString> approvedBy {};
        std::optional<QString> createdBy {};
    };

    Expense();
    explicit Expense(Fields fields);
    // Copied, never moved from: an expense always holds its fields.
    Expense(const Expense&) = default;
    Expense& operator=(const Expense&) = default;

    // Any value is read as its text; an "isRecurring" that is not a truth value throws
    // DocumentFormatError.
    static Expense fromFirestore(const QVariantMap& data, const QString& documentId);
    // In the document's fixed key order, the checksummed payload's order too.
    OrderedMap toFirestore() const;
    Expense copyWith(const Changes& changes) const;

    // The amount as a number for totals; 0 when its text is not a number.
    double amountValue() const;

    const Fields& fields() const { return *f_; }
    const QString& id() const { return f_->id; }
    const QString& category() const { return f_->category; }
    const QString& amount() const { return f_->amount; }
    const QString& date() const { return f_->date; }
    const QString& note() const { return f_->note; }
    const QString& recipient() const { return f_->recipient; }
    bool isRecurring() const { return f_->isRecurring; }
    const QString& recurrenceType() const { return f_->recurrenceType; }
    const QString& nextDueDate() const { return f_->nextDueDate; }
    const QString& templateId() const { return f_->templateId; }
    const QString& receiptUrl() const { return f_->receiptUrl; }
    const QString& paymentMethod() const { return f_->paymentMethod; }
    const QString& paymentAccountId() const { return f_->paymentAccountId; }
    const QString& status() const { return f_->status; }
    const QString& approvedBy() const { return f_->approvedBy; }
    const QString& createdBy() const { return f_->createdBy; }

    // The very same value (a copy of it), without comparing the fields.
    bool isSameValue(const Expense& other) const { return f_ == other.f_; }

    friend bool operator==(const Expense& a, const Expense& b) { return a.f_ == b.f_ || *a.f_ == *b.f_; }

private:
    // Shared and never changed: a month of expenses is copied through several layers of
    // providers and models, each copy one count instead of sixteen texts.
    std::shared_ptr<const Fields> f_;
};

} // namespace kivora
