#pragma once

#include "core/services/notification_prefs.h"
#include "features/inventory/domain/models/inventory_item.h"
#include "ledger/models/debt.h"
#include "ledger/models/invoice.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivora {

class AppDatabase;

// The notice types and the pages they open.
struct NotificationType {
    static inline const QString lowStock = QStringLiteral("low_stock");
    static inline const QString overdueDebt = QStringLiteral("overdue_debt");
    static inline const QString overdueInvoice = QStringLiteral("overdue_invoice");
    static inline const QString syncFailure = QStringLiteral("sync_failure");
};

// The snapshot one reconcile run works on. A list that is none is still loading: its kind is
// neither written nor pruned in that run. A kind switched off has an empty list.
struct AlertCandidates {
    std::optional<std::vector<InventoryItem>> lowStockItems {};
    std::optional<std::vector<Debt>> overdueDebts {};
    std::optional<std::vector<Invoice>> overdueInvoices {};
    bool syncHasProblems = false;
    QHash<QString, QString> customerNames {}; // id to trimmed name; filled only with overdue debts

    // The candidates of the switches and the inputs as they stand (none: still loading).
    static AlertCandidates from(const NotificationPrefs& prefs,
        const std::optional<std::vector<InventoryItem>>& lowStock,
        const std::optional<std::vector<Debt>>& debts,
        const std::optional<std::vector<Invoice>>& overdueInvoices, bool syncHasProblems,
        const std::vector<std::pair<QString, QString>>& customers, const QDateTime& now);
    // Open receivables and payables past their due date.
    static std::vector<Debt> overdueDebtsOf(const std::vector<Debt>& debts, const QDateTime& now);
};

// Keeps the stored notices equal to the business's current problems and shows an operating
// system notification for a new notice at most once a day per notice while the process runs.
// Runs are queued and run one after another, each on the snapshot it was given; a failed run
// is logged and does not stop the next.
class NotificationAggregator : public std::enable_shared_from_this<NotificationAggregator> {
public:
    // Shows one operating-system notification; never throws.
    using Notify = std::function<void(
        int id, const QString& title, const QString& body, const QString& payload)>;
    using Clock = std::function<QDateTime()>;

    NotificationAggregator(Notify notify, Clock clock);

    // Queues one run behind the runs queued before.
    void queue(AppDatabase& db, QString businessId, AlertCandidates candidates);
    bool isIdle() const { return !running_ && queue_.empty(); }

    QCoro::Task<void> reconcile(AppDatabase& db, QString businessId, AlertCandidates candidates);
    void notifyOnce(const QString& businessId, const QString& type,
        const std::optional<QString>& entityId, const QString& title, const QString& body,
        const QString& payload);

    // "TZS 2.3M", "TZS 12K", "TZS 999": plain digits, rounded half away from zero.
    static QString fmtAmount(double amount);
    // 7 gives "7", 1.26 gives "1.3".
    static QString fmtQty(double quantity);
    static QString debtPartyName(const Debt& debt, const QHash<QString, QString>& names);

private:
    struct Run {
        AppDatabase* db;
        QString businessId;
        AlertCandidates candidates;
    };
    QCoro::Task<void> drain();

    Notify notify_;
    Clock clock_;
    QHash<QString, QDateTime> lastFired_;
    std::deque<Run> queue_;
    bool running_ = false;
};

} // namespace kivora

#include "core/state/providers.h"

namespace kivora {

// The process's aggregator: its queue of runs and its memory of what was shown. Tests
// override it with a recording notifier and their clock.
extern const Provider<std::shared_ptr<NotificationAggregator>> notificationAggregatorProvider;
// Watched by the navigation shell while it is shown: keeps the reconciler and its inputs
// alive, prunes read notices older than 30 days and mirrors the unread count into
// NotificationService.
extern const VoidProvider notificationAggregatorActivatorProvider;

} // namespace kivora
