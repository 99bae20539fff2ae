#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kivora {

class ProviderContainer;

// Deleting the account: the cloud first, then everything of it on this device, then signing
// out. The steps run in order and remember how far they got, so pressing again after a failure
// goes on from the step that failed and never asks the cloud twice. Sync is paused from just
// before the cloud call until the device is wiped, so nothing is pushed back or pulled in.
class AccountDeletion {
public:
    enum class Step { pauseSync, cloud, localData, appLock, roleCache, preferences, files, signOut, done };

    // Each collaborator; the defaults are built from the program's providers.
    struct Steps {
        std::function<QCoro::Task<void>()> pauseSync;
        std::function<void()> resumeSync;
        // The cloud function; throws CallableFunctionException with its code.
        std::function<QCoro::Task<void>()> callCloud;
        // After a time-out: true when a forced token refresh is refused as for a deleted account.
        std::function<QCoro::Task<bool>()> accountGone;
        std::function<QCoro::Task<void>()> clearLocalData;
        std::function<QCoro::Task<void>()> disableAppLock;
        std::function<QCoro::Task<void>()> clearRoleCache;
        std::function<void()> clearPreferences;
        std::function<void()> removeFiles;
        std::function<QCoro::Task<void>()> signOut;
    };
    static Steps defaultSteps(ProviderContainer& container);

    explicit AccountDeletion(Steps steps)
        : steps_(std::move(steps))
    {
    }

    // A step on this device that failed; pressing again runs it again.
    class StepFailed : public std::runtime_error {
    public:
        StepFailed(Step step, QString reason);
        Step step() const { return step_; }
        const QString& reason() const { return reason_; }

    private:
        Step step_;
        QString reason_;
    };

    // Runs from the first unfinished step; rethrows the failure of the cloud call, and a
    // StepFailed for a failing step after it.
    static QCoro::Task<void> run(std::shared_ptr<AccountDeletion> deletion);
    Step nextStep() const { return next_; }
    int cloudCalls() const { return cloudCalls_; }

private:
    Steps steps_;
    Step next_ = Step::pauseSync;
    int cloudCalls_ = 0;
};

} // namespace kivora
