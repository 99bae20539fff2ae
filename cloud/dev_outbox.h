#pragma once

#include "http_types.h"

#include <QString>

#include <mutex>
#include <vector>

namespace kivora::cloud {

struct OutboxMessage {
    QString id;
    QString kind; // "sms" or "email"
    QString to; // the canonical phone number, or the address
    QString text;
    qint64 timeMs = 0;
};

// Where a development server "sends" its SMS and e-mail: each message a 0600 file in a 0700
// folder, listed read-only as JSON at GET /__dev/outbox[?to=DIGITS] to callers on this machine.
class DevOutbox {
public:
    // Creates the folder (owner only); false with a reason when it cannot.
    static bool prepare(const QString& folder, QString* error);
    explicit DevOutbox(QString folder);

    bool send(const QString& kind, const QString& to, const QString& text, qint64 nowMs);
    // Oldest first; only those whose recipient's digits equal `toDigits` when given.
    std::vector<OutboxMessage> messages(const QString& toDigits = {}) const;

    const QString& folder() const { return folder_; }

    static bool handles(const HttpRequest& request);
    HttpResponse handle(const HttpRequest& request) const;

private:
    QString folder_;
    mutable std::mutex mutex_;
};

} // namespace kivora::cloud
