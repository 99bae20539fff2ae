#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kivora {

// The PIN recovery link that the e-mail carries, "<scheme>://reset-pin?token=…", as the
// desktop hands it to the program on its command line. Only that exact shape is accepted:
// the program's scheme, host "reset-pin", no user, port, path or fragment, and exactly one
// "token" of 16 to 128 letters, digits, "_" or "-". Anything else is ignored.
class ResetLink {
public:
    ResetLink() = delete;

    // The scheme the program registers for its links (a build setting).
    static QString scheme();
    static std::optional<QString> tokenOf(const QString& link, const QString& scheme = ResetLink::scheme());
    // The router's first location for the program's command-line arguments:
    // "/reset-pin?token=…" for the first valid link, else none.
    static std::optional<QString> startLocation(const QStringList& arguments,
        const QString& scheme = ResetLink::scheme());
};

} // namespace kivora
