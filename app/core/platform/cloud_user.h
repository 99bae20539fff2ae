#pragma once

#include <QCborMap>
#include <QMetaType>
#include <QString>

namespace kivora {

// The signed-in user of the authentication client. Texts the account lacks are empty.
struct CloudUser {
    QString uid;
    QString email;
    QString phoneNumber;
    QString displayName;

    static CloudUser fromChannel(const QCborMap& value);
    friend bool operator==(const CloudUser&, const CloudUser&) = default;
};

} // namespace kivora

Q_DECLARE_METATYPE(kivora::CloudUser)
