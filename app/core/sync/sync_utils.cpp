/*
 * Turns text into a repeatable hexadecimal digest, keeping no state between calls.
 */
#include "core/sync/sync_utils.h"

#include <QCryptographicHash>

namespace kivora {

QString SyncUtils::sha256(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    // Hex digits are pure ASCII, so Latin-1 decoding loses nothing.
    return QString::fromLatin1(digest.toHex());
}

} // namespace kivora
