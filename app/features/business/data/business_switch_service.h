#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace kivora {

class ProviderContainer;

enum class BusinessChange { done, alreadyActive, busy, noUser, failed, timedOut };

// One path for every change of the user's business selection: the shell's switch, the
// manage-businesses screen's make-active and its delete. One change at a time; the role cache
// is written only after the cloud accepted the selection.
class BusinessSwitchService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds shellTimeLimit { 15000 };

    explicit BusinessSwitchService(ProviderContainer& container, QObject* parent = nullptr);

    bool isBusy() const { return busy_; }

    // Selects `businessId` at once on this device (the override) and records it in users/{uid}.
    // `shownId` is the business shown before. On a failure or time-out the override holds
    // `shownId` until the write's fate is known: a late success finishes the switch
    // (lateSwitchLanded), else the override is cleared. A newer change supersedes.
    QCoro::Task<BusinessChange> switchTo(QString businessId, QString shownId,
        std::optional<std::chrono::milliseconds> timeLimit = shellTimeLimit);

    // Deletes businesses/{deletedId} and rewrites the selection to `newActiveId` in one commit;
    // on failure nothing changed. After the commit, when the deleted business was the active or
    // current one, the override and the role cache move to `newActiveId`.
    QCoro::Task<BusinessChange> deleteBusiness(QString deletedId, QString newActiveId);

    // The texts a failed change shows.
    static QString switchFailureText(BusinessChange outcome);
    static QString deleteFailureText();
    static QString switchedText(const QString& name);

signals:
    void busyChanged(bool busy);
    // A switch reported as failed turned out to have landed; the switch is now complete.
    void lateSwitchLanded(const QString& businessId);

private:
    struct Write;
    QCoro::Task<void> settleLate(std::shared_ptr<Write> write, quint64 generation, QString uid,
        QString businessId, bool timedOut);
    QCoro::Task<void> finishSwitch(QString uid, QString businessId);
    void setBusy(bool busy);

    ProviderContainer& container_;
    bool busy_ = false;
    quint64 generation_ = 0;
};

} // namespace kivora
