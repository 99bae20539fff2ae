/*
 * Turns a snapshot of the business's problems into stored notices and operating system
 * notifications. AlertCandidates::from applies the switches to the inputs, queue puts the result
 * behind earlier snapshots, and drain takes them one at a time through reconcile. That writes each
 * kind's notices, prunes the stale ones and hands the new ones to notifyOnce. The queue, the
 * running flag and the table of last showings are plain members without locks, so queue must be
 * called on the thread whose event loop resumes drain.
 */
#include "features/notifications/data/notification_aggregator.h"

#include "core/database/app_database.h"
#include "core/database/daos/notification_log_dao.h"
#include "core/services/localization_service.h"
#include "core/services/notification_service.h"
#include "core/utils/money.h"
#include "features/customer/data/customer_formats.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace kivora {

namespace {

QString tr(const QString& en, const QString& sw)
{
    return LocalizationService::tr(en, sw);
}

// A notice to write: its key, its texts and its notification payload.
struct Notice {
    std::optional<QString> entityId;
    QString title;
    QString body;
    // The type, a colon and the entity id, as in "low_stock:" followed by the item's id; the sync
    // notice has no entity and passes the bare type instead.
    QString payload;
};

} // namespace

// A debt at zero days overdue is left out, as is one already settled or written off at the given
// time. Debts that are neither receivable nor payable are dropped too.
std::vector<Debt> AlertCandidates::overdueDebtsOf(const std::vector<Debt>& debts, const QDateTime& now)
{
    std::vector<Debt> overdue;
    for (const Debt& d : debts)
        if ((d.isReceivable() || d.isPayable()) && !d.isWrittenOff() && !d.isFullyPaid(now)
            && d.daysOverdue(now) > 0)
            overdue.push_back(d);
    return overdue;
}

// Keeps "off" and "loading" apart for every list: a kind switched off gets an empty list, so
// reconcile prunes its stored notices, while an input that is none stays none and leaves them
// alone. Mixing the two up would wipe notices at each start, before the data has arrived.
AlertCandidates AlertCandidates::from(const NotificationPrefs& prefs,
    const std::optional<std::vector<InventoryItem>>& lowStock,
    const std::optional<std::vector<Debt>>& debts,
    const std::optional<std::vector<Invoice>>& overdueInvoices, bool syncHasProblems,
    const std::vector<std::pair<QString, QString>>& customers, const QDateTime& now)
{
    const auto on = [&prefs](bool kind) { return prefs.masterEnabled && kind; };
    AlertCandidates c;
    c.lowStockItems = on(prefs.lowStockEnabled) ? lowStock : std::vector<InventoryItem> {};
    if (!on(prefs.overdueDebtEnabled))
        c.overdueDebts = std::vector<Debt> {};
    else if (debts)
        c.overdueDebts = overdueDebtsOf(*debts, now);
    c.overdueInvoices
        = on(prefs.overdueInvoiceEnabled) ? overdueInvoices : std::vector<Invoice> {};
    c.syncHasProblems = on(prefs.syncFailureEnabled) && syncHasProblems;
    // Blank names are skipped so that debtPartyName falls through to the name on the debt itself;
    // an empty entry here would win over it.
    if (c.overdueDebts && !c.overdueDebts->empty())
        for (const auto& [id, name] : customers)
            if (const QString n = name.trimmed(); !n.isEmpty())
                c.customerNames.insert(id, n);
    return c;
}

NotificationAggregator::NotificationAggregator(Notify notify, Clock clock)
    : notify_(std::move(notify))
    , clock_(std::move(clock))
{
}

QString NotificationAggregator::fmtAmount(double x)
{
    return QStringLiteral("TZS ") + formatShortAmount(x);
}

// The whole-number test is exact, so any fraction, however small, gets one decimal.
QString NotificationAggregator::fmtQty(double q)
{
    return Money::fixed(q, q == std::floor(q) ? 0 : 1);
}

// The customer record comes first, so a renamed customer shows under the current name; then the
// name and the phone stored on the debt, and a general word when all are blank.
QString NotificationAggregator::debtPartyName(
    const Debt& debt, const QHash<QString, QString>& names)
{
    if (const auto it = names.constFind(debt.partyId()); it != names.constEnd())
        return *it;
    if (const QString name = debt.partyName().trimmed(); !name.isEmpty())
        return name;
    if (const QString phone = debt.partyPhone().trimmed(); !phone.isEmpty())
        return phone;
    return tr(QStringLiteral("A customer"), QStringLiteral("Mteja"));
}

// Memory of showings lives only in this object, keyed by business, type and entity. A notice shown
// at 10:00 is held back until 10:00 the next day: at 86,399 seconds it is dropped, at 86,400 it is
// shown again.
void NotificationAggregator::notifyOnce(const QString& businessId, const QString& type,
    const std::optional<QString>& entityId, const QString& title, const QString& body,
    const QString& payload)
{
    const QString key = businessId + QLatin1Char('|') + type + QLatin1Char('|')
        + entityId.value_or(QString());
    const QDateTime now = clock_();
    const auto last = lastFired_.constFind(key);
    if (last != lastFired_.constEnd() && last->secsTo(now) < 24 * 3600)
        return;
    // Recorded only when the notice passes, so held-back attempts do not push the next showing
    // further away.
    lastFired_.insert(key, now);
    if (notify_)
        notify_(NotificationService::idForKey(businessId, type, entityId), title, body, payload);
}

// The database is kept as a bare pointer, so it must outlive the queued run. While a drain is
// active, pushing is enough, because its loop checks the queue again after each run.
void NotificationAggregator::queue(AppDatabase& db, QString businessId, AlertCandidates candidates)
{
    queue_.push_back({ &db, std::move(businessId), std::move(candidates) });
    if (!running_)
        drain(); // not awaited: the chain runs on the event loop
}

QCoro::Task<void> NotificationAggregator::drain()
{
    // Holds the aggregator alive across the awaits even if its provider lets go of it. This needs
    // an object owned by a shared_ptr.
    const std::shared_ptr<NotificationAggregator> self = shared_from_this();
    running_ = true;
    while (!queue_.empty()) {
        // The entry leaves the queue before the await, so queue_ holds waiting runs only and
        // running_ stands for the one in hand; isIdle needs both.
        Run run = std::move(queue_.front());
        queue_.pop_front();
        try {
            auto task = reconcile(*run.db, run.businessId, std::move(run.candidates));
            co_await task;
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Notifications] reconcile failed:" << e.what();
        }
    }
    // There is no await between the empty check and this line, so a run queued on the same thread
    // cannot slip in between and be left waiting.
    running_ = false;
}

// Handles the kinds in a fixed order, each committed on its own. A failure leaves the kinds done
// before it in place, skips the rest and reaches drain, which logs it.
QCoro::Task<void> NotificationAggregator::reconcile(
    AppDatabase& db, QString businessId, AlertCandidates c)
{
    if (businessId.isEmpty())
        co_return;
    const NotificationLogDao* dao = &db.notificationLogDao();
    // Writes one kind's notices and prunes the rest of that kind; gives the new ones.
    const auto writeKind = [&db, dao, businessId](QString type, std::vector<Notice> notices) {
        // One transaction per kind: one commit instead of one per notice.
        return db.transaction([dao, businessId, type, notices](Connection& conn) {
            std::vector<Notice> inserted;
            QSet<QString> keep;
            for (const Notice& n : notices) {
                keep.insert(n.entityId.value_or(QString()));
                if (dao->upsertByKey(conn, businessId, type, n.entityId, n.title, n.body))
                    inserted.push_back(n);
            }
            // With no notices the keep set is empty, so the whole kind is cleared; that is how
            // switching a kind off removes its notices.
            dao->pruneStaleForType(conn, businessId, type, keep);
            return inserted;
        });
    };
    const auto notifyAll = [this, &businessId](const QString& type, const std::vector<Notice>& ns) {
        for (const Notice& n : ns)
            notifyOnce(businessId, type, n.entityId, n.title, n.body, n.payload);
    };

    if (c.lowStockItems) {
        std::vector<Notice> notices;
        for (const InventoryItem& item : *c.lowStockItems) {
            // A service is worded as low even at zero stock; other items at zero or below are
            // worded as out of stock.
            const bool low = item.isService() || item.currentStock() > 0;
            const QString title = low
                ? tr(QStringLiteral("Low stock: ") + item.name(),
                    QStringLiteral("Bidhaa ") + item.name() + QStringLiteral(" inaisha"))
                : tr(QStringLiteral("Out of stock: ") + item.name(),
                    QStringLiteral("Bidhaa ") + item.name() + QStringLiteral(" imeisha"));
            const QString qty = fmtQty(item.currentStock());
            const QString body = tr(QStringLiteral("Only ") + qty + QLatin1Char(' ') + item.unit()
                    + QStringLiteral(" left — restock soon"),
                QStringLiteral("Zimebaki ") + qty + QLatin1Char(' ') + item.unit()
                    + QStringLiteral(" tu — jaza upya hivi karibuni"));
            notices.push_back({ item.id(), title, body, NotificationType::lowStock + QLatin1Char(':') + item.id() });
        }
        auto task = writeKind(NotificationType::lowStock, std::move(notices));
        // Notifications go out only after the transaction has finished, so a failed write shows
        // nothing.
        notifyAll(NotificationType::lowStock, co_await task);
    }

    if (c.overdueDebts) {
        // One reading for all debts of the run. It can be later than the time the list was
        // filtered with, since the run may have waited in the queue.
        const QDateTime now = clock_();
        std::vector<Notice> notices;
        for (const Debt& debt : *c.overdueDebts) {
            const QString name = debtPartyName(debt, c.customerNames);
            const QString amount = fmtAmount(debt.outstandingAmount(now));
            const QString title = debt.isPayable()
                ? tr(QStringLiteral("You owe ") + name + QLatin1Char(' ') + amount,
                    QStringLiteral("Unadaiwa na ") + name + QLatin1Char(' ') + amount)
                : tr(name + QStringLiteral(" owes you ") + amount,
                    name + QStringLiteral(" anadaiwa ") + amount);
            const QString days = QString::number(debt.daysOverdue(now));
            QString body = tr(QStringLiteral("Overdue by ") + days + QStringLiteral(" days"),
                QStringLiteral("Imechelewa kwa siku ") + days);
            // The invoice reference, or else the note, goes before the overdue text; with neither,
            // the body is the overdue text alone.
            QString lead = debt.invoiceRef().trimmed();
            if (lead.isEmpty())
                lead = debt.note().trimmed();
            if (!lead.isEmpty())
                body = lead + QStringLiteral(" — ") + body;
            notices.push_back({ debt.id(), title, body, NotificationType::overdueDebt + QLatin1Char(':') + debt.id() });
        }
        auto task = writeKind(NotificationType::overdueDebt, std::move(notices));
        notifyAll(NotificationType::overdueDebt, co_await task);
    }

    if (c.overdueInvoices) {
        std::vector<Notice> notices;
        for (const Invoice& inv : *c.overdueInvoices) {
            // Returns reduce the total before payments are taken off, and the result never drops
            // below zero: 100 with 30 returned and 50 paid leaves 20, and with 90 paid leaves 0.
            const double due = std::max(
                std::max(inv.total() - inv.returnedAmount(), 0.0) - inv.amountPaid(), 0.0);
            const QString title = tr(QStringLiteral("Invoice ") + inv.invoiceNumber() + QStringLiteral(" overdue"),
                QStringLiteral("Ankara ") + inv.invoiceNumber() + QStringLiteral(" imechelewa"));
            const QString body = tr(inv.customerName() + QStringLiteral(" — ") + fmtAmount(due) + QStringLiteral(" due"),
                inv.customerName() + QStringLiteral(" — ") + fmtAmount(due) + QStringLiteral(" inadaiwa"));
            notices.push_back({ inv.id(), title, body, NotificationType::overdueInvoice + QLatin1Char(':') + inv.id() });
        }
        auto task = writeKind(NotificationType::overdueInvoice, std::move(notices));
        notifyAll(NotificationType::overdueInvoice, co_await task);
    }

    // One notice per business with no entity id, so it is written or deleted by key instead of
    // pruned. The else branch also covers the switch being off. Deleting the row does not clear
    // lastFired_, so a problem that comes back within 24 hours is stored again but not shown
    // again.
    if (c.syncHasProblems) {
        const QString title = tr(QStringLiteral("Sync problem detected"),
            QStringLiteral("Tatizo la usawazishaji limegunduliwa"));
        const QString body = tr(QStringLiteral("Some changes couldn't be synced. Tap to review"),
            QStringLiteral("Baadhi ya mabadiliko hayakuweza kusawazishwa. Gusa kuangalia"));
        auto task = db.run([dao, businessId, title, body](Connection& conn) {
            return dao->upsertByKey(
                conn, businessId, NotificationType::syncFailure, std::nullopt, title, body);
        });
        if (co_await task)
            notifyOnce(businessId, NotificationType::syncFailure, std::nullopt, title, body,
                NotificationType::syncFailure);
    } else {
        auto task = db.run([dao, businessId](Connection& conn) {
            dao->deleteByKey(conn, businessId, NotificationType::syncFailure, std::nullopt);
        });
        co_await task;
    }
}

} // namespace kivora
