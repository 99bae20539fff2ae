#pragma once

#include "ledger/models/debt.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

namespace kivora {

// What the debt tracker makes of the open debts: filters, sort orders, the payable groups, the
// header figures and the texts of cards and tiles. Every key (outstanding amount, days overdue,
// bucket, lower-cased name) is computed once per delivery from one `now`, so a sort never reads
// the clock and a keystroke only filters orders already sorted.
class DebtTrackingLogic {
public:
    using Argb = quint32; // a colour, without the GUI module
    enum class Tab { receivables, payables };
    enum class Sort { nameAz, nameZa, amountHigh, amountLow, dueDateAsc };
    enum class Group { overdue, dueThisWeek, upcoming };
    enum class Empty { settled, noBills, noResults };

    struct Colors {
        static constexpr Argb green = 0xFF059669;
        static constexpr Argb amber = 0xFFD97706;
        static constexpr Argb orange = 0xFFE07010;
        static constexpr Argb redOrange = 0xFFDC4A26;
        static constexpr Argb red = 0xFFDC2626;
        static constexpr Argb slate = 0xFF64748B;
        static constexpr Argb navy = 0xFF0D1B3E;
    };

    // One open debt with its keys as of the delivery.
    struct Item {
        Debt debt;
        double outstanding = 0;
        int daysOverdue = 0;
        QString bucket;
        friend bool operator==(const Item&, const Item&) = default;
    };

    struct Figures {
        QString owedToYou; // receivables total
        QString youOwe; // payables total
        QString net; // |receivables − payables|
        Argb netColor = Colors::green;
    };

    static const QList<Sort>& sorts();
    static QString sortLabel(Sort sort, bool swahili);
    // The bucket keys of the filter sheet, in order ("paid" is never offered).
    static const QStringList& bucketKeys();
    static QString bucketLabel(const QString& key, bool swahili);
    static Argb bucketColor(const QString& key);
    static QString groupTitle(Group group, bool swahili);
    static Argb groupColor(Group group);
    // "Overdue  (3)": the title, two spaces and the count in parentheses.
    static QString groupHeader(Group group, int count, bool swahili);
    static Group groupOf(int daysOverdue);

    // "TZS 1,250,000", to the nearest shilling.
    static QString fmtAmt(double amount);
    // "5 Mar 2025"; a text that is no date unchanged.
    static QString fmtDate(const QString& date);
    // The card's badge: "12 days overdue", else "Due 5 Mar 2025" ("Due " in both languages).
    static QString cardBadge(const Item& item, bool swahili);
    // The tile's footer: as the badge, but "Mwisho " in Swahili.
    static QString tileFooter(const Item& item, bool swahili);
    static QString initial(const QString& name);

    static bool filterActive(const QString& bucket, Sort sort);
    static Empty emptyKind(Tab tab, const QString& query);
    static QString emptyTitle(Empty kind, const QString& query, bool swahili);
    static QString emptyText(Empty kind, bool swahili);
    static QString emptyIcon(Empty kind);

    // A new delivery of the two open lists; keys are taken at `now`.
    void setDebts(const std::vector<Debt>& receivables, const std::vector<Debt>& payables,
        const QDateTime& now);
    using Items = std::shared_ptr<const std::vector<Item>>;
    const std::vector<Item>& items(Tab tab) const { return *sharedItems(tab); }
    // The items of the delivery, for rows that refer to them instead of copying them; a new
    // delivery makes a new list and leaves this one as it was.
    const Items& sharedItems(Tab tab) const { return tab == Tab::receivables ? rec_.items : pay_.items; }
    const Item* find(const QString& id) const;

    // Indexes into items(tab) of those shown: the bucket (receivables only), the trimmed
    // lower-cased query against the lower-cased name or the phone as stored, then the sort.
    std::vector<int> shown(Tab tab, const QString& query, const QString& bucket, Sort sort) const;
    // The shown payables split into overdue, due this week and upcoming, each in shown order.
    std::array<std::vector<int>, 3> groups(const std::vector<int>& shown) const;

    double totalReceivables() const { return rec_.total; }
    double totalPayables() const { return pay_.total; }
    Figures figures() const;

private:
    // An answer of shown(), kept until the next delivery.
    struct Answer {
        Sort sort {};
        QString bucket;
        QString needle;
        std::vector<int> shown;
    };
    static constexpr size_t kRecentAnswers = 8;
    struct List {
        Items items = std::make_shared<const std::vector<Item>>();
        // The search keys, beside the items so that rows copy only what they show.
        std::vector<QString> lowerNames;
        double total = 0;
        // Orders of all items, built on first use after a delivery.
        mutable std::vector<int> byName;
        mutable std::vector<int> byAmount; // smallest first
        mutable std::vector<int> byDue;
        mutable std::vector<Answer> recent;
    };
    static void fill(List& list, const std::vector<Debt>& debts, const QDateTime& now);
    const std::vector<int>& orderFor(const List& list, Sort sort) const;

    List rec_;
    List pay_;
};

} // namespace kivora
