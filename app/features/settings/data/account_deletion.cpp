/*
 * Deletes an account as a chain of steps that can be resumed. defaultSteps binds each step to a
 * provider or service, and run walks them in enum order, moving next_ on only after a step has
 * returned, so a second call on the same object enters at the step that failed. The awaited device
 * steps are wrapped so that a failure is logged and becomes a StepFailed with a short code; a
 * failed cloud call reaches the caller unchanged. Sync stays paused across a failed device step
 * and is resumed after sign-out or when the cloud call fails.
 */
#include "features/settings/data/account_deletion.h"

#include "core/data/preferences_store.h"
#include "core/database/app_database.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/platform_exception.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/app_functions.h"
#include "core/services/callable_function_exception.h"
#include "core/services/pdf_export_service.h"
#include "core/services/role_cache_service.h"
#include "core/services/security_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_coordinator.h"
#include "core/sync/sync_providers.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

#include <chrono>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcDeletion, "kivora.settings.deletion")

QString kindOf(const std::exception& e)
{
    // The short code is what gets logged and put into StepFailed, in place of the exception's own
    // message; a type not tested here reads as "error".
    if (const auto* cloud = dynamic_cast<const CloudException*>(&e))
        return cloud->code();
    if (const auto* call = dynamic_cast<const CallableFunctionException*>(&e))
        return call->code();
    if (const auto* platform = dynamic_cast<const PlatformException*>(&e))
        return platform->code();
    return QStringLiteral("error");
}

// Without a secret service (or no credential store at all) nothing was ever kept there: the
// store never falls back to a file.
bool noSecretStore(const std::exception& e)
{
    if (dynamic_cast<const NotImplementedException*>(&e))
        return true;
    const auto* platform = dynamic_cast<const PlatformException*>(&e);
    // A platform failure with another code, or an exception of another type, counts as a real
    // failure, since data may then still be in the store.
    return platform
        && (platform->code() == QLatin1String("unavailable")
            || platform->code() == QLatin1String("no-engine"));
}

// Runs a step; its failure stops the deletion at that step.
QCoro::Task<void> named(AccountDeletion::Step step, const char* what,
    const std::function<QCoro::Task<void>()>& run)
{
    try {
        co_await run();
    } catch (const std::exception& e) {
        qCWarning(lcDeletion, "%s failed (%s).", what, qPrintable(kindOf(e)));
        // Thrown from inside the handler, so run leaves before it moves next_ and the same step
        // runs again on the next press.
        throw AccountDeletion::StepFailed(step, kindOf(e));
    }
}

// Runs a step kept in the credential store; a failure other than a missing store stops the
// deletion at that step.
QCoro::Task<void> secretStep(AccountDeletion::Step step, const char* what,
    const std::function<QCoro::Task<void>()>& run)
{
    try {
        co_await run();
    } catch (const std::exception& e) {
        // Returning normally here lets run move on: with the code "no-engine" the role cache step
        // counts as finished, with an unlisted code it throws.
        if (noSecretStore(e)) {
            qCInfo(lcDeletion, "No credential store runs: %s holds nothing.", what);
            co_return;
        }
        qCWarning(lcDeletion, "%s failed (%s).", what, qPrintable(kindOf(e)));
        throw AccountDeletion::StepFailed(step, kindOf(e));
    }
}

} // namespace

AccountDeletion::StepFailed::StepFailed(Step step, QString reason)
    : std::runtime_error("An account deletion step failed.")
    , step_(step)
    , reason_(std::move(reason))
{
}

// The container is read once, here, and the lambdas keep what they need. The database and
// preferences pointers are not owned, so both objects must outlive the returned steps.
AccountDeletion::Steps AccountDeletion::defaultSteps(ProviderContainer& container)
{
    Steps s;
    const AppFunctions functions = container.read(appFunctionsProvider);
    const QPointer<CloudAuth> auth = container.read(cloudAuthProvider);
    AppDatabase* db = container.read(appDatabaseProvider);
    const RoleCacheService roleCache = container.read(roleCacheServiceProvider);
    PreferencesStore* prefs = container.read(preferencesStoreProvider);
    s.pauseSync = []() -> QCoro::Task<void> { co_await SyncCoordinator::instance().pause(); };
    s.resumeSync = [] { SyncCoordinator::instance().resume(); };
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. The
    // std::function holding it must therefore live until the task ends, which run ensures by
    // holding the AccountDeletion. The call may take up to nine minutes.
    s.callCloud = [functions]() -> QCoro::Task<void> {
        co_await functions.callable(QStringLiteral("deleteAccountData"), std::chrono::seconds(540)).callValue(std::nullopt);
    };
    s.accountGone = [auth]() -> QCoro::Task<bool> {
        if (!auth)
            co_return false;
        try {
            co_await auth->idToken(true);
        } catch (const CloudException& e) {
            // Just these three refusals prove the account gone. Another code, such as one for a
            // lost connection, proves nothing and gives false, as does a refresh that succeeds.
            co_return e.code() == QLatin1String("user-not-found") || e.code() == QLatin1String("user-token-expired")
                || e.code() == QLatin1String("user-disabled");
        }
        co_return false;
    };
    s.clearLocalData = [db]() -> QCoro::Task<void> {
        co_await db->clearAccountData();
        // What was deleted must not linger in free pages or the write-ahead log.
        co_await db->run([](Connection& c) {
            // The order matters: the first checkpoint moves the log into the database file, VACUUM
            // rewrites that file without its free pages, and the second checkpoint empties the log
            // VACUUM itself may have filled. SQLite refuses VACUUM inside a transaction.
            c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            c.execute(QStringLiteral("VACUUM"));
            c.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            return 0;
        });
    };
    s.disableAppLock = []() -> QCoro::Task<void> { co_await SecurityService::disableAppLock(); };
    s.clearRoleCache = [roleCache]() -> QCoro::Task<void> { co_await roleCache.clear(); };
    s.clearPreferences = [prefs] {
        if (prefs)
            prefs->clear();
    };
    s.removeFiles = [] {
        QDir(PdfExportService::pdfFolder()).removeRecursively();
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // QDir on an empty path means the current directory, so without this test an unknown cache
        // location would wipe the working directory.
        if (!cache.isEmpty())
            QDir(cache).removeRecursively();
    };
    s.signOut = [auth]() -> QCoro::Task<void> {
        if (auth)
            co_await auth->signOut();
    };
    return s;
}

QCoro::Task<void> AccountDeletion::run(std::shared_ptr<AccountDeletion> self)
{
    AccountDeletion& d = *self; // kept alive by `self` across every await
    const Steps& steps = d.steps_;
    // Each block tests next_ again instead of using else, so one call falls through the remaining
    // steps; once next_ is done, a call does nothing.
    if (d.next_ == Step::pauseSync) {
        co_await steps.pauseSync();
        d.next_ = Step::cloud;
    }
    if (d.next_ == Step::cloud) {
        // Counted before the call, so failed attempts count too.
        ++d.cloudCalls_;
        // The failure is kept for later because C++ allows no co_await inside a catch handler, and
        // accountGone has to be awaited.
        std::exception_ptr failure;
        bool maybeDone = false;
        try {
            co_await steps.callCloud();
        } catch (const CallableFunctionException& e) {
            failure = std::current_exception();
            // A reply that never came may still have done the work.
            maybeDone = e.code() == QLatin1String("deadline-exceeded") || e.code() == QLatin1String("unavailable");
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // With "deadline-exceeded" and a refresh refused as "user-not-found", the deletion
            // goes on as if the call had succeeded. With "permission-denied" maybeDone is false,
            // so no token is refreshed and the failure is rethrown.
            const bool gone = maybeDone && steps.accountGone ? co_await steps.accountGone() : false;
            if (!gone) {
                steps.resumeSync();
                // Sync runs again by now, so the next attempt has to start by pausing it, not at
                // the cloud call.
                d.next_ = Step::pauseSync;
                std::rethrow_exception(failure);
            }
        }
        d.next_ = Step::localData;
    }
    if (d.next_ == Step::localData) {
        co_await named(Step::localData, "Clearing this device's data", steps.clearLocalData);
        d.next_ = Step::appLock;
    }
    if (d.next_ == Step::appLock) {
        co_await secretStep(Step::appLock, "The app lock reset", steps.disableAppLock);
        d.next_ = Step::roleCache;
    }
    if (d.next_ == Step::roleCache) {
        co_await secretStep(Step::roleCache, "The role cache clearing", steps.clearRoleCache);
        d.next_ = Step::preferences;
    }
    if (d.next_ == Step::preferences) {
        steps.clearPreferences();
        d.next_ = Step::files;
    }
    if (d.next_ == Step::files) {
        steps.removeFiles();
        d.next_ = Step::signOut;
    }
    if (d.next_ == Step::signOut) {
        co_await named(Step::signOut, "Signing out", steps.signOut);
        // Set before sync resumes, so a later call cannot sign out a second time.
        d.next_ = Step::done;
        steps.resumeSync();
    }
}

} // namespace kivora
