#pragma once

#include "features/customer/domain/models/customer.h"
#include "ledger/models/debt.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace kivora {

// What the customer list makes of the visible customers: segments, search, sort orders, the
// net positions against open payables, the header figures and the texts of cards and tiles.
// Keys are prepared once per delivery so that a keystroke only filters and sorts them.
class CustomerListLogic {
public:
    using Argb = quint32; // a colour, without the GUI module
    enum class Segment { all, vip, wholesale, retail, blacklisted, hasBalance };
    enum class Sort { nameAz, nameZa, balanceHigh, balanceLow };
    enum class Dot { none, red, amber };
    enum class Empty { noCustomers, noMatchInSegment, noSearchResults };

    struct Colors {
        static constexpr Argb red = 0xFFDC2626;
        static constexpr Argb green = 0xFF059669;
        static constexpr Argb orange = 0xFFD97706;
        static constexpr Argb teal = 0xFF1A6E8A;
        static constexpr Argb brown = 0xFFB45309;
        static constexpr Argb darkBlue = 0xFF1C3A7A;
        static constexpr Argb navy = 0xFF0D1B3E;
        static constexpr Argb slate = 0xFF64748B;
    };

    struct Figure {
        QString value;
        Argb color;
        friend bool operator==(const Figure&, const Figure&) = default;
    };
    struct HeaderFigures {
        Figure customers; // "Wateja"
        Figure owed; // "Inadaiwa"
        Figure owing; // "Deni"
        friend bool operator==(const HeaderFigures&, const HeaderFigures&) = default;
    };
    struct ColoredText {
        QString text;
        Argb color;
        friend bool operator==(const ColoredText&, const ColoredText&) = default;
    };

    static const QList<Segment>& segments();
    static const QList<Sort>& sorts();
    static QString segmentLabel(Segment segment, bool swahili);
    static QString sortLabel(Sort sort, bool swahili);
    static bool matches(Segment segment, const Customer& customer);

    // What every open payable with a party still owes, summed by party id.
    static QHash<QString, double> payableOwed(const std::vector<Debt>& payables, const QDateTime& now);

    // Takes a new delivery of visible customers and the payable map; prepares the keys.
    void setCustomers(std::vector<Customer> customers, QHash<QString, double> payableOwed);
    const std::vector<Customer>& customers() const { return customers_; }
    int size() const { return int(customers_.size()); }

    // Indexes into customers() of those shown: the segment, then the trimmed lower-cased query
    // against name, phone as stored, e-mail, address and every tag; then the sort.
    std::vector<int> shown(Segment segment, Sort sort, const QString& query) const;

    double balanceOf(int index) const { return keys_[size_t(index)].balance; }
    double payableOwedOf(int index) const { return keys_[size_t(index)].payable; }
    // The balance less what the business owes the same party on open payables.
    double netPositionOf(int index) const { return keys_[size_t(index)].balance - keys_[size_t(index)].payable; }

    HeaderFigures headerFigures(bool maySeeBalances) const;
    Dot dot(bool maySeeBalances, int activeFilterCount) const;
    static int activeFilterCount(Segment segment, Sort sort);
    static Empty emptyKind(const QString& query, Segment segment);
    static QString emptyTitle(Empty kind, const QString& query, bool swahili);
    static QString emptyText(Empty kind, bool swahili);
    static QString emptyIcon(Empty kind);

    // "TZS 12K" in red, "Clear" in green, "+TZS 30K" in green.
    static ColoredText amountText(double netPosition, bool swahili);
    // "Over limit!" or "57% used"; empty without a balance or a limit.
    static ColoredText creditLine(const Customer& customer, bool swahili);
    // The tile's footer: over the limit, else the last purchase, else nothing.
    static ColoredText tileFooter(const Customer& customer, bool maySeeBalances, const QDateTime& now, bool swahili);
    static QString relativeLastPurchase(const Customer& customer, const QDateTime& now, bool swahili);

    static Argb tagColor(const QString& tag);
    static Argb accentColor(const QStringList& tags);
    // The tags a card shows: all but "contact", in order.
    static QStringList shownTags(const QStringList& tags);
    static QString initial(const QString& name);

private:
    struct Keys {
        QString name; // lower-cased
        QString email;
        QString address;
        QStringList tags;
        QString haystack; // what a query is searched in
        double balance = 0;
        double payable = 0;
        quint8 segments = 0; // bit per Segment
    };
    static Keys keysOf(const Customer& customer);
    const std::vector<int>& orderFor(Sort sort) const;

    std::vector<Customer> customers_;
    std::vector<Keys> keys_;
    mutable std::vector<int> nameOrder_;
    mutable std::vector<int> balanceOrder_;
    // The last answers since the delivery: a query typed back gets its answer again, and one
    // that only grew narrows an earlier answer instead of walking every customer.
    struct Answer {
        Segment segment {};
        Sort sort {};
        QString query;
        std::vector<int> shown;
    };
    static constexpr size_t kRecentAnswers = 8;
    mutable std::vector<Answer> recent_;
};

} // namespace kivora
