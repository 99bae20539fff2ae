#include "features/sales/domain/sales_history.h"

#include "core/services/localization_service.h"
#include "core/utils/cloud_value.h"
#include "features/sales/domain/sale_map_readers.h"

#include <array>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Status { paid, partial, unpaid, sent, draft, overdue, cancelled };

const std::array<QString, 7> kStatusTexts { u"paid"_s, u"partial"_s, u"unpaid"_s, u"sent"_s,
    u"draft"_s, u"overdue"_s, u"cancelled"_s };

Status statusOf(const QVariant& status, const QVariant& paymentStatus)
{
    const QVariant& v = CloudValue::isPresent(status) ? status : paymentStatus;
    const QString text = CloudValue::isPresent(v) ? CloudValue::text(v).trimmed() : QString();
    for (size_t i = 0; i < kStatusTexts.size(); ++i)
        if (text.compare(kStatusTexts[i], Qt::CaseInsensitive) == 0)
            return Status(i);
    return Status::sent;
}

bool digitsAt(const QString& t, qsizetype from, qsizetype count)
{
    for (qsizetype i = from; i < from + count; ++i)
        if (!t[i].isDigit())
            return false;
    return true;
}

// A local date-time as sortable text, "yyyy-MM-ddTHH:mm:ss..." or "yyyy-MM-dd"; empty for
// none. Zone-less ISO texts (what this program stores) are taken as they are; anything else
// goes through the full reader and is written back in local time.
QString localTimeText(const QVariant& value)
{
    if (CloudValue::isText(value)) {
        const QString t = value.toString();
        const bool dateShape = t.size() >= 10 && digitsAt(t, 0, 4) && t[4] == u'-'
            && digitsAt(t, 5, 2) && t[7] == u'-' && digitsAt(t, 8, 2);
        if (dateShape
            && QDate::isValid(t.left(4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt())) {
            if (t.size() == 10)
                return t;
            const bool zoneless = t.size() >= 19 && t[10] == u'T' && digitsAt(t, 11, 2)
                && t[13] == u':' && digitsAt(t, 14, 2) && t[16] == u':' && digitsAt(t, 17, 2)
                && (t.size() == 19 || (t[19] == u'.' && digitsAt(t, 20, t.size() - 20)));
            if (zoneless)
                return t;
        }
    }
    const auto dt = readTimestamp(value);
    return dt ? dt->toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) : QString();
}

// What the rules read of one sale map, gathered in one pass over its entries.
struct Digest {
    QVariant status, paymentStatus, dueDate, date, invoiceDate, createdAt;
    QVariant totalAmount, amount, returnedAmount, amountPaid;
    QString customerName, invoiceNumber, id;
    bool hasNumber = false;

    explicit Digest(const OrderedMap& sale)
    {
        for (const OrderedMap::Entry& e : sale.entries()) {
            const QString& k = e.first;
            if (k == "status"_L1)
                status = e.second;
            else if (k == "paymentStatus"_L1)
                paymentStatus = e.second;
            else if (k == "dueDate"_L1)
                dueDate = e.second;
            else if (k == "date"_L1)
                date = e.second;
            else if (k == "invoiceDate"_L1)
                invoiceDate = e.second;
            else if (k == "createdAt"_L1)
                createdAt = e.second;
            else if (k == "totalAmount"_L1)
                totalAmount = e.second;
            else if (k == "amount"_L1)
                amount = e.second;
            else if (k == "returnedAmount"_L1)
                returnedAmount = e.second;
            else if (k == "amountPaid"_L1)
                amountPaid = e.second;
            else if (k == "customerName"_L1)
                customerName = CloudValue::isPresent(e.second) ? CloudValue::text(e.second) : QString();
            else if (k == "invoiceNumber"_L1) {
                hasNumber = CloudValue::isPresent(e.second);
                invoiceNumber = hasNumber ? CloudValue::text(e.second) : QString();
            } else if (k == "id"_L1)
                id = CloudValue::isPresent(e.second) ? CloudValue::text(e.second) : QString();
        }
    }

    Status normalized() const { return statusOf(status, paymentStatus); }

    double netTotal() const
    {
        double total = parseNumericAmount(totalAmount);
        if (!(total > 0))
            total = parseNumericAmount(amount);
        const double returned = parseNumericAmount(returnedAmount);
        if (!(returned > 0))
            return total;
        return total - returned < 0 ? 0.0 : total - returned;
    }

    bool overdue(Status s, const QString& nowText) const
    {
        if (s == Status::paid || s == Status::cancelled || s == Status::draft)
            return false;
        if (s == Status::overdue)
            return true;
        const QString due = localTimeText(dueDate);
        return !due.isEmpty() && due < nowText;
    }

    QString saleDay() const
    {
        for (const QVariant* v : { &date, &invoiceDate, &createdAt }) {
            const QString t = localTimeText(*v);
            if (!t.isEmpty())
                return t.left(10);
        }
        return {};
    }

    bool matches(SalesFilter filter, const QString& nowText) const
    {
        if (filter == SalesFilter::all)
            return true;
        const Status s = normalized();
        switch (filter) {
        case SalesFilter::paid:
            return s == Status::paid;
        case SalesFilter::sent:
            return (s == Status::sent || s == Status::unpaid || s == Status::partial)
                && !overdue(s, nowText);
        case SalesFilter::overdue:
            return overdue(s, nowText);
        case SalesFilter::draft:
            return s == Status::draft;
        case SalesFilter::cancelled:
            return s == Status::cancelled;
        case SalesFilter::all:
            break;
        }
        return true;
    }

    bool matchesSearch(const QString& needle) const
    {
        if (customerName.contains(needle, Qt::CaseInsensitive))
            return true;
        return (hasNumber ? invoiceNumber : id).contains(needle, Qt::CaseInsensitive);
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
    return kStatusTexts[size_t(Digest(sale).normalized())];
}

bool SalesHistory::isOverdue(const OrderedMap& sale, const QDateTime& now)
{
    const Digest d(sale);
    return d.overdue(d.normalized(), nowText(now));
}

bool SalesHistory::matchesFilter(const OrderedMap& sale, SalesFilter filter, const QDateTime& now)
{
    return Digest(sale).matches(filter, nowText(now));
}

QList<qsizetype> SalesHistory::apply(const QList<OrderedMap>& sales, SalesFilter filter,
    const QString& search, const QDateTime& now)
{
    const QString at = nowText(now);
    const QString needle = search.trimmed();
    QList<qsizetype> shown;
    for (qsizetype i = 0; i < sales.size(); ++i) {
        const Digest d(sales[i]);
        if (d.matches(filter, at) && (needle.isEmpty() || d.matchesSearch(needle)))
            shown.append(i);
    }
    return shown;
}

SalesHeaderFigures SalesHistory::header(const QList<OrderedMap>& sales, const QDateTime& now)
{
    const QString at = nowText(now);
    const QString today = at.left(10);
    SalesHeaderFigures out;
    for (const OrderedMap& sale : sales) {
        const Digest d(sale);
        const double total = d.netTotal();
        if (d.saleDay() == today)
            out.today += total;
        const Status s = d.normalized();
        const bool late = d.overdue(s, at);
        if (late)
            ++out.overdue;
        else if (s == Status::sent || s == Status::unpaid || s == Status::partial)
            out.pending += std::max(0.0, total - parseNumericAmount(d.amountPaid));
    }
    return out;
}

} // namespace kivora
