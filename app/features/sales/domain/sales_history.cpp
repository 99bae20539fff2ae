/*
 * Works out status, lateness, net total and day for sale maps, and from these the filtered rows
 * and the header figures. SalesHistory reads the maps afresh through Digest at each call, while
 * SalesHistoryIndex keeps the results as rows, so a new filter or search needs no map. Both views
 * must apply the same rules, so a change to one belongs in the other. Times are compared as local
 * text in one fixed layout, where text order is time order. Lateness depends on the current time
 * and is therefore judged in each view, not stored.
 */
#include "features/sales/domain/sales_history.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "ledger/documents/sale_map_readers.h"

#include <QHash>

#include <array>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

// The order must match kStatusTexts, because values are cast to and from positions in that array.
enum class Status { paid, partial, unpaid, sent, draft, overdue, cancelled };

const std::array<QString, 7> kStatusTexts { u"paid"_s, u"partial"_s, u"unpaid"_s, u"sent"_s,
    u"draft"_s, u"overdue"_s, u"cancelled"_s };

bool digitsAt(QStringView t, qsizetype from, qsizetype count)
{
    // There is no length check: the caller must make sure that `from + count` lies within the
    // text. Only ASCII digits pass.
    for (qsizetype i = from; i < from + count; ++i)
        if (t[i] < u'0' || t[i] > u'9')
            return false;
    return true;
}

int number(QStringView t, qsizetype from, qsizetype count)
{
    // Expects characters already checked by digitsAt(); others would give a meaningless number.
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i)
        n = n * 10 + (t[i].unicode() - '0');
    return n;
}

// A local date-time as sortable text: "yyyy-MM-dd" or "yyyy-MM-ddTHH:mm:ss[.fff]". Zone-less
// ISO texts (what this program stores) are compared as they are, without building a date;
// anything else goes through the full reader and is written in local time. Empty for none.
class LocalTime {
public:
    explicit LocalTime(const QVariant* value)
    {
        if (!value)
            return;
        if (value->userType() == QMetaType::QString) {
            // The string is read inside the variant without a copy, and view_ then points at it.
            // The sale map must therefore outlive this object and stay unchanged.
            const QString& t = *static_cast<const QString*>(value->constData());
            if (t.isEmpty())
                return;
            if (isLocalForm(t)) {
                view_ = t;
                return;
            }
        }
        if (const auto dt = readTimestamp(*value)) {
            // Written with the same layout and local zone as nowText(), so that both can be
            // compared as text.
            owned_ = dt->toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
            view_ = owned_;
        }
    }
    bool isEmpty() const { return view_.isEmpty(); }
    QStringView text() const { return view_; }
    // Packs the day into one number: "2024-03-05T14:07:00" gives 20240305. 0 means no date and
    // equals no real day.
    int dayKey() const { return isEmpty() ? 0 : number(view_, 0, 4) * 10000 + number(view_, 5, 2) * 100 + number(view_, 8, 2); }

private:
    static bool isLocalForm(QStringView t)
    {
        // The size test stands first because the tests after it index up to the tenth character.
        if (t.size() < 10 || !digitsAt(t, 0, 4) || t[4] != u'-' || !digitsAt(t, 5, 2)
            || t[7] != u'-' || !digitsAt(t, 8, 2))
            return false;
        // Digits in the right places may still name no day, such as 2023-02-30; such a text goes
        // to the full reader instead.
        if (!QDate::isValid(number(t, 0, 4), number(t, 5, 2), number(t, 8, 2)))
            return false;
        if (t.size() == 10)
            return true;
        // After the seconds only a dot with at least one digit may follow. A zone ending such as
        // "Z" or "+03:00" fails here, so that text is converted to local time by the full reader.
        return t.size() >= 19 && t[10] == u'T' && digitsAt(t, 11, 2) && t[13] == u':'
            && digitsAt(t, 14, 2) && t[16] == u':' && digitsAt(t, 17, 2)
            && (t.size() == 19 || (t[19] == u'.' && t.size() > 20 && digitsAt(t, 20, t.size() - 20)));
    }

    QString owned_;
    QStringView view_;
};

QString textAt(const QVariant* v)
{
    if (!v || !CloudValue::isPresent(*v))
        return {};
    // Most direct case first: a stored string is returned as it is, and only other types go
    // through the conversion.
    if (v->userType() == QMetaType::QString)
        return *static_cast<const QString*>(v->constData());
    return CloudValue::text(*v);
}

double amountAt(const QVariant* v)
{
    if (!v)
        return 0.0;
    // A stored double needs no parsing. A missing key counts as 0.
    if (v->userType() == QMetaType::Double)
        return *static_cast<const double*>(v->constData());
    return parseNumericAmount(*v);
}

// What the rules read of one sale map, found in one pass over its entries; the values stay
// in the map.
struct Digest {
    // Null means the sale lacks that key. The pointers lead into the sale's own entries, so a
    // Digest must not outlive the map or be used after the map changes.
    const QVariant *status = nullptr, *paymentStatus = nullptr, *dueDate = nullptr,
                   *date = nullptr, *invoiceDate = nullptr, *createdAt = nullptr,
                   *totalAmount = nullptr, *amount = nullptr, *returnedAmount = nullptr,
                   *amountPaid = nullptr, *customerName = nullptr, *invoiceNumber = nullptr,
                   *id = nullptr;

    explicit Digest(const OrderedMap& sale)
    {
        for (const OrderedMap::Entry& e : sale.entries()) {
            const QString& k = e.first;
            const QVariant* v = &e.second;
            // The key's length picks the few names worth comparing, so other keys cost almost
            // nothing. A new key must go under the case of its exact length, or it will not be
            // found.
            switch (k.size()) {
            case 2:
                if (k == "id"_L1)
                    id = v;
                break;
            case 4:
                if (k == "date"_L1)
                    date = v;
                break;
            case 6:
                if (k == "status"_L1)
                    status = v;
                else if (k == "amount"_L1)
                    amount = v;
                break;
            case 7:
                if (k == "dueDate"_L1)
                    dueDate = v;
                break;
            case 9:
                if (k == "createdAt"_L1)
                    createdAt = v;
                break;
            case 10:
                if (k == "amountPaid"_L1)
                    amountPaid = v;
                break;
            case 11:
                if (k == "totalAmount"_L1)
                    totalAmount = v;
                else if (k == "invoiceDate"_L1)
                    invoiceDate = v;
                break;
            case 12:
                if (k == "customerName"_L1)
                    customerName = v;
                break;
            case 13:
                if (k == "invoiceNumber"_L1)
                    invoiceNumber = v;
                else if (k == "paymentStatus"_L1)
                    paymentStatus = v;
                break;
            case 14:
                if (k == "returnedAmount"_L1)
                    returnedAmount = v;
                break;
            default:
                break;
            }
        }
    }

    Status normalized() const
    {
        // paymentStatus is read only when status is absent; an unknown status does not fall back
        // to it.
        const QVariant* v = status && CloudValue::isPresent(*status) ? status : paymentStatus;
        const QString text = textAt(v);
        const QStringView trimmed = QStringView(text).trimmed();
        for (size_t i = 0; i < kStatusTexts.size(); ++i)
            if (trimmed.compare(kStatusTexts[i], Qt::CaseInsensitive) == 0)
                return Status(i);
        // A text that matches none of the seven counts as sent, so such a sale is treated as open.
        // " PAID " still reads as paid, since outer spaces and case are ignored.
        return Status::sent;
    }

    double netTotal() const
    {
        double total = amountAt(totalAmount);
        // amount steps in when totalAmount is missing, zero or negative.
        if (!(total > 0))
            total = amountAt(amount);
        const double returned = amountAt(returnedAmount);
        if (!(returned > 0))
            return total;
        // Returns lower the total but not below zero: 50000 with 12000 returned gives 38000, and
        // with 60000 returned gives 0.
        return total - returned < 0 ? 0.0 : total - returned;
    }

    bool overdue(Status s, QStringView nowText) const
    {
        // These three are settled before the due date is read, so an old due date doesn't make
        // them late. A stored overdue status counts as late even without a due date.
        if (s == Status::paid || s == Status::cancelled || s == Status::draft)
            return false;
        if (s == Status::overdue)
            return true;
        const LocalTime due(dueDate);
        // Both texts have the same layout, so a plain text comparison orders them:
        // "2024-03-05T09:00:00" comes before "2024-03-05T14:07:00.000" and is late by then.
        return !due.isEmpty() && due.text() < nowText;
    }

    int saleDay() const
    {
        // The first of the three that can be read decides, so an unreadable date falls through to
        // invoiceDate and then to createdAt.
        for (const QVariant* v : { date, invoiceDate, createdAt }) {
            const LocalTime t(v);
            if (!t.isEmpty())
                return t.dayKey();
        }
        return 0;
    }

    static bool open(Status s)
    {
        // A stored overdue status is not open here; callers handle late sales before they ask.
        return s == Status::sent || s == Status::unpaid || s == Status::partial;
    }

    static bool matches(SalesFilter filter, Status s, bool late)
    {
        switch (filter) {
        case SalesFilter::all:
            return true;
        case SalesFilter::paid:
            return s == Status::paid;
        case SalesFilter::sent:
            // The sent filter gathers sent, unpaid and partial sales that are not late. Once late,
            // the same sale moves to the overdue filter, so no sale shows under both.
            return open(s) && !late;
        case SalesFilter::overdue:
            return late;
        case SalesFilter::draft:
            return s == Status::draft;
        case SalesFilter::cancelled:
            return s == Status::cancelled;
        }
        return true;
    }

    bool matchesSearch(const QString& needle) const
    {
        if (textAt(customerName).contains(needle, Qt::CaseInsensitive))
            return true;
        // The id is searched only for a sale without an invoice number, so a sale with one isn't
        // found by its id.
        const bool hasNumber = invoiceNumber && CloudValue::isPresent(*invoiceNumber);
        return textAt(hasNumber ? invoiceNumber : id).contains(needle, Qt::CaseInsensitive);
    }
};

QString nowText(const QDateTime& now)
{
    return now.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

} // namespace

QString SalesHistory::filterLabel(SalesFilter filter)
{
    switch (filter) {
    case SalesFilter::all:
        return LocalizationService::tr(u"All"_s, u"Zote"_s);
    case SalesFilter::paid:
        return LocalizationService::tr(u"Paid"_s, u"Imelipwa"_s);
    case SalesFilter::sent:
        return LocalizationService::tr(u"Sent"_s, u"Imetumwa"_s);
    case SalesFilter::overdue:
        return LocalizationService::tr(u"Overdue"_s, u"Imechelewa"_s);
    case SalesFilter::draft:
        return LocalizationService::tr(u"Draft"_s, u"Rasimu"_s);
    case SalesFilter::cancelled:
        return LocalizationService::tr(u"Cancelled"_s, u"Imefutwa"_s);
    }
    return {};
}

QString SalesHistory::normalizeStatus(const OrderedMap& sale)
{
    // Returns one of the seven known texts, whatever spelling the sale holds.
    return kStatusTexts[size_t(Digest(sale).normalized())];
}

bool SalesHistory::isOverdue(const OrderedMap& sale, const QDateTime& now)
{
    const Digest d(sale);
    return d.overdue(d.normalized(), nowText(now));
}

bool SalesHistory::matchesFilter(const OrderedMap& sale, SalesFilter filter, const QDateTime& now)
{
    const Digest d(sale);
    const Status s = d.normalized();
    return Digest::matches(filter, s, d.overdue(s, nowText(now)));
}

SalesHistoryView SalesHistory::view(const QList<OrderedMap>& sales, SalesFilter filter,
    const QString& search, const QDateTime& now)
{
    // Taken once before the loop, so the sales are all judged against the same moment.
    const QString at = nowText(now);
    const QDate day = now.toLocalTime().date();
    const int today = day.year() * 10000 + day.month() * 100 + day.day();
    const QString needle = search.trimmed();
    SalesHistoryView out;
    for (qsizetype i = 0; i < sales.size(); ++i) {
        const Digest d(sales[i]);
        const Status s = d.normalized();
        const bool late = d.overdue(s, at);
        const double total = d.netTotal();
        // The figures cover the whole list; filter and search narrow only the rows.
        if (d.saleDay() == today)
            out.figures.today += total;
        // A late sale is counted in overdue and left out of pending. An open one adds what is
        // still owed: 38000 with 10000 paid adds 28000, and an overpaid sale adds 0.
        if (late)
            ++out.figures.overdue;
        else if (Digest::open(s))
            out.figures.pending += std::max(0.0, total - amountAt(d.amountPaid));
        // Rows are positions in `sales`, so they are valid only for that same list.
        if (Digest::matches(filter, s, late) && (needle.isEmpty() || d.matchesSearch(needle)))
            out.rows.append(i);
    }
    return out;
}

SalesHistoryIndex::Row SalesHistoryIndex::digest(const OrderedMap& sale)
{
    const Digest d(sale);
    Row r;
    // Kept as a number, which view() casts back to Status.
    r.status = int(d.normalized());
    r.saleDay = d.saleDay();
    r.total = d.netTotal();
    r.paid = amountAt(d.amountPaid);
    const LocalTime due(d.dueDate);
    // Copied, because the view may point into `due` itself or into the sale map, and the row
    // outlives both uses.
    r.due = due.text().toString();
    // Folded once here, so a search is a plain contains() as long as view() folds its needle the
    // same way.
    r.name = textAt(d.customerName).toCaseFolded();
    const bool hasNumber = d.invoiceNumber && CloudValue::isPresent(*d.invoiceNumber);
    r.number = textAt(hasNumber ? d.invoiceNumber : d.id).toCaseFolded();
    r.id = textAt(d.id);
    return r;
}

SalesHistoryIndex::SalesHistoryIndex(const QList<OrderedMap>& sales)
{
    rows_.reserve(size_t(sales.size()));
    for (const OrderedMap& sale : sales)
        rows_.push_back(digest(sale));
    makeKeys();
}

void SalesHistoryIndex::makeKeys()
{
    keys_.reserve(qsizetype(rows_.size()));
    // A sale without an id is named by its place, such as "#4". Keys are therefore made anew for
    // each list and not carried over with the rows.
    for (size_t i = 0; i < rows_.size(); ++i)
        keys_.append(rows_[i].id.isEmpty() ? u"#"_s + QString::number(i) : rows_[i].id);
}

SalesHistoryIndex::SalesHistoryIndex(const QList<OrderedMap>& sales,
    const QList<OrderedMap>& previousSales, const SalesHistoryIndex& previous)
{
    rows_.reserve(size_t(sales.size()));
    // Takes the shorter length, so a previous list and index of different sizes can't lead to
    // reading past either one.
    const qsizetype before = std::min(previousSales.size(), qsizetype(previous.rows_.size()));
    // Two maps with the same entry storage share their content, so the address serves as identity.
    // Both lists are alive during this call, so an address can't have been reused for other data.
    const auto keyOf = [](const OrderedMap& m) { return static_cast<const void*>(m.entries().constData()); };
    QHash<const void*, qsizetype> places; // built on the first miss
    // The old place of a sale less its new place, carried along so that the next guess is usually
    // right after something was added or removed.
    qsizetype shift = 0;
    for (qsizetype i = 0; i < sales.size(); ++i) {
        const OrderedMap& sale = sales.at(i);
        const void* key = keyOf(sale);
        qsizetype found = -1;
        const qsizetype guess = i + shift;
        // Unmoved sales end here. For a new sale at the front, place 0 misses, but the sale at
        // place 1 is the old 0, so shift becomes -1; from then on place 1 is checked against old
        // place 0 and matches.
        if (key && guess >= 0 && guess < before && keyOf(previousSales.at(guess)) == key) {
            found = guess;
        } else if (key && guess >= 0 && guess + 1 < before && keyOf(previousSales.at(guess + 1)) == key) {
            found = guess + 1; // one sale gone before this place
            ++shift;
        } else if (key && guess >= 0 && guess < before && i + 1 < sales.size()
            && keyOf(sales.at(i + 1)) == keyOf(previousSales.at(guess))) {
            --shift; // a new sale here; the next is the one expected
        } else if (key) {
            // Reached when the order changed by more than one step or a sale was replaced. The
            // table is filled once, so many misses don't each search the whole old list.
            if (places.isEmpty() && before > 0) {
                places.reserve(before);
                for (qsizetype k = 0; k < before; ++k)
                    places.insert(keyOf(previousSales.at(k)), k);
            }
            const auto it = places.constFind(key);
            if (it != places.constEnd()) {
                found = *it;
                // The neighbours of a sale that moved probably moved with it, so guessing goes on
                // from its place.
                shift = found - i;
            }
        }
        // A row is reused only for shared content; otherwise, and for a map without entry storage,
        // the sale is read again.
        rows_.push_back(found >= 0 ? previous.rows_[size_t(found)] : digest(sale));
    }
    makeKeys();
}

SalesHistoryView SalesHistoryIndex::view(
    SalesFilter filter, const QString& search, const QDateTime& now) const
{
    const QString at = nowText(now);
    const QDate day = now.toLocalTime().date();
    const int today = day.year() * 10000 + day.month() * 100 + day.day();
    // Folded like the stored names and numbers; without this an upper-case letter would not match.
    const QString needle = search.trimmed().toCaseFolded();
    SalesHistoryView out;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        const Status s = Status(r.status);
        // The same rule as Digest::overdue(): open() already leaves out paid, cancelled and draft,
        // so only the stored status and the due text remain to be checked.
        const bool late = s == Status::overdue
            || (Digest::open(s) && !r.due.isEmpty() && QStringView(r.due) < QStringView(at));
        if (r.saleDay == today)
            out.figures.today += r.total;
        if (late)
            ++out.figures.overdue;
        else if (Digest::open(s))
            out.figures.pending += std::max(0.0, r.total - r.paid);
        if (Digest::matches(filter, s, late)
            && (needle.isEmpty() || r.name.contains(needle) || r.number.contains(needle)))
            out.rows.append(qsizetype(i));
    }
    return out;
}

QList<qsizetype> SalesHistory::apply(const QList<OrderedMap>& sales, SalesFilter filter,
    const QString& search, const QDateTime& now)
{
    // Makes a full pass over the maps, figures included.
    return view(sales, filter, search, now).rows;
}

SalesHeaderFigures SalesHistory::header(const QList<OrderedMap>& sales, const QDateTime& now)
{
    // Filter and search don't affect the figures, so the widest ones are passed and the rows are
    // dropped.
    return view(sales, SalesFilter::all, QString(), now).figures;
}

} // namespace kivora
