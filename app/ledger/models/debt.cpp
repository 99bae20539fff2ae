/*
 * Models a debt whose interest, balance and age are worked out from its fields and a given time.
 * Calls build on each other: elapsed periods give the interest, interest gives the total owed, and
 * that total decides the outstanding amount, whether the debt is paid and its aging bucket. Copies
 * of a debt share one constant record, which also caches the due and interest start instants once
 * parsed. That cache fills on first use or ahead of time in bulk through readLocalTimes, and both
 * routes store the same values.
 */
#include "ledger/models/debt.h"

#include "core/platform/cloud_timestamp.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivora {

namespace {

// Days are counted as fixed 24-hour spans between instants, not as calendar dates crossed.
constexpr qint64 kMillisPerDay = 24LL * 60 * 60 * 1000;

struct Instant {
    qint64 ms;
    QDate date;
};

// The instant and calendar date of `now`. A local time's instant is read through the C
// library, which is slow; lists ask it of thousands of debts at one `now`, so the last local
// time read on this thread is remembered.
Instant instantOf(const QDateTime& now)
{
    if (now.timeSpec() != Qt::LocalTime)
        return { now.toMSecsSinceEpoch(), now.date() };
    thread_local QDateTime lastNow;
    thread_local Instant last {};
    // The cached time starts out invalid, so the first call on each thread always reads. Being
    // thread-local, the pair needs no lock.
    if (!lastNow.isValid() || lastNow.timeSpec() != Qt::LocalTime || !(lastNow == now)) {
        last = { now.toMSecsSinceEpoch(), now.date() };
        lastNow = now;
    }
    return last;
}

} // namespace

Debt::Debt(Fields fields)
    : f_(std::make_shared<const Record>(std::move(fields)))
{
}

const std::shared_ptr<const Debt::Record>& Debt::empty()
{
    // Default-constructed debts all point at this one record, so f_ is never null and the
    // accessors can dereference it unchecked.
    static const std::shared_ptr<const Record> none = std::make_shared<const Record>(Fields());
    return none;
}

qint64 Debt::readDue(const QString& text)
{
    const auto due = CloudTime::parseIsoText(text);
    // Unreadable text gives kNone rather than kUnread, so a failed parse is remembered too and not
    // tried again on each call.
    return due && due->isValid() ? due->toMSecsSinceEpoch() : Record::kNone;
}

std::pair<qint64, qint64> Debt::readStart(const QString& text)
{
    const auto start = CloudTime::parseIsoText(text);
    if (!start || !start->isValid())
        return { Record::kNone, 0 };
    return { start->toMSecsSinceEpoch(), start->date().toJulianDay() };
}

std::optional<qint64> Debt::dueMs() const
{
    // Relaxed order is enough because this one number stands alone. Two threads may both find it
    // unread, but they parse the same text and store the same result.
    qint64 ms = f_->dueMs.load(std::memory_order_relaxed);
    if (ms == Record::kUnread) {
        ms = readDue(f_->dueDate);
        f_->dueMs.store(ms, std::memory_order_relaxed);
    }
    if (ms == Record::kNone)
        return std::nullopt;
    return ms;
}

std::optional<std::pair<qint64, QDate>> Debt::interestStart() const
{
    // The day is stored before the instant, which tells that both are read.
    qint64 ms = f_->startMs.load(std::memory_order_acquire);
    if (ms == Record::kUnread) {
        const auto [at, day] = readStart(startText());
        f_->startDay.store(day, std::memory_order_relaxed);
        // The release store pairs with the acquire load above: a thread that sees this instant
        // also sees the day stored before it.
        f_->startMs.store(at, std::memory_order_release);
        ms = at;
    }
    if (ms == Record::kNone)
        return std::nullopt;
    return std::pair { ms, QDate::fromJulianDay(f_->startDay.load(std::memory_order_relaxed)) };
}

Debt::DueTimes Debt::readDueTimes(const QStringList& dueDates)
{
    DueTimes read;
    read.reserve(dueDates.size());
    for (const QString& text : dueDates)
        if (!read.contains(text))
            read.insert(text, readDue(text));
    return read;
}

void Debt::readLocalTimes(const std::vector<Debt>& debts, const DueTimes& read)
{
    // Starts from the caller's times and adds any text not found there, leaving the caller's table
    // untouched.
    DueTimes dues = read;
    QHash<QString, std::pair<qint64, qint64>> starts;
    for (const Debt& d : debts) {
        const Record& r = *d.f_;
        // Copies share a record, so a debt that appears twice in the list, or was read through
        // another copy, is not read again.
        if (r.dueMs.load(std::memory_order_relaxed) == Record::kUnread) {
            auto due = dues.constFind(r.dueDate);
            if (due == dues.constEnd())
                due = dues.insert(r.dueDate, readDue(r.dueDate));
            r.dueMs.store(*due, std::memory_order_relaxed);
        }
        // Only interest reads the start.
        if (r.interestRatePercent > 0 && r.startMs.load(std::memory_order_acquire) == Record::kUnread) {
            const QString& text = d.startText();
            auto start = starts.constFind(text);
            if (start == starts.constEnd())
                start = starts.insert(text, readStart(text));
            // Same order as in interestStart, day first and then instant, since another thread may
            // be reading this record meanwhile.
            r.startDay.store(start->second, std::memory_order_relaxed);
            r.startMs.store(start->first, std::memory_order_release);
        }
    }
}

QString Debt::dateFromFirestore(const QVariant& value)
{
    // The checks run from most to least specific: a timestamp and a date-time are reduced to their
    // local date, and only what is left is taken as text.
    if (!CloudValue::isPresent(value))
        return {};
    if (const auto ts = CloudTimestamp::fromVariant(value))
        return CloudTime::localDateText(*ts);
    if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return CloudValue::text(value);
}

Debt Debt::fromFirestore(const QVariantMap& data, const QString& documentId)
{
    using V = CloudValue;
    Fields f;
    f.id = documentId;
    // originalAmount must be a number if present. The fallback key amount is parsed from its text
    // instead, and gives 0 when that fails.
    if (const auto original = V::strictNumber(data, "originalAmount"))
        f.originalAmount = *original;
    else
        f.originalAmount = Money::parseOr(V::text(data.value(QStringLiteral("amount"))), 0.0);
    // Case and outer spaces are ignored, so " Payable " reads as payable. Any other unknown word
    // becomes receivable, which leaves a debt read here with one of the two known types.
    const QString type = V::textOf(data, { "type" }, DebtType::receivable).trimmed().toLower();
    f.type = type == DebtType::payable ? DebtType::payable : DebtType::receivable;
    f.partyName = V::textOf(data, { "partyName", "customerName" });
    f.partyPhone = V::textOf(data, { "partyPhone", "customerPhone" });
    f.partyId = V::textOf(data, { "partyId", "customerId" });
    if (const auto paid = V::strictNumber(data, "paidAmount"))
        f.paidAmount = *paid;
    else
        f.paidAmount = V::strictNumber(data, "amountPaid").value_or(0.0);
    f.dueDate = dateFromFirestore(data.value(QStringLiteral("dueDate")));
    f.status = V::textOf(data, { "status" }, DebtStatus::current);
    f.invoiceRef = V::textOf(data, { "invoiceRef", "invoiceNumber" });
    f.note = V::textOf(data, { "note" });
    f.createdBy = V::textOf(data, { "createdBy" });
    f.createdAt = dateFromFirestore(data.value(QStringLiteral("createdAt")));
    f.isWrittenOff = V::strictBool(data, "isWrittenOff", false);
    f.writeOffReason = V::textOf(data, { "writeOffReason" });
    f.writtenOffBy = V::textOf(data, { "writtenOffBy" });
    f.writtenOffAt = V::textOf(data, { "writtenOffAt" });
    f.interestRatePercent = V::strictNumber(data, "interestRatePercent").value_or(0.0);
    f.interestPeriod = V::textOf(data, { "interestPeriod" }, QStringLiteral("monthly"));
    f.interestType = V::textOf(data, { "interestType" }, QStringLiteral("simple"));
    f.loanDate = V::textOf(data, { "loanDate" });
    return Debt(std::move(f));
}

OrderedMap Debt::toFirestore() const
{
    // Optional texts are written only when not empty, and the write-off and interest groups only
    // when they apply. A reader fills the missing keys with the same defaults, so leaving them out
    // loses nothing for a debt that has no write-off or interest.
    OrderedMap map;
    map.insert(QStringLiteral("partyName"), f_->partyName);
    if (!f_->partyPhone.isEmpty())
        map.insert(QStringLiteral("partyPhone"), f_->partyPhone);
    if (!f_->partyId.isEmpty())
        map.insert(QStringLiteral("partyId"), f_->partyId);
    map.insert(QStringLiteral("type"), f_->type);
    map.insert(QStringLiteral("originalAmount"), Money::finiteOr(f_->originalAmount));
    map.insert(QStringLiteral("paidAmount"), Money::finiteOr(f_->paidAmount));
    map.insert(QStringLiteral("dueDate"), f_->dueDate);
    map.insert(QStringLiteral("status"), f_->status);
    if (!f_->invoiceRef.isEmpty())
        map.insert(QStringLiteral("invoiceRef"), f_->invoiceRef);
    if (!f_->note.isEmpty())
        map.insert(QStringLiteral("note"), f_->note);
    if (!f_->createdBy.isEmpty())
        map.insert(QStringLiteral("createdBy"), f_->createdBy);
    if (!f_->createdAt.isEmpty())
        map.insert(QStringLiteral("createdAt"), f_->createdAt);
    if (f_->isWrittenOff) {
        map.insert(QStringLiteral("isWrittenOff"), true);
        map.insert(QStringLiteral("writeOffReason"), f_->writeOffReason);
        map.insert(QStringLiteral("writtenOffBy"), f_->writtenOffBy);
        map.insert(QStringLiteral("writtenOffAt"), f_->writtenOffAt);
    }
    if (Money::finiteOr(f_->interestRatePercent) > 0) {
        map.insert(QStringLiteral("interestRatePercent"), f_->interestRatePercent);
        map.insert(QStringLiteral("interestPeriod"), f_->interestPeriod);
        map.insert(QStringLiteral("interestType"), f_->interestType);
        if (!f_->loanDate.isEmpty())
            map.insert(QStringLiteral("loanDate"), f_->loanDate);
    }
    return map;
}

Debt Debt::copyWith(const Changes& c) const
{
    // The copy gets a record of its own with its times unread, so they are parsed again when next
    // needed. The original and its other copies keep the old record.
    Fields f = *f_;
    if (c.isWrittenOff)
        f.isWrittenOff = *c.isWrittenOff;
    if (c.note)
        f.note = *c.note;
    if (c.paidAmount)
        f.paidAmount = *c.paidAmount;
    if (c.status)
        f.status = *c.status;
    if (c.writeOffReason)
        f.writeOffReason = *c.writeOffReason;
    if (c.writtenOffAt)
        f.writtenOffAt = *c.writtenOffAt;
    if (c.writtenOffBy)
        f.writtenOffBy = *c.writtenOffBy;
    return Debt(std::move(f));
}

int Debt::interestPeriodsElapsed(const QDateTime& now) const
{
    // The negated comparison also turns away a NaN rate. A written-off or paid debt counts no
    // periods at any time, so its interest drops to 0 and the total owed falls back to the
    // principal.
    if (!(f_->interestRatePercent > 0) || f_->isWrittenOff || f_->status == DebtStatus::paid)
        return 0;
    const auto start = interestStart();
    if (!start || !now.isValid())
        return 0;
    const Instant at = instantOf(now);
    if (!(at.ms > start->first))
        return 0;
    // Only whole days count: 47 hours after the start is 1 day, and 13 days make 1 week below.
    const qint64 days = (at.ms - start->first) / kMillisPerDay;
    const auto clampInt = [](qint64 v) {
        return static_cast<int>(std::min<qint64>(v, std::numeric_limits<int>::max()));
    };
    if (f_->interestPeriod == QLatin1String("daily"))
        return clampInt(days);
    if (f_->interestPeriod == QLatin1String("weekly"))
        return clampInt(days / 7);
    // Calendar months; the start keeps the calendar fields it was written in.
    const QDate n = at.date;
    const QDate s = start->second;
    // From 2025-01-31 to 2025-03-01 the month difference is 2, but day 1 is before day 31, so 1
    // month has elapsed. On 2025-02-28 the count is still 0.
    int months = 12 * (n.year() - s.year()) + (n.month() - s.month());
    if (n.day() < s.day())
        --months;
    // The start's date is in the offset it was written in, so it can be later than the local date
    // even though its instant has passed. That would give -1 without this floor.
    return std::max(months, 0);
}

double Debt::accruedInterest(const QDateTime& now) const
{
    if (!(f_->interestRatePercent > 0))
        return 0.0;
    const int n = interestPeriodsElapsed(now);
    if (n == 0)
        return 0.0;
    // For 100000 at 10 percent over 3 periods, simple interest is 30000 and compound interest is
    // 100000 * (1.331 - 1), or 33100.
    const double rate = f_->interestRatePercent / 100.0;
    const double interest = f_->interestType == QLatin1String("compound")
        ? f_->originalAmount * (std::pow(1.0 + rate, n) - 1.0)
        : f_->originalAmount * rate * n;
    // Decades of daily compounding can overflow; a finite figure keeps sums free of NaN.
    if (std::isnan(interest))
        return 0.0;
    // An infinite result becomes the largest finite double.
    return std::clamp(
        interest, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

double Debt::totalOwedWithInterest(const QDateTime& now) const
{
    return f_->originalAmount + accruedInterest(now);
}

double Debt::outstandingAmount(const QDateTime& now) const
{
    // Paying more than is owed gives 0 here, not a credit.
    const double owed = totalOwedWithInterest(now) - f_->paidAmount;
    return owed > 0 ? owed : 0.0;
}

bool Debt::isFullyPaid(const QDateTime& now) const
{
    // The amounts alone decide this, not the status field, except that a paid status stops
    // interest and so lowers the total compared.
    return f_->paidAmount >= totalOwedWithInterest(now);
}

double Debt::paidPercent(const QDateTime& now) const
{
    const double total = totalOwedWithInterest(now);
    // Guards the division: a zero, negative or NaN total gives 0.
    if (!(total > 0))
        return 0.0;
    return std::clamp(f_->paidAmount / total, 0.0, 1.0);
}

// A debt due in 36 hours gives -1, one due in 12 hours gives 0, and one due 36 hours ago gives 1.
// A missing or unreadable due date also gives 0.
int Debt::daysOverdue(const QDateTime& now) const
{
    const auto due = dueMs();
    if (!due || !now.isValid())
        return 0;
    // Integer division truncates toward zero, as the count requires.
    const qint64 days = (instantOf(now).ms - *due) / kMillisPerDay;
    return static_cast<int>(
        std::clamp<qint64>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString Debt::agingBucket(const QDateTime& now) const
{
    // This comes before the age check, so a settled or written-off debt lands in the paid bucket
    // however late it is.
    if (f_->isWrittenOff || isFullyPaid(now))
        return DebtAgingBucket::paid;
    const int d = daysOverdue(now);
    // Not yet due, less than a full day late and no readable due date all count as current, so the
    // 0-30 bucket really holds days 1 to 30.
    if (d < 1)
        return DebtAgingBucket::current;
    if (d <= 30)
        return DebtAgingBucket::days0To30;
    if (d <= 60)
        return DebtAgingBucket::days31To60;
    if (d <= 90)
        return DebtAgingBucket::days61To90;
    return DebtAgingBucket::over90;
}

} // namespace kivora
