/*
 * Turns the audit documents of a business into entries for the viewer and streams them. The
 * provider follows a query and, on each snapshot, passes the documents through fromFirestore,
 * which uses textForm to fold the known fields into one description line. A key that should be
 * text but is not costs just its own entry. Errors of the running query reach the watcher as
 * errors, while a missing business gives an empty list.
 */
#include "features/settings/data/audit_log_event.h"
#include "features/settings/data/audit_log_providers.h"

#include "core/platform/cloud_timestamp.h"
#include "core/platform/collection_reference.h"
#include "core/platform/query_snapshot.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/state/stream_adapters.h"
#include "core/utils/money.h"
#include "core/utils/path_segment.h"

#include <QLoggingCategory>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcAudit, "kivora.settings.audit")

bool absent(const QVariantMap& data, const char* key)
{
    const auto it = data.constFind(QLatin1String(key));
    // A key stored as null counts the same as a missing one, so callers need a single test.
    return it == data.constEnd() || it->isNull() || !it->isValid();
}

// The text of a key that must be text when present.
std::optional<QString> textKey(const QVariantMap& data, const char* key)
{
    if (absent(data, key))
        return std::nullopt;
    const QVariant v = data.value(QLatin1String(key));
    // The exception's text is the bare key name; the provider puts it into its log line.
    if (v.typeId() != QMetaType::QString)
        throw std::invalid_argument(key);
    return v.toString();
}

} // namespace

// Lists and maps recurse, and a QVariantMap iterates in key order, so {b: 2, a: [1, true]} becomes
// "{a: [1, true], b: 2}".
QString AuditLogEvent::textForm(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Money::doubleText(v.toDouble());
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& e : v.toList())
            parts << textForm(e);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        QStringList parts;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            parts << it.key() + QStringLiteral(": ") + textForm(it.value());
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    default:
        break;
    }
    // Time values match no case above, so they are tried here before the plain conversion, which
    // gives empty text for a type QVariant cannot convert.
    if (const auto t = CloudTime::fromTimeValue(v))
        return CloudTime::isoText(*t);
    return v.toString();
}

AuditLogEvent AuditLogEvent::fromFirestore(const QString& id, const QVariantMap& data, const QDateTime& now)
{
    AuditLogEvent e;
    e.id = id;
    e.action = textKey(data, "action").value_or(QStringLiteral("unknown"));
    const std::optional<QString> entityName = textKey(data, "entityName");
    const std::optional<QString> targetName = textKey(data, "targetName");
    const std::optional<QString> by = textKey(data, "performedByName");
    const std::optional<QDateTime> time = absent(data, "timestamp")
        ? std::nullopt
        : CloudTime::fromTimeValue(data.value(QStringLiteral("timestamp")));
    // A time that is present but unreadable ends up as `now` too, not just a missing one.
    e.timestamp = time.value_or(now);

    // Parts keep a fixed order and absent ones leave no gap: entityName "Rice", previousValue 10,
    // newValue 12, amount 15000.0 and performedByName "Clerk" give "Rice · 10 → 12 · TZS 15000.0 ·
    // by Clerk".
    QStringList parts;
    // targetName is used just when entityName is absent; an entityName that is present but empty
    // still wins, and no name is shown.
    const std::optional<QString> name = entityName ? entityName : targetName;
    if (name && !name->isEmpty())
        parts << *name;
    // A change needs both sides; with one of them absent neither is shown.
    if (!absent(data, "previousValue") && !absent(data, "newValue"))
        parts << textForm(data.value(QStringLiteral("previousValue"))) + QStringLiteral(" → ")
                + textForm(data.value(QStringLiteral("newValue")));
    if (!absent(data, "amount"))
        parts << QStringLiteral("TZS ") + textForm(data.value(QStringLiteral("amount")));
    if (!absent(data, "details")) {
        const QString details = textForm(data.value(QStringLiteral("details")));
        if (!details.isEmpty())
            parts << details;
    }
    if (by && !by->isEmpty())
        parts << QStringLiteral("by ") + *by;
    // With no parts the description stays unset rather than becoming empty text.
    if (!parts.isEmpty())
        e.description = parts.join(QStringLiteral(" · "));
    return e;
}

const StreamProvider<QList<AuditLogEvent>> auditLogsProvider(
    QStringLiteral("auditLogsProvider"),
    [](Ref ref, StreamSink<QList<AuditLogEvent>> sink) {
        const AsyncValue<QString> business = ref.watch(currentBusinessIdProvider);
        const QString id = business.valueOr(QString());
        // The id becomes a segment of the collection path below, so one that is not valid must not
        // get that far. An id without a value yet arrives here as empty text.
        if (id.isEmpty() || !PathSegment::isValid(id)) {
            sink.add({});
            return;
        }
        try {
            const CloudDocuments documents = ref.watch(cloudDocumentsProvider);
            const CloudQuery query = documents.collection(QStringLiteral("businesses/") + id + QStringLiteral("/audit_logs"))
                                         .orderBy(QStringLiteral("timestamp"), true)
                                         .limit(100);
            followQuery(
                ref, query,
                [sink](const QuerySnapshot& snapshot) {
                    // One clock reading for the whole snapshot, so its undated entries share the
                    // same time.
                    const QDateTime now = QDateTime::currentDateTime();
                    QList<AuditLogEvent> events;
                    events.reserve(snapshot.size());
                    for (const DocumentSnapshot& d : snapshot.docs()) {
                        // Caught per document: outside the loop, one bad entry would lose the
                        // whole list.
                        try {
                            events.append(AuditLogEvent::fromFirestore(d.id(), d.data(), now));
                        } catch (const std::invalid_argument& e) {
                            qCWarning(lcAudit, "Audit entry %s left out: \"%s\" is not text.", qPrintable(d.id()), e.what());
                        }
                    }
                    sink.add(events);
                },
                [sink](const CloudException& e) { sink.addError(std::make_exception_ptr(e)); });
        } catch (const std::exception&) {
            // A query that cannot start shows as an empty log.
            sink.add({});
        }
    },
    Lifetime::autoDispose);

} // namespace kivora
