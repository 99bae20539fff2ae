/*
 * Gives a signed-in worker a staff document keyed by their own uid, built from the member record
 * that names them. The handler checks the ids, reads the member record as proof of the link, looks
 * for an existing pointer, and only then commits a write that can create but not overwrite.
 * Refusals leave as CallableError.
 */
#include "staff_functions.h"

#include "cloud_admin.h"
#include "firestore_value.h"
#include "function_registry.h"
#include "resource_path.h"

namespace kivora::cloud {

namespace {

// The id is spliced into a document path, so it must pass isValidSegment first. A payload that is
// no object, a missing key and a non-string value all fail the isString() test and give the same
// error.
QString textArgument(const QJsonValue& data, const char* key)
{
    const QJsonValue v = data.toObject().value(QLatin1String(key));
    if (!v.isString() || !isValidSegment(v.toString())) {
        throw CallableError(QStringLiteral("invalid-argument"),
            QStringLiteral("%1 must be a document id.").arg(QLatin1String(key)));
    }
    return v.toString();
}

// Fields arrive in Firestore's typed form, such as {"stringValue": "x"}. A missing field or one of
// another type gives nullopt, which callers can tell from a stored empty string.
std::optional<QString> textField(const QJsonObject& fields, const QString& key)
{
    const QJsonObject v = fields.value(key).toObject();
    if (!v.contains(QStringLiteral("stringValue")))
        return std::nullopt;
    return value::toString(v);
}

QJsonValue ensureStaffPointer(CallContext& call)
{
    if (!call.uid)
        throw CallableError(QStringLiteral("unauthenticated"), QStringLiteral("Sign in first."));
    const QString& uid = *call.uid;
    const QString businessId = textArgument(call.data, "businessId");
    const QString memberId = textArgument(call.data, "memberId");
    const QString staff = QStringLiteral("businesses/%1/staff/").arg(businessId);
    const auto member = call.admin.getDocument(staff + memberId);
    // memberId may not be the caller's uid, or an existing pointer, which carries that uid as
    // workerUid, could vouch for itself. A missing record and a foreign one get the same answer.
    if (!member || memberId == uid
        || textField(*member, QStringLiteral("workerUid")).value_or(QString()).trimmed() != uid) {
        throw CallableError(QStringLiteral("permission-denied"),
            QStringLiteral("The member record does not belong to the caller."));
    }
    // An existing pointer is left as it is; later changes to the member record are not copied by
    // this call.
    if (call.admin.getDocument(staff + uid))
        return QJsonObject { { QStringLiteral("created"), false } };

    const QJsonObject& fields = *member;
    QJsonObject pointer {
        { QStringLiteral("workerUid"), value::string(uid) },
        { QStringLiteral("memberId"), value::string(memberId) },
        { QStringLiteral("permissions"),
            fields.value(QStringLiteral("permissions")).isObject()
                ? fields.value(QStringLiteral("permissions")).toObject()
                : value::array({}) },
        { QStringLiteral("phone"),
            value::string(
                textField(fields, QStringLiteral("phone")).value_or(QString()).trimmed()) },
        // A record without a status is active, as the app reads it.
        { QStringLiteral("status"),
            value::string(
                textField(fields, QStringLiteral("status")).value_or(QStringLiteral("active"))) },
    };
    // Both timestamps are field transforms, so the database sets them at commit and they stay out
    // of the pointer's fields.
    const QJsonObject serverTime { { QStringLiteral("setToServerValue"),
        QStringLiteral("REQUEST_TIME") } };
    QJsonObject createdAt = serverTime;
    createdAt.insert(QStringLiteral("fieldPath"), QStringLiteral("createdAt"));
    QJsonObject updatedAt = serverTime;
    updatedAt.insert(QStringLiteral("fieldPath"), QStringLiteral("updatedAt"));
    const QJsonObject write {
        { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), call.admin.documentName(staff + uid) },
                { QStringLiteral("fields"), pointer } } },
        { QStringLiteral("updateTransforms"), QJsonArray { createdAt, updatedAt } },
        // Two calls at once create it once.
        { QStringLiteral("currentDocument"), QJsonObject { { QStringLiteral("exists"), false } } },
    };
    QString error;
    if (!call.admin.commit(QJsonArray { write }, &error)) {
        // The commit also fails when another call created the pointer after the check above.
        // Reading again tells that case, which is a success, from a real failure.
        if (call.admin.getDocument(staff + uid))
            return QJsonObject { { QStringLiteral("created"), false } };
        throw CallableError(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
    }
    return QJsonObject { { QStringLiteral("created"), true } };
}

} // namespace

void addStaffFunctions(FunctionRegistry& registry)
{
    registry.add(QStringLiteral("ensureStaffPointer"), ensureStaffPointer);
}

} // namespace kivora::cloud
