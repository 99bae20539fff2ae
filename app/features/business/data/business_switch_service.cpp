/*
 * Changes the selected business and deletes businesses, keeping the override on this device, the
 * users/{uid} document and the role cache in step. A switch sets the override, starts the cloud
 * write and waits up to a limit; success goes through finishSwitch, while an error or time-out
 * puts the shown business back and hands the write to settleLate. busy_ turns away a second
 * change, and generation_ tells a late settlement that a newer change has taken over. The service
 * may be destroyed while a coroutine is suspended, so a QPointer is tested before members are used
 * again.
 */
#include "features/business/data/business_switch_service.h"

#include "features/business/data/business_switch_providers.h"

#include "core/platform/cloud_documents.h"
#include "core/platform/cloud_exception.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/business_profile_service.h"
#include "core/services/localization_service.h"
#include "core/utils/path_segment.h"
#include "features/business/domain/business_entries.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcBusiness, "kivora.business")

} // namespace

// A cloud write that goes on after its caller stopped waiting: a timed-out await cancels
// nothing, so the outcome is still learnt.
struct BusinessSwitchService::Write {
    bool finished = false;
    std::exception_ptr error;
    // Callbacks of the coroutines suspended in Wait, handed out once when the write ends.
    std::vector<std::function<void()>> waiters;

    static std::shared_ptr<Write> start(QCoro::Task<void> task)
    {
        auto write = std::make_shared<Write>();
        // The returned task is dropped. The coroutine has already started, and its frame holds its
        // own shared_ptr, so the Write outlives a waiter that gives up.
        drive(std::move(task), write);
        return write;
    }
    static QCoro::Task<void> drive(QCoro::Task<void> task, std::shared_ptr<Write> write)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            // Kept rather than rethrown, since nobody awaits this coroutine; whoever waits must
            // look at error once finished is true.
            write->error = std::current_exception();
        }
        // Set before the waiters are taken: an await that begins from here on passes await_ready
        // and does not join a list that is no longer served.
        write->finished = true;
        // Queued calls resume the waiters from the event loop, not from inside this coroutine, and
        // emptying the list first keeps a callback from being posted twice.
        for (auto& waiter : std::exchange(write->waiters, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), waiter, Qt::QueuedConnection);
    }

    // Resumes when the write finished (true) or the limit passed (false).
    struct Wait {
        std::shared_ptr<Write> write;
        std::optional<std::chrono::milliseconds> limit;
        bool inTime = true;
        bool await_ready() const noexcept { return write->finished; }
        void await_suspend(std::coroutine_handle<> h)
        {
            // Shared by the write's callback and the timer. Whichever runs first flips it and
            // resumes the coroutine; the other must do nothing, because resuming the same
            // suspension twice is undefined behaviour.
            auto once = std::make_shared<bool>(false);
            write->waiters.push_back([h, once] {
                if (!std::exchange(*once, true))
                    h.resume();
            });
            if (limit) {
                Wait* self = this;
                QTimer::singleShot(*limit, QCoreApplication::instance(), [h, once, self] {
                    if (std::exchange(*once, true))
                        return; // the write came first; this frame may be gone
                    self->inTime = false;
                    h.resume();
                });
            }
        }
        bool await_resume() const noexcept { return inTime; }
    };
};

BusinessSwitchService::BusinessSwitchService(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , container_(container)
{
}

void BusinessSwitchService::setBusy(bool busy)
{
    // The signal marks real transitions only, so setting the same value again stays silent.
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit busyChanged(busy);
}

QCoro::Task<BusinessChange> BusinessSwitchService::switchTo(
    QString businessId, QString shownId, std::optional<std::chrono::milliseconds> timeLimit)
{
    // These checks come before any state changes, so an early return leaves the override, the lock
    // and the generation as they were.
    if (busy_)
        co_return BusinessChange::busy;
    const std::optional<QString> uid = container_.read(currentUserIdProvider);
    if (!uid)
        co_return BusinessChange::noUser;
    if (!PathSegment::isValid(businessId))
        co_return BusinessChange::failed;
    if (businessId == shownId)
        co_return BusinessChange::alreadyActive;
    // Identifies this change for settleLate. If this one is 5 and the user switches again,
    // generation_ becomes 6 and the settlement still holding 5 gives up.
    const quint64 generation = ++generation_;
    setBusy(true);
    QPointer<BusinessSwitchService> self(this);
    ProviderContainer* container = &container_;
    // Set before the write starts, so the chosen business is current on this device without
    // waiting for the cloud.
    pendingBusinessIdOverrideProvider.set(*container, businessId);

    const CloudDocuments documents = container->read(cloudDocumentsProvider);
    const auto write = Write::start(documents.doc(QStringLiteral("users/") + *uid)
                                        .set(BusinessEntries::selectionFields(businessId), true));
    const bool inTime = co_await Write::Wait { write, timeLimit };
    // Here failed tells only that the service is gone; the write itself goes on.
    if (!self)
        co_return BusinessChange::failed;
    // inTime alone is not success: a write that failed within the limit also resumes the wait with
    // true.
    if (inTime && !write->error) {
        co_await finishSwitch(*uid, businessId);
        if (self)
            setBusy(false);
        co_return BusinessChange::done;
    }
    if (write->error) {
        try {
            std::rethrow_exception(write->error);
        } catch (const std::exception& e) {
            qCInfo(lcBusiness, "Business switch failed: %s", e.what());
        }
    }
    // Until the write's fate is known the business shown before stays current.
    const std::optional<QString> before = PathSegment::valid(shownId);
    pendingBusinessIdOverrideProvider.set(*container, before);
    // Not awaited, so the caller gets its answer now. The lock is released next, which lets a new
    // change start while this one is still settling.
    settleLate(write, generation, *uid, businessId, !inTime);
    setBusy(false);
    co_return inTime ? BusinessChange::failed : BusinessChange::timedOut;
}

QCoro::Task<void> BusinessSwitchService::finishSwitch(QString uid, QString businessId)
{
    QPointer<BusinessSwitchService> self(this);
    ProviderContainer* container = &container_;
    // Needed again on the late path, where the override has meanwhile gone back to the business
    // shown before.
    pendingBusinessIdOverrideProvider.set(*container, businessId);
    const RoleCacheService cache = container->read(roleCacheServiceProvider);
    // Saved before the notification, so a listener that then reads the role cache finds the new
    // id.
    co_await cache.saveBusinessId(uid, businessId);
    BusinessProfileService::notifyUpdated();
}

QCoro::Task<void> BusinessSwitchService::settleLate(std::shared_ptr<Write> write,
    quint64 generation, QString uid, QString businessId, bool timedOut)
{
    QPointer<BusinessSwitchService> self(this);
    bool landed = false;
    // Waits without a limit this time; a write that failed in time has already finished and needs
    // no wait.
    if (timedOut)
        co_await Write::Wait { write, std::nullopt };
    if (!self)
        co_return;
    // A write that succeeded after the time-out needs no check. One that reported an error, in
    // time or late, goes to the server read.
    if (timedOut && !write->error) {
        landed = true;
    } else {
        // A lost reply hides a commit that landed: ask the server once.
        try {
            const CloudDocuments documents = container_.read(cloudDocumentsProvider);
            const DocumentSnapshot snapshot
                = co_await documents.doc(QStringLiteral("users/") + uid).get();
            if (!self)
                co_return;
            // A snapshot from the local cache proves nothing about the server, so it counts as not
            // landed, as does a selection naming another business.
            landed = !snapshot.isFromCache() && snapshot.exists()
                && snapshot.value(QStringLiteral("selectedBusinessId")).toString() == businessId;
        } catch (const std::exception& e) {
            qCInfo(lcBusiness, "Business selection not confirmed: %s", e.what());
        }
    }
    if (!self || generation != generation_)
        co_return; // a newer change decides
    if (!landed) {
        // Ends the hold on the business shown before.
        pendingBusinessIdOverrideProvider.set(container_, std::nullopt);
        co_return;
    }
    co_await finishSwitch(uid, businessId);
    // Tested again because finishSwitch suspends, and a newer change may have begun meanwhile.
    if (self && generation == generation_)
        emit lateSwitchLanded(businessId);
}

QCoro::Task<BusinessChange> BusinessSwitchService::deleteBusiness(
    QString deletedId, QString newActiveId)
{
    if (busy_)
        co_return BusinessChange::busy;
    const std::optional<QString> uid = container_.read(currentUserIdProvider);
    if (!uid)
        co_return BusinessChange::noUser;
    // An empty newActiveId is allowed and means no replacement: the user document, the override
    // and the role cache are then left alone.
    if (!PathSegment::isValid(deletedId)
        || (!newActiveId.isEmpty() && !PathSegment::isValid(newActiveId)))
        co_return BusinessChange::failed;
    // Supersedes a settlement still waiting from an earlier switch, which could otherwise select
    // the deleted business again.
    ++generation_;
    setBusy(true);
    QPointer<BusinessSwitchService> self(this);
    ProviderContainer* container = &container_;
    const CloudDocuments documents = container->read(cloudDocumentsProvider);
    // One batch makes the removal and the new selection a single commit, so the selection cannot
    // move without the delete, or the delete go through without it.
    WriteBatch batch = documents.batch();
    batch.remove(documents.doc(QStringLiteral("businesses/") + deletedId));
    if (!newActiveId.isEmpty()) {
        batch.set(documents.doc(QStringLiteral("users/") + *uid),
            BusinessEntries::selectionFields(newActiveId), true);
    }
    try {
        co_await batch.commit();
    } catch (const std::exception& e) {
        qCInfo(lcBusiness, "Business delete failed: %s", e.what());
        if (self)
            setBusy(false);
        co_return BusinessChange::failed;
    }
    // The commit went through, so the answer is done even with the service gone; only the local
    // follow-up is skipped.
    if (!self)
        co_return BusinessChange::done;
    // Sales must not go on landing in the deleted business.
    const std::optional<QString> override = container->read(pendingBusinessIdOverrideProvider);
    const AsyncValue<QString> current = container->read(currentBusinessIdProvider);
    // Either source naming the deleted business is enough. Deleting b1 while b2 is both override
    // and current leaves the local selection untouched.
    const bool wasActive = (override && *override == deletedId)
        || current.valueOr(QString()) == deletedId;
    if (wasActive && !newActiveId.isEmpty()) {
        pendingBusinessIdOverrideProvider.set(*container, newActiveId);
        const RoleCacheService cache = container->read(roleCacheServiceProvider);
        co_await cache.saveBusinessId(*uid, newActiveId);
    }
    if (self)
        setBusy(false);
    co_return BusinessChange::done;
}

QString BusinessSwitchService::switchFailureText(BusinessChange outcome)
{
    if (outcome == BusinessChange::timedOut) {
        return tr2("Switching business is taking too long. Check your connection and try again.",
            "Kubadilisha biashara kunachukua muda mrefu. Angalia mtandao wako kisha jaribu tena.");
    }
    return tr2("Could not switch business. Please try again.",
        "Imeshindikana kubadilisha biashara. Tafadhali jaribu tena.");
}

QString BusinessSwitchService::deleteFailureText()
{
    return tr2("Could not delete business. Please try again.",
        "Imeshindikana kufuta biashara. Tafadhali jaribu tena.");
}

QString BusinessSwitchService::switchedText(const QString& name)
{
    // The name is trimmed before it goes into the sentence: " Duka " gives "Switched to Duka.".
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return tr2("Business switched.", "Biashara imebadilishwa.");
    return LocalizationService::tr(
        QStringLiteral("Switched to ") + trimmed + u'.', QStringLiteral("Umehamia ") + trimmed + u'.');
}

const Provider<BusinessSwitchService*> businessSwitchServiceProvider(
    QStringLiteral("businessSwitchServiceProvider"), [](Ref ref) {
        auto* service = new BusinessSwitchService(ref.container());
        // The service is created without a parent, so this handler is what deletes it. deleteLater
        // leaves that to the event loop, after which the coroutines' QPointers read null.
        ref.onDispose([service] { service->deleteLater(); });
        return service;
    });

} // namespace kivora
