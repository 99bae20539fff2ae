#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

namespace kivora {

// The alternate sign-in screen's rules without widgets.
class LoginLogic {
public:
    LoginLogic() = delete;

    // The local part of a number: digits only; a leading "255" dropped from 12 digits or more,
    // else a leading "0" from 10 or more.
    static QString normalizeLocalPhone(const QString& text);
    // "29s" under a minute (fraction dropped), else the minutes rounded up and " min".
    static QString formatLockout(std::chrono::milliseconds remaining);
    static QString lockoutMessage(std::chrono::milliseconds remaining, bool swahili);
};

} // namespace kivora
