#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace kivora {

class CloudAuth;

// Changes the PIN of the phone's sign-in account: the identity service proves the current PIN
// (and counts wrong ones), then takes the password of the new one. No PIN or password is kept
// or logged.
class PinChangeService {
public:
    // The sign-in password of a phone and PIN.
    using Derive = std::function<QString(const QString& phone, const QString& pin)>;

    explicit PinChangeService(CloudAuth* auth, Derive derive = {});

    enum class Outcome { changed, noAccount, failed };
    struct Result {
        Outcome outcome = Outcome::failed;
        QString code; // the service's code of a failure, never a secret
    };
    QCoro::Task<Result> change(QString phone, QString currentPin, QString newPin) const;

    // Whether a user with an e-mail sign-in is there to change.
    bool hasAccount() const;

private:
    QPointer<CloudAuth> auth_;
    Derive derive_;
};

} // namespace kivora
