/*
 * Builds and checks tokens of three parts, header, claims and signature, each in base64url without
 * padding and joined by dots. sign() and verify() both run mac() over the encoded text of the
 * first two parts, so a token verifies only under the secret that signed it.
 */
#include "token_signer.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include <sodium.h>

namespace kivora::cloud {

namespace {
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QByteArray TokenSigner::mac(const QByteArray& signingInput) const
{
    return QMessageAuthenticationCode::hash(signingInput, secret_, QCryptographicHash::Sha256);
}

QByteArray TokenSigner::sign(const QJsonObject& claims) const
{
    static const QByteArray header
        = QJsonDocument(QJsonObject { { QStringLiteral("alg"), QStringLiteral("HS256") },
                            { QStringLiteral("typ"), QStringLiteral("JWT") } })
              .toJson(QJsonDocument::Compact)
              .toBase64(kBase64);
    const QByteArray input
        = header + '.' + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64);
    return input + '.' + mac(input).toBase64(kBase64);
}

std::optional<QJsonObject> TokenSigner::verify(const QByteArray& token) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    // Strict decoding: a character outside the alphabet makes the result invalid instead of being
    // skipped.
    const auto signature = QByteArray::fromBase64Encoding(
        parts[2], kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray expected = mac(parts[0] + '.' + parts[1]);
    // sodium_memcmp compares equal lengths in a time that does not depend on where the bytes
    // differ, so the sizes are checked first.
    if (!signature || signature.decoded.size() != expected.size()
        || sodium_memcmp(
               signature.decoded.constData(), expected.constData(), size_t(expected.size()))
            != 0) {
        return std::nullopt;
    }
    // The claims are decoded only once the signature has matched. The header is covered by the
    // signature but not read: the algorithm is fixed in mac().
    const auto payload = QByteArray::fromBase64Encoding(
        parts[1], kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(*payload);
    if (!doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

} // namespace kivora::cloud
