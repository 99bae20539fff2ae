#pragma once

#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace kivora {

struct DebtType {
    static inline const QString receivable = QStringLiteral("receivable"); // the party owes us
    static inline const QString payable = QStringLiteral("payable"); // we owe the party
};

struct DebtStatus {
    static inline const QString current = QStringLiteral("current");
    static inline const QString paid = QStringLiteral("paid");
    static inline const QString writtenOff = QStringLiteral("written_off");
};

// Aging buckets by days overdue.
struct DebtAgingBucket {
    static inline const QString paid = QStringLiteral("paid");
    static inline const QString current = QStringLiteral("current");
    static inline const QString days0To30 = QStringLiteral("0-30");
    static inline const QString days31To60 = QStringLiteral("31-60");
    static inline const QString days61To90 = QStringLiteral("61-90");
    static inline const QString over90 = QStringLiteral("90+");
};

// An amount a party owes the business or the business owes a party, with optional simple or
// compound interest per day, week or month on the principal. Everything about its state is
// derived on demand from the fields and the current time; nothing derived is stored.
class Debt {
public:
    struct Fields {
        QString id {};
        QString partyName {};
        QString partyPhone {};
        QString partyId {}; // the party's customer record; empty when none
        QString type = DebtType::receivable;
        double originalAmount = 0.0;
        double paidAmount = 0.0;
        QString dueDate {}; // yyyy-MM-dd
        QString status = DebtStatus::current;
        QString invoiceRef {};
        QString note {};
        QString createdBy {};
        QString createdAt {};
        bool isWrittenOff = false;
        QString writeOffReason {};
        QString writtenOffBy {};
        QString writtenOffAt {};
        double interestRatePercent = 0.0; // per period; interest applies only above 0
        QString interestPeriod = QStringLiteral("monthly"); // daily, weekly, else monthly
        QString interestType = QStringLiteral("simple"); // compound, else simple
        QString loanDate {}; // interest runs from here, else from createdAt
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // The only fields a copy may replace.
    struct Changes {
        std::optional<bool> isWrittenOff {};
        std::optional<QString> note {};
        std::optional<double> paidAmount {};
        std::optional<QString> status {};
        std::optional<QString> writeOffReason {};
        std::optional<QString> writtenOffAt {};
        std::optional<QString> writtenOffBy {};
    };

    Debt() = default;
    explicit Debt(Fields fields);
    // Copies only: a moved-from debt still reads as one.
    Debt(const Debt&) = default;
    Debt& operator=(const Debt&) = default;

    // Reads older documents' keys as fallbacks. An amount or rate that is not a number, or an
    // "isWrittenOff" that is not a truth value, throws DocumentFormatError.
    static Debt fromFirestore(const QVariantMap& data, const QString& documentId);
    OrderedMap toFirestore() const;
    Debt copyWith(const Changes& changes) const;

    // Derived values at the given local time; the overloads without it use the clock.
    int interestPeriodsElapsed(const QDateTime& now) const;
    double accruedInterest(const QDateTime& now) const;
    double totalOwedWithInterest(const QDateTime& now) const;
    // What is still owed: principal plus interest less payments, never below 0.
    double outstandingAmount(const QDateTime& now) const;
    bool isFullyPaid(const QDateTime& now) const;
    double paidPercent(const QDateTime& now) const; // 0 to 1
    int daysOverdue(const QDateTime& now) const; // negative while more than a day ahead
    QString agingBucket(const QDateTime& now) const;

    int interestPeriodsElapsed() const
    {
        return interestPeriodsElapsed(QDateTime::currentDateTime());
    }
    double accruedInterest() const { return accruedInterest(QDateTime::currentDateTime()); }
    double totalOwedWithInterest() const
    {
        return totalOwedWithInterest(QDateTime::currentDateTime());
    }
    double outstandingAmount() const { return outstandingAmount(QDateTime::currentDateTime()); }
    bool isFullyPaid() const { return isFullyPaid(QDateTime::currentDateTime()); }
    double paidPercent() const { return paidPercent(QDateTime::currentDateTime()); }
    int daysOverdue() const { return daysOverdue(QDateTime::currentDateTime()); }
    QString agingBucket() const { return agingBucket(QDateTime::currentDateTime()); }

    bool isReceivable() const { return f_->type == DebtType::receivable; }
    bool isPayable() const { return f_->type == DebtType::payable; }

    // Due dates read in local time ahead of their debts, by text; opaque to callers.
    using DueTimes = QHash<QString, qint64>;
    static DueTimes readDueTimes(const QStringList& dueDates);
    // Reads what the derived values of each debt need from local time, once per distinct date
    // text (a list of thousands shares a few hundred dates); debts read before are skipped, and
    // due dates found in `read` are taken from there.
    static void readLocalTimes(const std::vector<Debt>& debts, const DueTimes& read = {});

    // The date text a document value gives: yyyy-MM-dd of a timestamp's local date, the text
    // form of any other value, "" for none.
    static QString dateFromFirestore(const QVariant& value);

    const Fields& fields() const { return *f_; }
    const QString& id() const { return f_->id; }
    const QString& partyName() const { return f_->partyName; }
    const QString& partyPhone() const { return f_->partyPhone; }
    const QString& partyId() const { return f_->partyId; }
    const QString& type() const { return f_->type; }
    double originalAmount() const { return f_->originalAmount; }
    double paidAmount() const { return f_->paidAmount; }
    const QString& dueDate() const { return f_->dueDate; }
    const QString& status() const { return f_->status; }
    const QString& invoiceRef() const { return f_->invoiceRef; }
    const QString& note() const { return f_->note; }
    const QString& createdBy() const { return f_->createdBy; }
    const QString& createdAt() const { return f_->createdAt; }
    bool isWrittenOff() const { return f_->isWrittenOff; }
    const QString& writeOffReason() const { return f_->writeOffReason; }
    const QString& writtenOffBy() const { return f_->writtenOffBy; }
    const QString& writtenOffAt() const { return f_->writtenOffAt; }
    double interestRatePercent() const { return f_->interestRatePercent; }
    const QString& interestPeriod() const { return f_->interestPeriod; }
    const QString& interestType() const { return f_->interestType; }
    const QString& loanDate() const { return f_->loanDate; }

    friend bool operator==(const Debt& a, const Debt& b) { return a.f_ == b.f_ || *a.f_ == *b.f_; }

private:
    // The fields and what is read from them in local time (slow), worked out on first use:
    // a record never changes, so neither do they.
    struct Record : Fields {
        explicit Record(Fields fields)
            : Fields(std::move(fields))
        {
        }
        static constexpr qint64 kUnread = std::numeric_limits<qint64>::min();
        static constexpr qint64 kNone = kUnread + 1;
        mutable std::atomic<qint64> dueMs { kUnread }; // the due date's local midnight
        mutable std::atomic<qint64> startMs { kUnread }; // when interest starts
        mutable std::atomic<qint64> startDay { 0 }; // its calendar date, as a Julian day
    };
    static qint64 readDue(const QString& text);
    static std::pair<qint64, qint64> readStart(const QString& text); // instant, Julian day
    const QString& startText() const { return f_->loanDate.isEmpty() ? f_->createdAt : f_->loanDate; }
    std::optional<qint64> dueMs() const;
    // The instant and calendar date interest runs from; none without a readable start.
    std::optional<std::pair<qint64, QDate>> interestStart() const;

    // Shared between copies: lists copy debts by the thousand, and a copy never changes.
    std::shared_ptr<const Record> f_ = empty();
    static const std::shared_ptr<const Record>& empty();
};

} // namespace kivora
