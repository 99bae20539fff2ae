#pragma once

#include "features/settings/data/account_deletion.h"

#include <QString>

namespace kivora {

// Texts of the account deletion page. `swahili` picks the text of each pair.
class DeleteAccountLogic {
public:
    DeleteAccountLogic() = delete;

    // The toast for a failure: by the cloud function's code, or of a local step.
    static QString failureMessage(bool callableError, const QString& code, bool swahili);
    // The toast for a step on this device that failed after the cloud deleted the account:
    // it names the step, and pressing again finishes from it.
    static QString stepFailureMessage(AccountDeletion::Step step, bool swahili);
    // The warning before deleting while `count` changes have not reached the cloud.
    static QString unsentWarning(qint64 count, bool swahili);
    static QString rightsText(const QString& supportEmail, bool swahili);
};

} // namespace kivora
