#include "features/reports/data/report_source_reader.h"
#include "features/reports/data/side_by_side.h"

#include "core/database/connection.h"
#include "core/database/database_errors.h"
#include "core/database/raw_rows.h"
#include "core/platform/cloud_timestamp.h"
#include "features/inventory/domain/models/inventory_item.h"
#include "features/reports/domain/report_trend.h"
#include "features/reports/domain/text_blocks.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivora {

namespace {

// Statuses, methods, categories and customer names repeat over thousands of rows: one shared
// copy of each saves an allocation per row. A column holds a handful of codes, looked up by a
// short scan; past that the texts go to an open-addressed table, as a name is looked up per row.
class TextPool {
public:
    QString get(QByteArrayView bytes)
    {
        if (slots_.empty()) {
            for (const auto& [key, text] : few_) {
                if (same(key, bytes)) {
                    return text;
                }
            }
            if (few_.size() < kFew) {
                few_.emplace_back(bytes.toByteArray(), QString::fromUtf8(bytes));
                return few_.back().second;
            }
            grow();
        }
        const std::uint64_t hash = hashOf(bytes);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                break;
            }
            if (slot.hash == hash && same(slot.key, bytes)) {
                return slot.text;
            }
        }
        if (2 * (used_ + 1) > slots_.size()) {
            grow();
        }
        Slot& slot = place(hash);
        slot = { hash, bytes.toByteArray(), QString::fromUtf8(bytes), true };
        ++used_;
        return slot.text;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        QByteArray key;
        QString text;
        bool used = false;
    };

    static bool same(const QByteArray& key, QByteArrayView bytes)
    {
        return key.size() == bytes.size()
            && std::memcmp(key.constData(), bytes.data(), std::size_t(bytes.size())) == 0;
    }

    // FNV-1a, started from the process's hash seed: the texts are short.
    static std::uint64_t hashOf(QByteArrayView bytes)
    {
        std::uint64_t hash = 14695981039346656037ULL ^ QHashSeed::globalSeed();
        for (const char c : bytes) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        return hash ^ (hash >> 32);
    }

    Slot& place(std::uint64_t hash)
    {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            if (!slots_[i].used) {
                return slots_[i];
            }
        }
    }

    // Doubles the table and moves every text in, the few first.
    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot {});
        mask_ = slots_.size() - 1;
        for (Slot& slot : old) {
            if (slot.used) {
                place(slot.hash) = std::move(slot);
            }
        }
        for (auto& [key, text] : few_) {
            const std::uint64_t hash = hashOf(key);
            place(hash) = { hash, std::move(key), std::move(text), true };
            ++used_;
        }
        few_.clear();
    }

    static constexpr std::size_t kFew = 8;
    std::vector<std::pair<QByteArray, QString>> few_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

// The local midnights the clocks of one read have asked for, shared by the parts read side by
// side: each day goes to the time zone once, not once per part. The days the rows span are
// filled before the parts start, so those are read without the lock.
class SharedMidnights {
public:
    // Asking the time zone costs more than the rest of a day's work: where the local offset
    // stays the same over the whole span (the zone names no change in it, and the ends and a day
    // every four weeks agree) every midnight is that offset from the day's start in UTC.
    void fill(qint64 firstDay, qint64 lastDay)
    {
        first_ = firstDay;
        span_.clear();
        span_.reserve(static_cast<std::size_t>(std::max<qint64>(0, lastDay - firstDay + 1)));
        const std::optional<qint64> offset = steadyOffset(firstDay, lastDay);
        for (qint64 day = firstDay; day <= lastDay; ++day) {
            span_.push_back(offset ? day * kDayMs - *offset : convert(day));
        }
    }

    qint64 of(qint64 epochDay)
    {
        if (epochDay >= first_ && epochDay - first_ < static_cast<qint64>(span_.size())) {
            return span_[static_cast<std::size_t>(epochDay - first_)];
        }
        const std::lock_guard lock(mutex_);
        const auto it = known_.find(epochDay);
        if (it != known_.end()) {
            return it->second;
        }
        const qint64 midnight = convert(epochDay);
        known_.emplace(epochDay, midnight);
        return midnight;
    }

private:
    static constexpr qint64 kDayMs = 86'400'000;
    static constexpr qint64 kSampleDays = 28;

    static qint64 convert(qint64 epochDay)
    {
        return QDateTime(QDate(1970, 1, 1).addDays(epochDay), QTime(0, 0), Qt::LocalTime)
            .toMSecsSinceEpoch();
    }

    // How far every local midnight of the days lies before the day's start in UTC, if the same.
    static std::optional<qint64> steadyOffset(qint64 firstDay, qint64 lastDay)
    {
        if (lastDay < firstDay) {
            return std::nullopt;
        }
        const qint64 offset = firstDay * kDayMs - convert(firstDay);
        const auto agrees = [offset](qint64 day) { return day * kDayMs - convert(day) == offset; };
        if (!agrees(lastDay)) {
            return std::nullopt;
        }
        const QTimeZone zone = QTimeZone::systemTimeZone();
        if (!zone.isValid()
            || !zone.transitions(QDateTime::fromMSecsSinceEpoch(firstDay * kDayMs - kDayMs, Qt::UTC),
                        QDateTime::fromMSecsSinceEpoch(lastDay * kDayMs + 2 * kDayMs, Qt::UTC))
                    .isEmpty()) {
            return std::nullopt;
        }
        for (qint64 day = firstDay + kSampleDays; day < lastDay; day += kSampleDays) {
            if (!agrees(day)) {
                return std::nullopt;
            }
        }
        return offset;
    }

    qint64 first_ = 0;
    std::vector<qint64> span_; // local midnight of day first_ + i
    std::mutex mutex_;
    std::unordered_map<qint64, qint64> known_;
};

// Turns the rows' local date-time texts into instants as the tolerant ISO reader does. The
// fixed forms the database writes ("2026-03-05", "2026-03-05T14:30:00", with ".250") are read
// from the bytes, and the time zone is asked once per local day instead of once per row; any
// other text goes to the tolerant reader.
class LocalClock {
public:
    explicit LocalClock(SharedMidnights& shared)
        : shared_(shared)
    {
    }

    std::optional<qint64> epochMs(QByteArrayView text)
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
        const qsizetype n = text.size();
        const bool fixedForm = (n == 10 || n == 19 || n == 23) && digits(text, 0, 4, year)
            && text[4] == '-' && digits(text, 5, 2, month) && text[7] == '-'
            && digits(text, 8, 2, day)
            && (n == 10
                || (text[10] == 'T' && digits(text, 11, 2, hour) && text[13] == ':'
                    && digits(text, 14, 2, minute) && text[16] == ':' && digits(text, 17, 2, second)
                    && (n == 19 || (text[19] == '.' && digits(text, 20, 3, ms)))))
            && hour < 24 && minute < 60 && second < 60 && isCalendarDay(year, month, day);
        if (!fixedForm) {
            return tolerant(text);
        }
        // A day whose next midnight is not 24 hours later changes its offset: it is read row
        // by row. Every other day needs only its midnight, which also ends the day before.
        const qint64 epochDay = daysSinceEpoch(year, month, day);
        const qint64 midnight = localMidnight(epochDay);
        if (localMidnight(epochDay + 1) - midnight != 24 * kHourMs) {
            // A time the clocks skip is no time.
            const QDateTime at(
                QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime);
            if (!at.isValid()) {
                return std::nullopt;
            }
            return at.toMSecsSinceEpoch();
        }
        return midnight + hour * kHourMs + (minute * 60 + second) * 1000 + ms;
    }

    // The calendar day a text starting "yyyy-MM-dd" names, as days from 1970-01-01.
    static std::optional<qint64> dayOf(QByteArrayView text)
    {
        int year = 0, month = 0, day = 0;
        if (text.size() >= 10 && digits(text, 0, 4, year) && text[4] == '-'
            && digits(text, 5, 2, month) && text[7] == '-' && digits(text, 8, 2, day)
            && isCalendarDay(year, month, day)) {
            return daysSinceEpoch(year, month, day);
        }
        return std::nullopt;
    }

private:
    static constexpr qint64 kHourMs = 3'600'000;
    static constexpr qint64 kUnknown = std::numeric_limits<qint64>::min();
    // The days of a business's records lie within a few years: a flat table over them is
    // cheaper than a hash. Dates far outside go to the hash.
    static constexpr qint64 kMaxSpanDays = 40 * 366;
    static constexpr qint64 kSlackDays = 366;

    qint64 localMidnight(qint64 epochDay)
    {
        qint64& midnight = midnightOf(epochDay);
        if (midnight == kUnknown) {
            midnight = shared_.of(epochDay);
        }
        return midnight;
    }

    qint64& midnightOf(qint64 epochDay)
    {
        const auto size = static_cast<qint64>(days_.size());
        if (epochDay >= first_ && epochDay < first_ + size) {
            return days_[static_cast<std::size_t>(epochDay - first_)];
        }
        const qint64 low
            = size == 0 ? epochDay - kSlackDays : std::min(first_, epochDay - kSlackDays);
        const qint64 high
            = size == 0 ? epochDay + kSlackDays : std::max(first_ + size, epochDay + kSlackDays);
        if (high - low > kMaxSpanDays) {
            auto it = far_.find(epochDay);
            if (it == far_.end()) {
                it = far_.insert(epochDay, kUnknown);
            }
            return *it;
        }
        std::vector<qint64> grown(static_cast<std::size_t>(high - low), kUnknown);
        std::copy(days_.begin(), days_.end(), grown.begin() + (first_ - low) * (size != 0));
        days_ = std::move(grown);
        first_ = low;
        return days_[static_cast<std::size_t>(epochDay - first_)];
    }

    static bool digits(QByteArrayView text, qsizetype from, qsizetype count, int& value)
    {
        value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        return true;
    }

    // Year 0 does not exist in the calendar the tolerant reader uses.
    static bool isCalendarDay(int year, int month, int day)
    {
        static constexpr int kLengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        if (year < 1 || month < 1 || month > 12 || day < 1) {
            return false;
        }
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return day <= kLengths[month - 1] + (month == 2 && leap ? 1 : 0);
    }

    // Days from 1970-01-01 in the proleptic Gregorian calendar.
    static qint64 daysSinceEpoch(int year, int month, int day)
    {
        const qint64 y = month <= 2 ? year - 1 : year;
        const qint64 era = (y >= 0 ? y : y - 399) / 400;
        const qint64 yearOfEra = y - era * 400;
        const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    static std::optional<qint64> tolerant(QByteArrayView text)
    {
        const std::optional<QDateTime> date = CloudTime::parseIsoText(QString::fromUtf8(text));
        if (!date || !date->isValid()) {
            return std::nullopt;
        }
        return date->toMSecsSinceEpoch();
    }

    SharedMidnights& shared_;
    std::vector<qint64> days_; // local midnight of day first_ + i
    qint64 first_ = 0;
    QHash<qint64, qint64> far_;
};

// Local midnight of `from`, or none for every row.
std::optional<qint64> fromMs(const QDate& from)
{
    if (!from.isValid()) {
        return std::nullopt;
    }
    return QDateTime(from, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

bool before(const std::optional<qint64>& dateMs, const std::optional<qint64>& from)
{
    return from && (!dateMs || *dateMs < *from);
}

// Sales and their lines are read in parts by rowid once there are enough rows, side by side on
// read-only connections of their own; each part keeps its records in storage order.
constexpr qint64 kRowsPerPart = 12'000;
constexpr int kMostParts = 8;
// The cash ledger's parts are read on at most this many connections.
constexpr std::size_t kLedgerConnections = 6;

// Inclusive rowid bounds of one part.
struct RowidSpan {
    qint64 first = 0;
    qint64 last = -1;
};

// `sql` yields the table's lowest and highest rowid, each by its own look-up: one query with
// both aggregates would scan the table.
std::vector<RowidSpan> splitRowids(sqlite3* db, const char* sql, int parts)
{
    RawRows q(db, sql);
    if (!q.next() || sqlite3_column_type(q.handle(), 0) == SQLITE_NULL) {
        return { RowidSpan {} };
    }
    const qint64 low = q.integer(0);
    const qint64 high = q.integer(1);
    // Rowids below 0 are none SQLite gives; such a table is read in one part.
    if (low < 0) {
        return { RowidSpan { low, high } };
    }
    if (parts <= 0) {
        parts = static_cast<int>(std::clamp<qint64>((high - low) / kRowsPerPart, 1, kMostParts));
    }
    std::vector<RowidSpan> spans;
    const qint64 width = (high - low) / parts + 1;
    for (qint64 first = low; first <= high; first += width) {
        spans.push_back({ first, std::min(high, first + width - 1) });
        if (high - first < width) {
            break;
        }
    }
    return spans;
}

// A row's creation time and its place in its part.
struct CreationKey {
    qint64 createdAt;
    std::uint32_t row;
};

// Whether a record may be moved by copying its bytes, its source then freed unread: each of its
// members may (numbers, and QString and QList, whose bytes only point at shared data).
template <class T> constexpr bool kMovesAsBytes = false;
template <> constexpr bool kMovesAsBytes<ReportSale> = true;
template <> constexpr bool kMovesAsBytes<ReportCashMove> = true;
template <> constexpr bool kMovesAsBytes<ReportExpense> = true;

// A part's records. Placing them in the list in their order is bound by memory traffic: where
// they move as bytes, they are copied, and the part's copies are freed without a pass over them.
template <class T> class PartRecords {
public:
    using value_type = T;

    PartRecords() = default;
    ~PartRecords() { clear(); }
    PartRecords(PartRecords&& other) noexcept
        : data_(std::exchange(other.data_, nullptr))
        , size_(std::exchange(other.size_, 0))
        , capacity_(std::exchange(other.capacity_, 0))
    {
    }
    PartRecords& operator=(PartRecords&& other) noexcept
    {
        if (this != &other) {
            clear();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    PartRecords(const PartRecords&) = delete;
    PartRecords& operator=(const PartRecords&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    void reserve(std::size_t n)
    {
        if (n <= capacity_) {
            return;
        }
        T* grown = static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
        for (std::size_t i = 0; i < size_; ++i) {
            new (grown + i) T(std::move(data_[i]));
            data_[i].~T();
        }
        release();
        data_ = grown;
        capacity_ = n;
    }
    void push_back(T&& record)
    {
        if (size_ == capacity_) {
            reserve(std::max<std::size_t>(16, 2 * capacity_));
        }
        new (data_ + size_) T(std::move(record));
        ++size_;
    }
    // Frees the records whose bytes were all copied out, without reading them again.
    void forgetCopied()
    {
        static_assert(kMovesAsBytes<T>);
        release();
        size_ = 0;
        capacity_ = 0;
    }

private:
    void clear()
    {
        std::destroy_n(data_, size_);
        release();
        size_ = 0;
        capacity_ = 0;
    }
    void release()
    {
        if (data_ != nullptr) {
            ::operator delete(data_, std::align_val_t(alignof(T)));
            data_ = nullptr;
        }
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

template <class T> struct Part {
    PartRecords<T> rows;
    std::vector<qint64> createdAt; // one per row, until sorted
    std::vector<CreationKey> sorted; // newest first
    ReportDateSpan dates;

    // Room for a row per rowid of `span`: rowids are dense as SQLite gives them, and a sparse
    // span reserves no more than a few parts.
    void reserveFor(const RowidSpan& span)
    {
        const qint64 width = span.last - span.first;
        rows.reserve(width < 0 ? 0 : static_cast<std::size_t>(std::min<qint64>(width, 8 * kRowsPerPart) + 1));
        createdAt.reserve(rows.capacity());
    }

    // Done by the thread that read the part, while others still read theirs.
    void sort()
    {
        sorted.resize(createdAt.size());
        for (std::uint32_t i = 0; i < sorted.size(); ++i) {
            sorted[i] = { createdAt[i], i };
        }
        // Newest first; among equals the earlier stored row.
        std::sort(sorted.begin(), sorted.end(), [](const CreationKey& a, const CreationKey& b) {
            return a.createdAt > b.createdAt || (a.createdAt == b.createdAt && a.row < b.row);
        });
        createdAt = {};
    }
};

// The lists' order: newest created first, rows created together in storage order. Each part is
// sorted by itself, then the list is cut into `slices` slices of creation times, each merged
// from the parts and moved into its place on a thread of its own: rows created together fall
// in one slice, and the list's fresh memory is first touched side by side.
template <class P> auto inCreationOrder(std::vector<P>& parts, std::size_t slices)
{
    using T = typename decltype(P::rows)::value_type;
    using Key = CreationKey;
    std::vector<std::function<void()>> jobs;
    std::size_t count = 0;
    for (const P& part : parts) {
        count += part.sorted.size();
    }
    if (count == 0) {
        return QList<T>();
    }

    // Slice s holds the rows created after bounds[s + 1] and up to bounds[s]; the bounds are
    // creation times spread over samples of every part, so that parts of different times
    // (rows stored as they were created) still give slices of like size.
    slices = std::max<std::size_t>(1, slices);
    std::vector<qint64> samples;
    for (const P& part : parts) {
        const std::size_t n = part.sorted.size();
        const std::size_t taken = n == 0 ? 0 : std::min(n, std::max<std::size_t>(1, 1024 * n / count));
        for (std::size_t j = 0; j < taken; ++j) {
            samples.push_back(part.sorted[n * j / taken].createdAt);
        }
    }
    std::sort(samples.begin(), samples.end(), std::greater<>());
    std::vector<qint64> bounds(slices + 1);
    bounds.front() = std::numeric_limits<qint64>::max();
    bounds.back() = std::numeric_limits<qint64>::min();
    for (std::size_t s = 1; s < slices; ++s) {
        bounds[s] = samples[samples.size() * s / slices];
    }
    // starts[s][p]: the first row of part p in slice s; the last slice ends at the part's end.
    std::vector<std::vector<std::size_t>> starts(slices + 1, std::vector<std::size_t>(parts.size()));
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::vector<Key>& sorted = parts[p].sorted;
        starts.back()[p] = sorted.size();
        for (std::size_t s = 1; s < slices; ++s) {
            starts[s][p] = static_cast<std::size_t>(
                std::partition_point(sorted.begin(), sorted.end(),
                    [bound = bounds[s]](const Key& k) { return k.createdAt > bound; })
                - sorted.begin());
        }
    }

    QArrayDataPointer<T> list(QTypedArrayData<T>::allocate(static_cast<qsizetype>(count)));
    Q_CHECK_PTR(list.data());
    T* out = list.data();
    // Each slice merges the parts by a heap of the next row of each: newest first, among equals
    // the earlier part, which holds the earlier rows. The jobs neither allocate nor throw: every
    // record they place is one the list holds.
    struct Next {
        qint64 createdAt;
        std::size_t part;
        bool before(const Next& other) const
        {
            return createdAt > other.createdAt || (createdAt == other.createdAt && part < other.part);
        }
    };
    std::vector<std::vector<std::size_t>> cursors(starts.begin(), starts.end() - 1);
    std::vector<std::vector<Next>> heaps(slices);
    for (std::size_t s = 0; s < slices; ++s) {
        heaps[s].reserve(parts.size());
    }
    for (std::size_t s = 0; s < slices; ++s) {
        jobs.push_back([&parts, &starts, &cursors, &heaps, out, s] {
            std::vector<std::size_t>& next = cursors[s];
            const std::vector<std::size_t>& ends = starts[s + 1];
            std::vector<Next>& heap = heaps[s];
            std::size_t at = 0;
            for (std::size_t p = 0; p < parts.size(); ++p) {
                at += next[p];
                if (next[p] != ends[p]) {
                    heap.push_back({ parts[p].sorted[next[p]].createdAt, p });
                }
            }
            std::make_heap(heap.begin(), heap.end(), [](const Next& a, const Next& b) { return b.before(a); });
            while (!heap.empty()) {
                const std::size_t p = heap.front().part;
                P& part = parts[p];
                const std::size_t i = next[p]++;
                if (i + 8 < ends[p]) {
                    __builtin_prefetch(&part.rows[part.sorted[i + 8].row]);
                }
                T& record = part.rows[part.sorted[i].row];
                if constexpr (kMovesAsBytes<T>) {
                    std::memcpy(static_cast<void*>(out + at++), static_cast<const void*>(&record), sizeof(T));
                } else {
                    new (out + at++) T(std::move(record));
                }
                // The part's next row, or its last heap entry, takes the top and sinks.
                if (next[p] != ends[p]) {
                    heap.front().createdAt = part.sorted[next[p]].createdAt;
                } else {
                    heap.front() = heap.back();
                    heap.pop_back();
                }
                for (std::size_t k = 0;;) {
                    std::size_t first = k;
                    for (const std::size_t child : { 2 * k + 1, 2 * k + 2 }) {
                        if (child < heap.size() && heap[child].before(heap[first])) {
                            first = child;
                        }
                    }
                    if (first == k) {
                        break;
                    }
                    std::swap(heap[k], heap[first]);
                    k = first;
                }
            }
        });
    }
    runSideBySide(jobs);
    list.size = static_cast<qsizetype>(count);

    // The parts' records are freed side by side, a share of the parts on each thread.
    jobs.clear();
    for (std::size_t s = 0; s < std::min(slices, parts.size()); ++s) {
        jobs.push_back([&parts, s, slices] {
            for (std::size_t p = s; p < parts.size(); p += slices) {
                if constexpr (kMovesAsBytes<T>) {
                    parts[p].rows.forgetCopied();
                }
                parts[p] = P {};
            }
        });
    }
    runSideBySide(jobs);
    return QList<T>(std::move(list));
}

struct SalePart : Part<ReportSale> {
    // The VAT of the sales left out, dated before `from`.
    VatTotals earlier;
    // The rows whose lines are read, each with its id's bytes in `ids`.
    struct Lined {
        std::size_t hash;
        std::uint32_t row;
        std::uint32_t idAt;
        std::uint32_t idSize;
    };
    std::vector<Lined> lined;
    std::string ids;

    void addLined(std::string_view id)
    {
        lined.push_back({ qHash(QByteArrayView(id.data(), qsizetype(id.size()))),
            static_cast<std::uint32_t>(rows.size()), static_cast<std::uint32_t>(ids.size()),
            static_cast<std::uint32_t>(id.size()) });
        ids.append(id);
    }
    std::string_view idOf(const Lined& sale) const { return std::string_view(ids).substr(sale.idAt, sale.idSize); }
};

// The sales whose lines are read, found by id: the lines are read in a pass over their own
// table, each line finding its sale here, which costs far less than a look-up of each sale's
// lines through their index. A sale is known by its part and its place in the part's `lined`.
// Where the rowids of the sales are dense, as SQLite gives them, the table has room for one
// sale per rowid, and each part's sales go in as soon as the part is read, side by side; else
// they all go in once every part is read.
class LinedSales {
public:
    struct Sale {
        std::uint32_t part = kNone;
        std::uint32_t k = 0;
        bool found() const { return part != kNone; }
    };

    // `rowids` spans every sale's rowid.
    LinedSales(const std::vector<SalePart>& parts, const RowidSpan& rowids)
        : parts_(parts)
    {
        // Rowids below 0, which SQLite never gives, leave the table to be filled after the read.
        if (parts.size() < kMostParts && rowids.first >= 0 && rowids.last - rowids.first < kMostSideBySide) {
            size(static_cast<std::size_t>(std::max<qint64>(0, rowids.last - rowids.first + 1)));
            sideBySide_ = true;
        }
    }

    // Part `p`'s sales, once it is read.
    void add(std::size_t p)
    {
        if (sideBySide_) {
            place(p);
        }
    }
    // Frees the table once every line is read.
    void clear()
    {
        std::vector<std::atomic<std::uint64_t>>().swap(slots_);
        mask_ = 0;
    }
    // Once every part is read and added.
    void finish()
    {
        if (sideBySide_) {
            return;
        }
        std::size_t count = 0;
        for (const SalePart& part : parts_) {
            count += part.lined.size();
        }
        if (parts_.size() >= kMostParts || count >= kNone) {
            throw std::length_error("too many sales to read their lines");
        }
        size(count);
        for (std::size_t p = 0; p < parts_.size(); ++p) {
            place(p);
        }
    }

    // The sale with this id, none for a line of no sale read. Lines are mostly stored in their
    // sales' order: the sale after `last` is tried first, before the table.
    Sale find(std::string_view id, const Sale& last) const
    {
        if (last.found()) {
            Sale after { last.part, last.k + 1 };
            while (after.part < parts_.size() && after.k == parts_[after.part].lined.size()) {
                after = { after.part + 1, 0 };
            }
            if (after.part < parts_.size() && parts_[after.part].idOf(parts_[after.part].lined[after.k]) == id) {
                return after;
            }
        }
        return find(id);
    }
    Sale find(std::string_view id) const
    {
        const std::uint64_t hash = qHash(QByteArrayView(id.data(), qsizetype(id.size())));
        const std::uint64_t tag = hash >> kTagShift;
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const std::uint64_t slot = slots_[i].load(std::memory_order_relaxed);
            if (slot == 0) {
                return {};
            }
            if (slot >> kTagShift == tag) {
                const Sale sale { static_cast<std::uint32_t>((slot >> 32) & kPartMask),
                    static_cast<std::uint32_t>(slot & 0xffffffffU) - 1 };
                const SalePart& part = parts_[sale.part];
                if (part.idOf(part.lined[sale.k]) == id) {
                    return sale;
                }
            }
        }
    }

private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // A slot: 16 bits of the id's hash, the part in 16, the place in the part plus 1 in 32.
    static constexpr int kTagShift = 48;
    static constexpr std::uint64_t kPartMask = 0xffff;
    static constexpr std::size_t kMostParts = kPartMask + 1;
    static constexpr qint64 kMostSideBySide = qint64(1) << 23;

    void size(std::size_t count)
    {
        std::size_t n = 16;
        while (n < 2 * count) {
            n *= 2;
        }
        slots_ = std::vector<std::atomic<std::uint64_t>>(n);
        mask_ = n - 1;
    }

    // Room is certain: the table holds twice as many slots as sales.
    void place(std::size_t p)
    {
        const std::vector<SalePart::Lined>& lined = parts_[p].lined;
        for (std::size_t k = 0; k < lined.size(); ++k) {
            const std::uint64_t hash = lined[k].hash;
            const std::uint64_t value
                = (hash >> kTagShift << kTagShift) | (std::uint64_t(p) << 32) | (std::uint64_t(k) + 1);
            for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
                std::uint64_t empty = 0;
                if (slots_[i].compare_exchange_strong(empty, value, std::memory_order_relaxed)) {
                    break;
                }
            }
        }
    }

    const std::vector<SalePart>& parts_;
    std::vector<std::atomic<std::uint64_t>> slots_;
    std::size_t mask_ = 0;
    bool sideBySide_ = false;
};

// One span of the lines' rowids: what each line adds to its sale, in storage order, apart for
// each part of the sales.
struct LinePart {
    struct Cost {
        std::uint32_t k; // the sale's place in its part's `lined`
        double cost;
    };
    struct ForSalePart {
        std::vector<Cost> costs;
        std::vector<ReportSaleLine> lines; // one per cost, when the lines are read
    };
    std::vector<ForSalePart> bySalePart;
};

// The cost price of every stock item of the business now, for lines sold before their unit
// cost was kept.
using ProductCosts = std::unordered_map<std::string, double>;

struct SaleQuery {
    SharedMidnights& midnights;
    const QString& businessId;
    bool withSaleLines;
    const std::optional<qint64>& from;
    const ProductCosts* productCosts = nullptr;
};

// What each pair (or single text) of pooled texts seen decides, found by the texts' storage,
// which the entries hold on to: a column of codes meets a handful of texts; one that differs on
// every row is worked out on every row, as without the cache.
template <class Facts, std::size_t N> class RecentFacts {
public:
    template <class Decide, class... Texts>
        requires(sizeof...(Texts) == N)
    const Facts& of(Decide&& decide, const Texts&... texts)
    {
        for (const Entry& e : entries_) {
            std::size_t k = 0;
            if ((sameStorage(e.texts[k++], texts) && ...)) {
                return e.facts;
            }
        }
        if (entries_.size() == kMost) {
            entries_.pop_back();
        }
        entries_.insert(entries_.begin(), Entry { { texts... }, decide(texts...) });
        return entries_.front().facts;
    }

private:
    static bool sameStorage(const QString& a, const QString& b)
    {
        return a.constData() == b.constData() && a.size() == b.size();
    }
    struct Entry {
        std::array<QString, N> texts;
        Facts facts;
    };
    static constexpr std::size_t kMost = 16;
    std::vector<Entry> entries_;
};

// The lines of one span of rowids that belong to a sale read: their costs always, the lines
// themselves when asked.
void readLinePart(sqlite3* db, const SaleQuery& query, const LinedSales& sales, const RowidSpan& span,
    LinePart& part)
{
    TextPool names;
    RawRows lines(db,
        query.withSaleLines
            ? "SELECT invoice_id, quantity, unit_cost, product_id, name, total "
              "FROM invoice_items NOT INDEXED WHERE rowid BETWEEN ?1 AND ?2"
            : "SELECT invoice_id, quantity, unit_cost, product_id "
              "FROM invoice_items NOT INDEXED WHERE rowid BETWEEN ?1 AND ?2");
    lines.bind(1, span.first).bind(2, span.last);
    // A sale's lines are mostly stored together: the last one found is tried first, then the
    // one after it.
    std::string lastId;
    bool anyLast = false;
    LinedSales::Sale lastSale;
    std::string product;
    while (lines.next()) {
        const std::string_view id = lines.bytes(0);
        if (!anyLast || id != lastId) {
            lastId.assign(id);
            anyLast = true;
            lastSale = sales.find(id, lastSale);
        }
        if (!lastSale.found()) {
            continue; // a line of a sale that counts in no range, or of no sale read
        }
        // The unit cost when sold; a line written before it was kept takes its item's now.
        double unitCost = 0.0;
        if (sqlite3_column_type(lines.handle(), 2) != SQLITE_NULL) {
            unitCost = lines.real(2);
        } else if (query.productCosts != nullptr) {
            product.assign(lines.bytes(3));
            if (const auto it = query.productCosts->find(product); it != query.productCosts->end()) {
                unitCost = it->second;
            }
        }
        const double cost = std::isfinite(unitCost) ? lines.real(1) * unitCost : 0.0;
        LinePart::ForSalePart& into = part.bySalePart[lastSale.part];
        into.costs.push_back({ lastSale.k, cost });
        if (query.withSaleLines) {
            into.lines.push_back({ names.get(lines.bytes(4)), lines.real(5), cost });
        }
    }
}

// Adds the lines' costs, and the lines when read, to sale parts `first` to `last` - 1: each
// sale's in storage order, as the parts of the lines follow each other.
void addLines(std::vector<LinePart>& lineParts, std::vector<SalePart>& saleParts, std::size_t first,
    std::size_t last)
{
    for (std::size_t p = first; p < last; ++p) {
        SalePart& sales = saleParts[p];
        std::vector<double> costs(sales.lined.size(), 0.0);
        for (LinePart& part : lineParts) {
            LinePart::ForSalePart& from = part.bySalePart[p];
            for (std::size_t i = 0; i < from.costs.size(); ++i) {
                costs[from.costs[i].k] += from.costs[i].cost;
                if (!from.lines.empty()) {
                    sales.rows[sales.lined[from.costs[i].k].row].lines.append(std::move(from.lines[i]));
                }
            }
            from = {};
        }
        for (std::size_t k = 0; k < sales.lined.size(); ++k) {
            sales.rows[sales.lined[k].row].setLinesCost(costs[k]);
        }
        sales.lined = {};
        sales.ids = {};
    }
}

void readSalePart(sqlite3* db, const SaleQuery& query, const RowidSpan& span, SalePart& part)
{
    LocalClock clock(query.midnights);
    TextBlocks keys;
    TextPool statuses;
    TextPool types;
    TextPool methods;
    RecentFacts<SaleStatusFacts, 2> facts;
    part.reserveFor(span);
    // Nearly every row is read: one pass over the table beats an index look-up per row, which
    // the planner would otherwise pick for the business filter. Rows are left out here, not in
    // the query: the date and the amounts decide, read as the row reader reads them, and a row
    // left out costs no more columns.
    RawRows q(db,
        "SELECT date, total, amount_paid, id, invoice_number, status, doc_type, tax, "
        "returned_amount, payment_method, customer_name, due_date, created_at "
        "FROM invoices NOT INDEXED WHERE rowid BETWEEN ?2 AND ?3 "
        "AND business_id = ?1 AND is_deleted = 0");
    q.bind(1, query.businessId).bind(2, span.first).bind(3, span.last);
    while (q.next()) {
        SaleValues v;
        v.dateMs = clock.epochMs(q.bytes(0));
        v.total = q.real(1);
        v.amountPaid = q.real(2);
        // What a sale still owes is at most its total (not below 0) less what was paid; one
        // that may owe counts as of now, whatever its date.
        const bool beforeFrom = before(v.dateMs, query.from);
        if (beforeFrom && !(std::max(v.total, 0.0) > v.amountPaid)) {
            // Left out, but the VAT it collected is still owed or was paid over.
            if (const double tax = q.real(7); tax != 0.0) {
                const SaleStatusFacts& f
                    = facts.of(&SaleStatusFacts::of, statuses.get(q.bytes(5)), types.get(q.bytes(6)));
                if (f.confirmed) {
                    part.earlier.outputVat += ReportSale::outputVatOf(v.total, tax, q.real(8));
                }
            }
            continue;
        }
        v.id = keys.get(q.bytes(3));
        v.invoiceNumber = keys.get(q.bytes(4));
        v.status = statuses.get(q.bytes(5));
        v.type = types.get(q.bytes(6));
        v.tax = q.real(7);
        v.returnedAmount = q.real(8);
        v.paymentMethod = methods.get(q.bytes(9));
        v.customerName = keys.get(q.bytes(10));
        // The due date stands in only for a sale without a readable date.
        if (!v.dateMs) {
            v.dueDateMs = clock.epochMs(q.bytes(11));
        }
        // Lines count only within a range, and no range starts before `from`.
        if (!beforeFrom) {
            part.addLined(q.bytes(3));
        }
        part.createdAt.push_back(q.integer(12));
        part.dates.add(v.dateMs);
        const SaleStatusFacts& f = facts.of(&SaleStatusFacts::of, v.status, v.type);
        part.rows.push_back(ReportSale::fromValues(std::move(v), f));
    }
}

ProductCosts readProductCosts(sqlite3* db, const QString& businessId)
{
    ProductCosts costs;
    RawRows q(db, "SELECT id, cost_price FROM inventory_items WHERE business_id = ?1");
    q.bind(1, businessId);
    while (q.next()) {
        const double cost = q.real(1);
        costs[std::string(q.bytes(0))] = std::isfinite(cost) && cost > 0.0 ? cost : 0.0;
    }
    return costs;
}

// Fills `midnights` for the days between the business's first and last sale date, a day either
// side for dates with an offset and the day after the last. Dates by the business and date index.
void fillMidnights(sqlite3* db, const QString& businessId, SharedMidnights& midnights)
{
    static constexpr qint64 kMostDays = 40 * 366;
    RawRows q(db,
        "SELECT (SELECT min(date) FROM invoices WHERE business_id = ?1 AND date > ''), "
        "(SELECT max(date) FROM invoices WHERE business_id = ?1)");
    q.bind(1, businessId);
    if (!q.next()) {
        return;
    }
    const std::optional<qint64> first = LocalClock::dayOf(q.bytes(0));
    const std::optional<qint64> last = LocalClock::dayOf(q.bytes(1));
    if (first && last && *first <= *last && *last - *first < kMostDays) {
        midnights.fill(*first - 1, *last + 2);
    }
}

// A read-only connection beside the caller's for one pass over rows. Its page cache is small:
// each page is read once.
class ReadingConnection {
public:
    explicit ReadingConnection(const QString& file)
        : connection_(file, Connection::OpenMode::readOnly)
    {
        RawRows(connection_.handle(), "PRAGMA cache_size = -256").next();
    }
    sqlite3* handle() const { return connection_.handle(); }

private:
    Connection connection_;
};

// Read-only connections beside the caller's, opened side by side while `meanwhile` runs on
// this thread: opening one parses the schema, which need not wait for the caller's work.
class SideConnections {
public:
    SideConnections(const QString& file, std::size_t count, const std::function<void()>& meanwhile)
        : connections_(count)
    {
        std::vector<std::function<void()>> jobs { meanwhile };
        for (std::size_t i = 0; i < count; ++i) {
            jobs.push_back([this, &file, i] { connections_[i] = std::make_unique<ReadingConnection>(file);});
        }
        runSideBySide(jobs);
    }
    sqlite3* operator[](std::size_t i) const { return connections_[i]->handle(); }

private:
    std::vector<std::unique_ptr<ReadingConnection>> connections_;
};

// Parts 0 to count - 1 on the connections side by side, one thread on each: a thread that is
// done with a part takes the next one nobody has taken yet, so a thread held up by the machine
// leaves its share to the others.
void runTakingTurns(const std::vector<sqlite3*>& connections, std::size_t count,
    const std::function<void(sqlite3*, std::size_t)>& job)
{
    std::atomic<std::size_t> next { 0 };
    std::vector<std::function<void()>> jobs;
    for (std::size_t c = 0; c < std::min(connections.size(), count); ++c) {
        jobs.push_back([&connections, &job, &next, count, c] {
            for (std::size_t i = next++; i < count; i = next++) {
                job(connections[c], i);
            }
        });
    }
    runSideBySide(jobs);
}

// The parts of the sales and of their lines: each table's rowids split for reading side by
// side. Read on several connections, each comes in several parts for each connection, so that
// the connections end at about the same time.
struct SaleSpans {
    static constexpr qint64 kPartsPerConnection = 6;

    std::vector<RowidSpan> sales;
    RowidSpan all; // every sale's rowid
    std::vector<RowidSpan> lines;
    std::size_t connections = 1;

    SaleSpans(sqlite3* db, int parts)
        : sales(splitRowids(
            db, "SELECT (SELECT min(rowid) FROM invoices), (SELECT max(rowid) FROM invoices)", parts))
        , lines(splitRowids(db,
              "SELECT (SELECT min(rowid) FROM invoice_items), (SELECT max(rowid) FROM invoice_items)",
              parts))
    {
        all = { sales.front().first, sales.back().last };
        connections = sales.size();
        if (connections > 1) {
            sales = finer(sales);
        }
        if (lines.size() > 1) {
            lines = finer(lines);
        }
    }
    std::size_t most() const { return connections; }

    // Each span cut in `pieces`.
    static std::vector<RowidSpan> finer(const std::vector<RowidSpan>& spans, qint64 pieces = kPartsPerConnection)
    {
        std::vector<RowidSpan> cut;
        for (const RowidSpan& span : spans) {
            const qint64 width = (span.last - span.first) / pieces + 1;
            for (qint64 first = span.first; first <= span.last; first += width) {
                cut.push_back({ first, std::min(span.last, first + width - 1) });
            }
        }
        return cut;
    }
};

ReportExpenseList readExpenses(sqlite3* db, SharedMidnights& midnights,
    const QString& businessId, const std::optional<qint64>& from, std::optional<ReportDateSpan>& dates,
    VatTotals& earlier)
{
    LocalClock clock(midnights);
    TextBlocks keys;
    TextPool categories;
    TextPool notes;
    TextPool recipients;
    TextPool methods;
    TextPool statuses;
    RecentFacts<ExpenseTextFacts, 1> noteFacts;
    RecentFacts<bool, 1> taxCategories;
    std::vector<Part<ReportExpense>> parts(1);
    Part<ReportExpense>& part = parts.front();
    part.reserveFor(splitRowids(
        db, "SELECT (SELECT min(rowid) FROM expenses), (SELECT max(rowid) FROM expenses)", 1)
                        .front());
    RawRows q(db,
        "SELECT date, id, category, amount, note, recipient, payment_method, status, created_at "
        "FROM expenses NOT INDEXED WHERE business_id = ?1 AND is_deleted = 0");
    q.bind(1, businessId);
    while (q.next()) {
        const std::optional<qint64> dateMs = clock.epochMs(q.bytes(0));
        if (before(dateMs, from)) {
            // Left out, but its VAT counts in what is owed to the tax office.
            QString category = categories.get(q.bytes(2));
            QString note = notes.get(q.bytes(4));
            ExpenseTextFacts facts = noteFacts.of(&ExpenseTextFacts::ofNote, note);
            facts.taxCategory = taxCategories.of(&ExpenseTextFacts::isTaxCategory, category);
            if (facts.taxCategory || facts.vatNote) {
                const ReportExpense left = ReportExpense::fromValues({}, std::move(category),
                    q.real(3), dateMs, std::move(note), {}, {}, statuses.get(q.bytes(7)), facts);
                earlier.inputVat += left.inputVat;
                earlier.vatPaid += left.vatPaid();
            }
            continue;
        }
        part.createdAt.push_back(q.integer(8));
        part.dates.add(dateMs);
        QString category = categories.get(q.bytes(2));
        QString note = notes.get(q.bytes(4));
        ExpenseTextFacts facts = noteFacts.of(&ExpenseTextFacts::ofNote, note);
        facts.taxCategory = taxCategories.of(&ExpenseTextFacts::isTaxCategory, category);
        part.rows.push_back(ReportExpense::fromValues(keys.get(q.bytes(1)), std::move(category),
            q.real(3), dateMs, std::move(note), recipients.get(q.bytes(5)), methods.get(q.bytes(6)),
            statuses.get(q.bytes(7)), facts));
    }
    part.sort();
    dates = part.dates;
    return inCreationOrder(parts, 1);
}

ItemMapList readItems(sqlite3* db, const QString& businessId)
{
    ItemMapList items;
    RawRows q(db,
        "SELECT id, name, sku, category, unit, quantity, low_stock_threshold, unit_price, "
        "cost_price, is_active FROM inventory_items "
        "WHERE business_id = ?1 AND is_deleted = 0 AND is_active = 1 ORDER BY name");
    q.bind(1, businessId);
    while (q.next()) {
        InventoryItem::Fields f;
        f.id = q.text(0);
        f.name = q.text(1);
        f.sku = q.text(2);
        f.category = q.text(3);
        f.categoryName = f.category;
        f.unit = q.text(4);
        f.currentStock = q.real(5);
        f.reorderPoint = q.real(6);
        f.unitPrice = q.real(7);
        f.costPrice = q.real(8);
        f.isActive = q.integer(9) != 0;
        const QString id = f.id;
        QVariantMap map = InventoryItem(std::move(f)).toFirestore().toVariantMap();
        map.insert(QStringLiteral("id"), id);
        items.append(std::move(map));
    }
    return items;
}

CashAccountList readAccounts(sqlite3* db, const QString& businessId)
{
    CashAccountList accounts;
    RawRows q(db,
        "SELECT id, name, type, balance FROM cash_accounts "
        "WHERE business_id = ?1 AND is_deleted = 0 ORDER BY name");
    q.bind(1, businessId);
    while (q.next()) {
        CashAccount::Fields f;
        f.id = q.text(0);
        f.name = q.text(1);
        f.type = q.text(2);
        f.balance = q.real(3);
        accounts.append(CashAccount(std::move(f)));
    }
    return accounts;
}

// The activation days of the accounts, in the order readAccounts gives them.
QList<ReportAccountStart> readAccountStarts(sqlite3* db, const QString& businessId)
{
    QList<ReportAccountStart> starts;
    RawRows q(db,
        "SELECT id, name, created_at FROM cash_accounts "
        "WHERE business_id = ?1 AND is_deleted = 0 ORDER BY name");
    q.bind(1, businessId);
    while (q.next()) {
        ReportAccountStart start { q.text(0), q.text(1), std::nullopt };
        if (const qint64 created = q.integer(2); created > 0) {
            // Its opening balance is there from the local day it was activated.
            const QDate day = QDateTime::fromMSecsSinceEpoch(created).date();
            start.activatedMs = QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        }
        starts.append(std::move(start));
    }
    return starts;
}

// The description with the full reference, unless it holds it already (a sale's "Sale INV-…").
// The labels of a ledger are many and short: they are laid in shared blocks.
QString cashMoveLabel(TextBlocks& blocks, QByteArrayView description, QByteArrayView reference,
    const QString& type)
{
    if (reference.empty()
        || std::string_view(description.data(), std::size_t(description.size()))
               .find(std::string_view(reference.data(), std::size_t(reference.size())))
            != std::string_view::npos) {
        return description.empty() ? type : blocks.get(description);
    }
    if (description.empty()) {
        return blocks.get(reference);
    }
    return blocks.join(
        { QString::fromUtf8(description), QStringLiteral(" \u00b7 "), QString::fromUtf8(reference) });
}

// The movements of one span of the cash ledger's rowids; those dated before `from` only as
// what they moved, summed by account. The ledger's order is the lists' order turned round: a
// movement's key is its date negated, so "newest first" is oldest first, a day's movements as
// stored; an undated movement, in no range, comes first.
struct CashPart : Part<ReportCashMove> {
    QHash<QString, double> earlier;

    static qint64 orderKey(const std::optional<qint64>& dateMs)
    {
        return dateMs ? -*dateMs : std::numeric_limits<qint64>::max();
    }
    void add(ReportCashMove move)
    {
        createdAt.push_back(orderKey(move.dateMs));
        rows.push_back(std::move(move));
    }
};

void readCashPart(sqlite3* db, SharedMidnights& midnights, const QString& businessId,
    const std::optional<qint64>& from, const RowidSpan& span, CashPart& part)
{
    LocalClock clock(midnights);
    TextPool types;
    TextPool accounts;
    TextPool activities;
    TextBlocks labels;
    part.reserveFor(span);
    RawRows q(db,
        "SELECT type, amount, from_account_id, to_account_id, date, description, reference, "
        "activity_category FROM cash_transactions NOT INDEXED WHERE rowid BETWEEN ?2 AND ?3 "
        "AND business_id = ?1 AND is_deleted = 0");
    q.bind(1, businessId).bind(2, span.first).bind(3, span.last);
    while (q.next()) {
        const QString type = types.get(q.bytes(0));
        ReportCashMove move;
        if (type == u"deposit") {
            move.kind = ReportCashMove::Kind::in;
        } else if (type == u"withdrawal") {
            move.kind = ReportCashMove::Kind::out;
        } else if (type == u"transfer") {
            move.kind = ReportCashMove::Kind::transfer;
        } else {
            continue; // moves no balance
        }
        const double amount = q.real(1);
        move.amount = std::isfinite(amount) ? amount : 0.0;
        move.fromAccount = accounts.get(q.bytes(2));
        move.toAccount = accounts.get(q.bytes(3));
        // A day (yyyy-MM-dd) is its local midnight.
        move.dateMs = clock.epochMs(q.bytes(4));
        if (move.dateMs && before(move.dateMs, from)) {
            move.bookOn([&part](const QString& account, double effect) { part.earlier[account] += effect; });
            continue;
        }
        move.label = cashMoveLabel(labels, q.bytes(5), q.bytes(6), type);
        move.ownerMoney = activities.get(q.bytes(7)) == u"financing";
        part.add(std::move(move));
    }
}

// Every movement of the business's cash ledger from its parts, oldest first and a day's
// movements as stored, merged on `slices` threads side by side. Dated before `from`, a
// movement is before every range read: only what it moved counts, summed by account into one
// movement each, dated just before `from`.
QList<ReportCashMove> mergeCashParts(
    std::vector<CashPart>& parts, const std::optional<qint64>& from, std::size_t slices)
{
    CashPart sums;
    for (const CashPart& part : parts) {
        for (auto it = part.earlier.constBegin(); it != part.earlier.constEnd(); ++it) {
            sums.earlier[it.key()] += it.value();
        }
    }
    for (auto it = sums.earlier.constBegin(); it != sums.earlier.constEnd(); ++it) {
        ReportCashMove sum;
        sum.kind = ReportCashMove::Kind::in;
        sum.amount = it.value();
        sum.toAccount = it.key();
        sum.dateMs = *from - 1;
        sums.add(std::move(sum));
    }
    if (!sums.rows.empty()) {
        sums.sort();
        parts.insert(parts.begin(), std::move(sums));
    }
    QList<ReportCashMove> moves = inCreationOrder(parts, slices);
    parts.clear();
    return moves;
}

// The cash ledger's parts: a few for each connection.
std::vector<RowidSpan> cashSpans(sqlite3* db, int parts)
{
    const std::vector<RowidSpan> spans = splitRowids(db,
        "SELECT (SELECT min(rowid) FROM cash_transactions), (SELECT max(rowid) FROM cash_transactions)",
        parts);
    return spans.size() > 1 ? SaleSpans::finer(spans, 3) : spans;
}

// The sales with their lines, and the cash ledger, read in parts on `connections` side by side:
// every part of the sales, of the ledger and of the lines is taken in turn by whichever
// connection is free. The lines wait for every sale to be read; the ledger's parts, taken
// meanwhile, leave no connection idle while the last sales are found their place by id.
struct SalesAndLedger {
    ReportSaleList sales;
    QList<ReportCashMove> moves;
};

SalesAndLedger readSalesAndLedger(const std::vector<sqlite3*>& connections, const SaleQuery& query,
    const SaleSpans& spans, const std::vector<RowidSpan>& ledgerSpans,
    std::optional<ReportDateSpan>& dates, VatTotals& earlier)
{
    const ProductCosts costs = readProductCosts(connections.front(), query.businessId);
    SaleQuery withCosts = query;
    withCosts.productCosts = &costs;
    std::vector<SalePart> saleParts(spans.sales.size());
    std::vector<CashPart> cashParts(ledgerSpans.size());
    std::vector<LinePart> lineParts(spans.lines.size());
    for (LinePart& part : lineParts) {
        part.bySalePart.resize(spans.sales.size());
    }
    const std::size_t cashStart = saleParts.size();
    const std::size_t lineStart = cashStart + cashParts.size();
    // Each part's sales go in as it is read, or all at once by the thread that reads the last
    // part; a failed part leaves the lines unread, and its error ends the read.
    LinedSales lined(saleParts, spans.all);
    std::mutex mutex;
    std::condition_variable linedReady;
    std::size_t salesLeft = saleParts.size();
    bool linedFound = false;
    bool failed = false;
    const auto fail = [&] {
        const std::lock_guard lock(mutex);
        failed = true;
        linedReady.notify_all();
    };
    runTakingTurns(connections, lineStart + lineParts.size(), [&](sqlite3* own, std::size_t i) {
        if (i < cashStart) {
            try {
                readSalePart(own, withCosts, spans.sales[i], saleParts[i]);
                saleParts[i].sort();
                lined.add(i);
                bool last = false;
                {
                    const std::lock_guard lock(mutex);
                    last = --salesLeft == 0;
                }
                if (last) {
                    lined.finish();
                    const std::lock_guard lock(mutex);
                    linedFound = true;
                    linedReady.notify_all();
                }
            } catch (...) {
                fail();
                throw;
            }
        } else if (i < lineStart) {
            CashPart& part = cashParts[i - cashStart];
            readCashPart(own, query.midnights, query.businessId, query.from, ledgerSpans[i - cashStart], part);
            part.sort();
        } else {
            {
                std::unique_lock lock(mutex);
                linedReady.wait(lock, [&] { return failed || linedFound; });
                if (failed) {
                    return;
                }
            }
            readLinePart(own, withCosts, lined, spans.lines[i - lineStart], lineParts[i - lineStart]);
        }
    });
    // Each thread adds the lines of a share of the sale parts.
    std::vector<std::function<void()>> jobs;
    const std::size_t shares = std::min(connections.size(), saleParts.size());
    for (std::size_t s = 0; s < shares; ++s) {
        jobs.push_back([&, s] {
            addLines(lineParts, saleParts, saleParts.size() * s / shares,
                saleParts.size() * (s + 1) / shares);
        });
    }
    runSideBySide(jobs);
    lineParts.clear();
    lined.clear();
    // One list after the other, each merged on every thread: the two lists' copies are not
    // held at once, and the ledger's parts are gone before the sales, which hold the most, are
    // merged.
    SalesAndLedger read;
    dates.emplace();
    for (const SalePart& part : saleParts) {
        dates->add(part.dates);
        earlier += part.earlier;
    }
    read.moves = mergeCashParts(cashParts, query.from, connections.size());
    read.sales = inCreationOrder(saleParts, connections.size());
    return read;
}

DebtList readDebts(sqlite3* db, const QString& businessId)
{
    DebtList debts;
    RawRows q(db,
        "SELECT id, party_name, type, original_amount, paid_amount, due_date, status, "
        "invoice_ref, debt_created_at, is_written_off FROM debts "
        "WHERE business_id = ?1 AND is_deleted = 0");
    q.bind(1, businessId);
    while (q.next()) {
        Debt::Fields f;
        f.id = q.text(0);
        f.partyName = q.text(1);
        f.type = q.text(2);
        f.originalAmount = q.real(3);
        f.paidAmount = q.real(4);
        f.dueDate = q.text(5);
        f.status = q.text(6);
        f.invoiceRef = q.text(7);
        f.createdAt = q.text(8);
        f.isWrittenOff = q.integer(9) != 0;
        debts.append(Debt(std::move(f)));
    }
    return debts;
}

qint64 dataVersion(sqlite3* db)
{
    RawRows q(db, "PRAGMA data_version");
    return q.next() ? q.integer(0) : 0;
}

} // namespace

ReportSources readReportSources(Connection& c, const QString& businessId, bool withSaleLines,
    const QDate& from, int parts)
{
    sqlite3* db = c.handle();
    const std::optional<qint64> fromDay = fromMs(from);
    // Connections beside this one see what this one sees only when nobody writes meanwhile:
    // another writer's commit shows in the data version, and the rows are read again on this
    // connection alone. Inside an open transaction only this connection sees its state.
    const char* file = sqlite3_db_filename(db, "main");
    const bool sideBySide = parts != 1 && file != nullptr && *file != '\0'
        && sqlite3_get_autocommit(db) != 0;
    // One read transaction, so every list this connection reads sees the same state.
    const auto readAlone = [&] {
        ReportSources sources;
        SharedMidnights midnights;
        const SaleQuery query { midnights, businessId, withSaleLines, fromDay };
        c.transaction([&](Connection&) {
            SalesAndLedger read = readSalesAndLedger(
                { db }, query, SaleSpans(db, 1), cashSpans(db, 1), sources.saleDates, sources.earlierVat);
            sources.sales = std::move(read.sales);
            sources.cash.moves = std::move(read.moves);
            sources.expenses = readExpenses(
                db, midnights, businessId, fromDay, sources.expenseDates, sources.earlierVat);
            sources.items = readItems(db, businessId);
            sources.accounts = readAccounts(db, businessId);
            sources.cash.starts = readAccountStarts(db, businessId);
            sources.debts = readDebts(db, businessId);
        });
        return sources;
    };
    // The sales, their lines and the cash ledger in parts on this connection and those beside
    // it, the other lists on one more.
    const auto readBeside = [&](const QString& path) {
        ReportSources sources;
        SharedMidnights midnights;
        const SaleQuery query { midnights, businessId, withSaleLines, fromDay };
        const SaleSpans spans(db, parts);
        // The cash ledger, as long as the sales, on a few more.
        const std::vector<RowidSpan> ledgerSpans = cashSpans(db, parts);
        const std::size_t ledgerCount = std::min<std::size_t>(ledgerSpans.size(), kLedgerConnections);
        const SideConnections side(path, spans.most() + ledgerCount,
            [&] { fillMidnights(db, businessId, midnights); });
        std::vector<sqlite3*> parted { db };
        for (std::size_t i = 0; i + 1 < spans.most() + ledgerCount; ++i) {
            parted.push_back(side[i]);
        }
        sqlite3* others = side[spans.most() + ledgerCount - 1];
        c.transaction([&](Connection&) {
            std::vector<std::function<void()>> jobs;
            VatTotals salesVat;
            VatTotals expensesVat;
            jobs.push_back([&] {
                SalesAndLedger read
                    = readSalesAndLedger(parted, query, spans, ledgerSpans, sources.saleDates, salesVat);
                sources.sales = std::move(read.sales);
                sources.cash.moves = std::move(read.moves);
            });
            jobs.push_back([&] {
                sources.expenses = readExpenses(
                    others, midnights, businessId, fromDay, sources.expenseDates, expensesVat);
                sources.items = readItems(others, businessId);
                sources.accounts = readAccounts(others, businessId);
                sources.cash.starts = readAccountStarts(others, businessId);
                sources.debts = readDebts(others, businessId);
            });
            runSideBySide(jobs);
            sources.earlierVat = salesVat;
            sources.earlierVat += expensesVat;
        });
        return sources;
    };
    if (!sideBySide) {
        return readAlone();
    }
    const qint64 version = dataVersion(db);
    ReportSources sources;
    try {
        sources = readBeside(QString::fromUtf8(file));
    } catch (const DatabaseException&) {
        // A connection beside this one may fail where this one does not (a file it may not
        // open): this one reads alone, and reports any failure of its own.
        return readAlone();
    }
    if (dataVersion(db) != version) {
        return readAlone();
    }
    return sources;
}

QDate reportSourcesFrom(const ReportDateRange& range, const QDateTime& now)
{
    if (!range.start().isValid() || !range.end().isValid()) {
        return {};
    }
    const TrendMonth oldest = SixMonthTrend(now).months().front();
    return std::min(range.start().toLocalTime().date(), QDate(oldest.year, oldest.month, 1));
}

} // namespace kivora
