#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace kivora {

// One entry of a business's audit log as the viewer holds it.
struct AuditLogEvent {
    QString id;
    QString action; // "unknown" when the document has none
    QDateTime timestamp;
    QString status = QStringLiteral("success");
    std::optional<QString> description;

    // Throws std::invalid_argument when "action", "entityName", "targetName" or
    // "performedByName" holds something other than text. A missing time reads as `now`.
    static AuditLogEvent fromFirestore(const QString& id, const QVariantMap& data, const QDateTime& now);
    // The text form of a value: text as it is, whole numbers in digits, reals with at least one
    // decimal ("15000.0"), lists "[a, b]", maps "{k: v}".
    static QString textForm(const QVariant& value);
};

} // namespace kivora
