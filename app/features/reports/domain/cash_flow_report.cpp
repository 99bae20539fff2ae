#include "features/reports/domain/cash_flow_report.h"

#include "ledger/models/cash_account.h"
#include "ledger/payment_method_accounts.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <utility>
#include <vector>

namespace kivora {

double ReportCashMove::effectOn(const QString& account) const
{
    double effect = 0.0;
    if (kind != Kind::in && fromAccount == account) {
        effect -= amount;
    }
    if (kind != Kind::out && toAccount == account) {
        effect += amount;
    }
    return effect;
}

double accountOpeningBalance(
    const QString& accountId, double balanceToday, const ReportCashLedger& ledger)
{
    double moved = 0.0;
    for (const ReportCashMove& move : ledger.moves) {
        moved += move.effectOn(accountId);
    }
    return balanceToday - moved;
}

namespace {

// What each account moved, and how much of it before the range. A business keeps a few
// accounts, and a ledger read in parts holds a few copies of each id: the copies seen are
// remembered by where their characters lie, so an id is found by its storage, and only a copy
// not seen yet is compared as text (past a handful of accounts, through a hash).
class AccountMoves {
public:
    struct Moved {
        QString id;
        double all = 0.0;
        double before = 0.0;
    };

    Moved& of(const QString& id)
    {
        const Storage key { id.constData(), id.size() };
        Seen& slot = seen_[(reinterpret_cast<std::uintptr_t>(key.data) >> 4) % seen_.size()];
        if (slot.storage == key) {
            return sums_[slot.at];
        }
        std::size_t at = sums_.size();
        if (index_.isEmpty()) {
            for (std::size_t i = 0; i < sums_.size(); ++i) {
                if (sums_[i].id == id) {
                    at = i;
                    break;
                }
            }
        } else if (const auto it = index_.constFind(id); it != index_.constEnd()) {
            at = *it;
        }
        if (at == sums_.size()) {
            sums_.push_back({ id });
            if (!index_.isEmpty() || sums_.size() > kFew) {
                for (std::size_t i = index_.size(); i < sums_.size(); ++i) {
                    index_.insert(sums_[i].id, i);
                }
            }
        }
        slot = { key, at };
        return sums_[at];
    }

    const Moved* find(const QString& id) const
    {
        if (!index_.isEmpty()) {
            const auto it = index_.constFind(id);
            return it == index_.constEnd() ? nullptr : &sums_[*it];
        }
        for (const Moved& moved : sums_) {
            if (moved.id == id) {
                return &moved;
            }
        }
        return nullptr;
    }

private:
    // Where a copy's characters lie: two copies that share them hold the same text.
    struct Storage {
        const QChar* data = nullptr;
        qsizetype size = -1;
        bool operator==(const Storage&) const = default;
    };
    struct Seen {
        Storage storage;
        std::size_t at = 0;
    };
    static constexpr std::size_t kFew = 16;
    std::vector<Moved> sums_;
    QHash<QString, std::size_t> index_;
    std::array<Seen, 251> seen_ {}; // by where the copy lies; a clash only costs a text look-up
};

} // namespace

CashFlowReport computeCashFlowReport(
    const ReportCashLedger& ledger, const CashAccountList& accounts, const ReportDateRange& range)
{
    CashFlowReport report;
    AccountMoves moved;
    const auto before = [&range](const std::optional<qint64>& dateMs) {
        return dateMs && !range.containsMs(*dateMs) && !range.endsBeforeMs(*dateMs);
    };
    std::vector<std::pair<qint64, const ReportCashMove*>> inRange;
    for (const ReportCashMove& move : ledger.moves) {
        const bool early = before(move.dateMs);
        move.bookOn([&moved, early](const QString& account, double effect) {
            AccountMoves::Moved& sums = moved.of(account);
            sums.all += effect;
            if (early) {
                sums.before += effect;
            }
        });
        // A transfer moves money between the business's own accounts: no cash comes or goes.
        if (move.dateMs && range.containsMs(*move.dateMs) && move.kind != ReportCashMove::Kind::transfer) {
            inRange.push_back({ *move.dateMs, &move });
        }
    }
    // Oldest first; the movements of one day in the order they were stored. A ledger read in
    // date order is not sorted again.
    const auto older = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(inRange.begin(), inRange.end(), older)) {
        std::stable_sort(inRange.begin(), inRange.end(), older);
    }
    report.lines.reserve(static_cast<qsizetype>(inRange.size()) + accounts.size());
    for (const auto& [dateMs, move] : inRange) {
        const bool in = move->kind == ReportCashMove::Kind::in;
        (in ? report.totalInflows : report.totalOutflows) += move->amount;
        report.lines.append({ move->amount, in, move->label });
    }
    QHash<QString, const ReportAccountStart*> starts;
    for (const ReportAccountStart& start : ledger.starts) {
        starts.insert(start.id, &start);
    }
    for (const CashAccount& account : accounts) {
        const ReportAccountStart* start = starts.value(account.id());
        const std::optional<qint64> activated = start ? start->activatedMs : std::nullopt;
        const AccountMoves::Moved* sums = moved.find(account.id());
        const double movedAll = sums ? sums->all : 0.0;
        const double movedBefore = sums ? sums->before : 0.0;
        const double opening = account.balance() - movedAll;
        if (!activated || before(activated)) {
            report.openingBalance += opening + movedBefore;
        } else if (range.containsMs(*activated)) {
            report.openingBalance += movedBefore;
            if (opening != 0.0) {
                // A method's account is stored under its Swahili name: each language has its own.
                report.lines.append({ std::abs(opening), opening > 0.0,
                    QStringLiteral("Opening balance: ") + PaymentMethodAccounts::shownName(account, false),
                    QStringLiteral("Salio la mwanzo: ") + PaymentMethodAccounts::shownName(account, true) });
                (opening > 0.0 ? report.totalInflows : report.totalOutflows) += std::abs(opening);
            }
        } else {
            report.openingBalance += movedBefore;
        }
    }
    report.netCashFlow = report.totalInflows - report.totalOutflows;
    report.closingBalance = report.openingBalance + report.netCashFlow;
    return report;
}

} // namespace kivora
