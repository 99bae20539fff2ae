#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace kivora::cloud {

// Compact JSON web tokens signed with HMAC-SHA256 under the server's secret.
class TokenSigner {
public:
    explicit TokenSigner(QByteArray secret)
        : secret_(std::move(secret))
    {
    }

    QByteArray sign(const QJsonObject& claims) const;
    // The claims of a token whose signature is ours; none otherwise. Times are not checked.
    std::optional<QJsonObject> verify(const QByteArray& token) const;

private:
    QByteArray mac(const QByteArray& signingInput) const;
    QByteArray secret_;
};

} // namespace kivora::cloud
