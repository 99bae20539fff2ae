#pragma once

#include <QString>

namespace kivora {

// Checksum of outbox payloads: computed when an entry is written and again before it is pushed.
class SyncUtils {
public:
    // SHA-256 of the UTF-8 bytes of `text`, as 64 lower-case hexadecimal characters.
    static QString sha256(const QString& text);
};

} // namespace kivora
