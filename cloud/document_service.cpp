#include "document_service.h"

#include "cloud_switches.h"
#include "event_stream.h"
#include "identity_service.h"
#include "query_engine.h"
#include "sale_budget.h"
#include "snapshot_hub.h"

#include <QJsonDocument>
#include <QMap>

#include <SQLiteCpp/Transaction.h>
#include <sodium.h>

#include <limits>

namespace kivora::cloud {

namespace {

const QStringList kVerbs { QStringLiteral("commit"), QStringLiteral("runQuery"),
    QStringLiteral("listen") };

HttpResponse unauthenticated()
{
    return HttpResponse::apiError(
        401, "UNAUTHENTICATED", QStringLiteral("Request had invalid authentication credentials."));
}

QString randomDocumentId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 20; ++i) {
        id += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    }
    return id;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return out;
}

QJsonObject increment(const std::optional<QJsonObject>& current, const QJsonObject& by)
{
    if (!current || value::kind(*current) != value::Kind::Number) {
        return by; // a missing or non-numeric field becomes the operand
    }
    if (value::isInteger(*current) && value::isInteger(by)) {
        return value::integer(saturatingAdd(value::toInteger(*current), value::toInteger(by)));
    }
    return value::real(value::toDouble(*current) + value::toDouble(by));
}

struct Precondition {
    std::optional<bool> exists;
    std::optional<Timestamp> updateTime;
};

struct FieldTransform {
    QStringList path;
    bool serverTime = false;
    QJsonObject incrementBy;
};

struct Write {
    enum class Kind { Update, Delete, Transform } kind = Kind::Update;
    ResourcePath path;
    QJsonObject fields;
    std::optional<std::vector<QStringList>> mask;
    std::vector<FieldTransform> transforms;
    Precondition precondition;
};

bool parsePrecondition(const QJsonValue& json, Precondition& out, QString* error)
{
    if (json.isUndefined()) {
        return true;
    }
    const QJsonObject obj = json.toObject();
    if (obj.contains(QStringLiteral("exists"))) {
        if (!obj.value(QStringLiteral("exists")).isBool()) {
            *error = QStringLiteral("currentDocument.exists must be a boolean.");
            return false;
        }
        out.exists = obj.value(QStringLiteral("exists")).toBool();
    }
    if (obj.contains(QStringLiteral("updateTime"))) {
        out.updateTime = Timestamp::parse(obj.value(QStringLiteral("updateTime")).toString());
        if (!out.updateTime) {
            *error = QStringLiteral("Invalid currentDocument.updateTime.");
            return false;
        }
    }
    return true;
}

bool parseTransforms(const QJsonArray& json, std::vector<FieldTransform>& out, QString* error)
{
    for (const QJsonValue t : json) {
        const QJsonObject obj = t.toObject();
        FieldTransform ft;
        QString limit;
        const auto path
            = parseFieldPath(obj.value(QStringLiteral("fieldPath")).toString(), &limit);
        if (!path) {
            *error = limit.isEmpty() ? QStringLiteral("Invalid transform field path.") : limit;
            return false;
        }
        ft.path = *path;
        if (obj.value(QStringLiteral("setToServerValue")).toString()
            == QLatin1String("REQUEST_TIME")) {
            ft.serverTime = true;
        } else if (obj.contains(QStringLiteral("increment"))) {
            const auto by = value::normalise(obj.value(QStringLiteral("increment")), error);
            if (!by) {
                return false;
            }
            if (value::kind(*by) != value::Kind::Number) {
                *error = QStringLiteral("increment needs an integer or double operand.");
                return false;
            }
            ft.incrementBy = *by;
        } else {
            *error = QStringLiteral("Unsupported field transform.");
            return false;
        }
        out.push_back(std::move(ft));
    }
    return true;
}

bool parseWrite(const QString& project, const QJsonObject& json, Write& w, QString* error)
{
    QString name;
    if (json.contains(QStringLiteral("update"))) {
        const QJsonObject doc = json.value(QStringLiteral("update")).toObject();
        name = doc.value(QStringLiteral("name")).toString();
        const auto fields = value::normaliseFields(doc.value(QStringLiteral("fields")), error);
        if (!fields) {
            return false;
        }
        w.fields = *fields;
        if (json.contains(QStringLiteral("updateMask"))) {
            std::vector<QStringList> mask;
            for (const QJsonValue p : json.value(QStringLiteral("updateMask"))
                                          .toObject()
                                          .value(QStringLiteral("fieldPaths"))
                                          .toArray()) {
                QString limit;
                const auto path = parseFieldPath(p.toString(), &limit);
                if (!path) {
                    *error = limit.isEmpty()
                        ? QStringLiteral("Invalid field path in updateMask: %1").arg(p.toString())
                        : limit;
                    return false;
                }
                mask.push_back(*path);
            }
            w.mask = std::move(mask);
        }
        if (!parseTransforms(
                json.value(QStringLiteral("updateTransforms")).toArray(), w.transforms, error)) {
            return false;
        }
    } else if (json.contains(QStringLiteral("delete"))) {
        w.kind = Write::Kind::Delete;
        name = json.value(QStringLiteral("delete")).toString();
    } else if (json.contains(QStringLiteral("transform"))) {
        w.kind = Write::Kind::Transform;
        const QJsonObject t = json.value(QStringLiteral("transform")).toObject();
        name = t.value(QStringLiteral("document")).toString();
        if (!parseTransforms(
                t.value(QStringLiteral("fieldTransforms")).toArray(), w.transforms, error)) {
            return false;
        }
    } else {
        *error = QStringLiteral("A write must be an update, delete or transform.");
        return false;
    }
    const auto path = ResourcePath::parseName(name);
    if (!path || !path->isDocument() || path->project != project) {
        *error = QStringLiteral("Invalid document name: \"%1\"").arg(name);
        return false;
    }
    if (path->segments.last().toUtf8().size() > limits::kNameBytes) {
        *error = QStringLiteral("A document id may be at most %1 bytes.").arg(limits::kNameBytes);
        return false;
    }
    w.path = *path;
    return parsePrecondition(json.value(QStringLiteral("currentDocument")), w.precondition, error);
}

} // namespace

DocumentService::DocumentService(DocumentStore& store, const IdentityService& identity,
    const CloudSwitches& switches, SnapshotHub& hub)
    : store_(store)
    , identity_(identity)
    , switches_(switches)
    , hub_(hub)
{
    SaleBudget::prepare(store_.db());
}

bool DocumentService::handles(const HttpRequest& request)
{
    const QStringList& s = request.segments;
    return s.size() >= 6 && s[0] == QLatin1String("v1") && s[1] == QLatin1String("projects")
        && s[3] == QLatin1String("databases")
        && (s[5] == QLatin1String("documents") || s[5].startsWith(QLatin1String("documents:")));
}

AccessRules DocumentService::readRules()
{
    auto reader = [this](const QString& name) -> std::optional<QJsonObject> {
        if (auto d = store_.get(name)) {
            return d->fields;
        }
        return std::nullopt;
    };
    return AccessRules(reader, reader);
}

HttpResponse DocumentService::handle(const HttpRequest& request)
{
    const QStringList& s = request.segments;
    if (s[4] != QLatin1String("(default)")) {
        return HttpResponse::apiError(
            404, "NOT_FOUND", QStringLiteral("The database %1 does not exist.").arg(s[4]));
    }
    Caller caller;
    const QByteArray token = request.bearerToken();
    if (!token.isEmpty()) {
        const auto user = identity_.verifyIdToken(token);
        if (!user) {
            return unauthenticated();
        }
        caller.uid = user->uid;
        caller.email = user->email;
    }
    // A verb follows the last segment after a colon: ".../documents:commit", "<doc>:listen".
    QStringList rel = s.mid(6);
    QString documents = s[5];
    QString& last = rel.isEmpty() ? documents : rel.back();
    QString verb;
    const qsizetype colon = last.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && kVerbs.contains(last.mid(colon + 1))) {
        verb = last.mid(colon + 1);
        last.truncate(colon);
    }
    if (documents != QLatin1String("documents")) {
        return HttpResponse::notFound();
    }
    const auto path = ResourcePath::fromSegments(s[2], rel);
    if (!path) {
        return HttpResponse::badRequest(QStringLiteral("Invalid resource path."));
    }
    const QByteArray& m = request.method;
    if (verb == QLatin1String("commit") && m == "POST" && rel.isEmpty()) {
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        if (!body.isObject()) {
            return HttpResponse::badRequest(QStringLiteral("Invalid JSON payload received."));
        }
        const QJsonValue writes = body.object().value(QStringLiteral("writes"));
        if (!writes.isUndefined() && !writes.isArray()) {
            return HttpResponse::badRequest(QStringLiteral("writes must be a list of writes."));
        }
        return commitReply(caller, path->project, writes.toArray());
    }
    if (verb == QLatin1String("runQuery") && m == "POST" && (rel.isEmpty() || path->isDocument())) {
        return runQuery(caller, *path, request);
    }
    if (verb == QLatin1String("listen")) {
        return listen(caller, *path, request);
    }
    if (!verb.isEmpty()) {
        return HttpResponse::notFound();
    }
    if (path->isDocument()) {
        if (m == "GET")
            return getDocument(caller, *path);
        if (m == "PATCH")
            return patchDocument(caller, *path, request);
        if (m == "DELETE")
            return deleteDocument(caller, *path, request);
    } else if (path->isCollection() && m == "POST") {
        return createDocument(caller, *path, request);
    }
    return HttpResponse::badRequest(QStringLiteral("Unsupported method for this resource."));
}

HttpResponse DocumentService::getDocument(const Caller& caller, const ResourcePath& path)
{
    if (!readRules().canRead(caller, path)) {
        return HttpResponse::permissionDenied();
    }
    const auto doc = store_.get(path.name());
    if (!doc) {
        return HttpResponse::apiError(
            404, "NOT_FOUND", QStringLiteral("Document \"%1\" not found.").arg(path.name()));
    }
    return HttpResponse::json(doc->toJson());
}

HttpResponse DocumentService::commitReply(
    const Caller& caller, const QString& project, const QJsonArray& writes)
{
    CommitOutcome outcome = commit(&caller, project, writes);
    if (outcome.error) {
        return *outcome.error;
    }
    HttpResponse r = HttpResponse::json(outcome.reply);
    r.committed = true;
    return r;
}

DocumentService::CommitOutcome DocumentService::commit(
    const Caller* caller, const QString& project, const QJsonArray& json)
{
    CommitOutcome outcome;
    if (json.size() > limits::kWritesPerCommit) {
        outcome.error = HttpResponse::badRequest(
            QStringLiteral("A commit may hold at most %1 writes.").arg(limits::kWritesPerCommit));
        return outcome;
    }
    std::vector<Write> writes;
    for (const QJsonValue w : json) {
        Write write;
        QString error;
        if (!w.isObject() || !parseWrite(project, w.toObject(), write, &error)) {
            outcome.error = HttpResponse::badRequest(
                error.isEmpty() ? QStringLiteral("Invalid write.") : error);
            return outcome;
        }
        writes.push_back(std::move(write));
    }
    // One server time for every write and transform of the commit.
    const qint64 nowNs = switches_.nowNanos();
    const Timestamp now = Timestamp::fromNanos(nowNs);
    QMap<QString, std::optional<StoredDocument>> before;
    QMap<QString, std::optional<StoredDocument>> after;
    auto load = [&](const QString& name) -> std::optional<StoredDocument>& {
        if (!after.contains(name)) {
            const auto doc = store_.get(name);
            before.insert(name, doc);
            after.insert(name, doc);
        }
        return after[name];
    };
    std::optional<HttpResponse> preconditionFailure;
    QString preconditionFailedOn;
    QJsonArray results;
    CommitView view;
    for (const Write& w : writes) {
        const QString name = w.path.name();
        std::optional<StoredDocument>& doc = load(name);
        FieldWrites& how = view.writes[name];
        if (w.kind != Write::Kind::Transform && (w.kind == Write::Kind::Delete || !w.mask)) {
            how.whole = true;
        } else if (w.mask) {
            for (const QStringList& p : *w.mask)
                how.set.insert(p.front());
        }
        for (const FieldTransform& t : w.transforms) {
            if (t.serverTime || t.path.size() != 1)
                how.set.insert(t.path.front());
            else
                how.increments[t.path.front()] += value::toDouble(t.incrementBy);
        }
        if (!preconditionFailure) {
            preconditionFailedOn = name;
            if (w.precondition.exists == true && !doc) {
                preconditionFailure = HttpResponse::apiError(
                    404, "NOT_FOUND", QStringLiteral("No document to update: %1").arg(name));
            } else if (w.precondition.exists == false && doc) {
                preconditionFailure = HttpResponse::apiError(
                    409, "ALREADY_EXISTS", QStringLiteral("Document already exists: %1").arg(name));
            } else if (w.precondition.updateTime
                && (!doc || Timestamp::fromNanos(doc->updateNs) != *w.precondition.updateTime)) {
                preconditionFailure = HttpResponse::apiError(400, "FAILED_PRECONDITION",
                    QStringLiteral("The document's update time does not match the precondition: %1")
                        .arg(name));
            }
        }
        QJsonObject result { { QStringLiteral("updateTime"), now.toString() } };
        if (w.kind == Write::Kind::Delete) {
            doc.reset();
            results.append(result);
            continue;
        }
        StoredDocument next = doc ? *doc : StoredDocument { name, {}, nowNs, nowNs };
        if (w.kind == Write::Kind::Update) {
            if (!w.mask) {
                next.fields = w.fields;
            } else {
                for (const QStringList& p : *w.mask) {
                    if (const auto v = fieldAt(w.fields, p)) {
                        setFieldAt(next.fields, p, *v);
                    } else {
                        removeFieldAt(next.fields, p);
                    }
                }
            }
        }
        QJsonArray transformResults;
        for (const FieldTransform& t : w.transforms) {
            const QJsonObject v = t.serverTime
                ? value::timestamp(now)
                : increment(fieldAt(next.fields, t.path), t.incrementBy);
            setFieldAt(next.fields, t.path, v);
            transformResults.append(v);
        }
        if (!w.transforms.empty()) {
            result.insert(QStringLiteral("transformResults"), transformResults);
        }
        next.updateNs = nowNs;
        doc = std::move(next);
        results.append(result);
    }
    // Masks and transforms can nest a value further or grow a document: the limits hold for
    // what would be stored, so no stored document is ever beyond them.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!*it) {
            continue;
        }
        if (fieldsDepth((*it)->fields) > limits::kDepth) {
            outcome.error = HttpResponse::badRequest(
                QStringLiteral("Maps and arrays may nest at most %1 levels deep.").arg(limits::kDepth));
            return outcome;
        }
        if (fieldsBytes((*it)->fields) > limits::kDocumentBytes) {
            outcome.error = HttpResponse::badRequest(
                QStringLiteral("A document may be at most %1 bytes.").arg(limits::kDocumentBytes));
            return outcome;
        }
    }
    if (caller && caller->uid) {
        // A marker is stamped with whoever made it: only they or the owner clear it.
        for (auto it = after.begin(); it != after.end(); ++it) {
            const auto path = ResourcePath::parseName(it.key());
            if (*it && !before[it.key()] && path && path->segments.size() == 4
                && path->segments[0] == QLatin1String("businesses")
                && path->segments[2] == QLatin1String("sync_ops")
                && !(*it)->fields.contains(QStringLiteral("createdBy"))) {
                (*it)->fields.insert(QStringLiteral("createdBy"), value::string(*caller->uid));
            }
        }
    }
    SaleBudget budget(store_.db());
    view.budget = &budget;
    if (caller) {
        auto reader
            = [](const QMap<QString, std::optional<StoredDocument>>& state, DocumentStore& store) {
                  return [&state, &store](const QString& name) -> std::optional<QJsonObject> {
                      const auto it = state.constFind(name);
                      const std::optional<StoredDocument> d
                          = it != state.constEnd() ? *it : store.get(name);
                      return d ? std::optional<QJsonObject>(d->fields) : std::nullopt;
                  };
              };
        AccessRules rules(reader(before, store_), reader(after, store_),
            [this](const QString& name) { return store_.hasDescendants(name); });
        rules.setCommit(&view);
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const auto path = ResourcePath::parseName(it.key());
            const auto& old = before[it.key()];
            if (!old && !*it) {
                // Deleting a missing document changes nothing; it still must not reveal anything.
                if (!rules.canRead(*caller, *path)) {
                    outcome.error = HttpResponse::permissionDenied();
                    return outcome;
                }
                continue;
            }
            if (!rules.canWrite(*caller, *path, old ? std::optional(old->fields) : std::nullopt,
                    *it ? std::optional((*it)->fields) : std::nullopt)) {
                // A failed precondition on a document the caller reads says no more than a
                // read would: a repeated create of a marker hears "already exists".
                const auto failedOn = ResourcePath::parseName(preconditionFailedOn);
                outcome.error = preconditionFailure && failedOn && rules.canRead(*caller, *failedOn)
                    ? *preconditionFailure
                    : HttpResponse::permissionDenied();
                return outcome;
            }
        }
    }
    if (preconditionFailure) {
        outcome.error = preconditionFailure;
        return outcome;
    }
    QSet<QString> changed;
    try {
        SQLite::Transaction tx(store_.db());
        budget.save();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (*it) {
                store_.put(**it);
            } else if (before[it.key()]) {
                store_.remove(it.key());
            } else {
                continue;
            }
            changed.insert(it.key());
        }
        tx.commit();
    } catch (const std::exception& e) {
        outcome.error = HttpResponse::apiError(
            500, "INTERNAL", QStringLiteral("The commit could not be stored."));
        return outcome;
    }
    outcome.reply = QJsonObject { { QStringLiteral("writeResults"), results },
        { QStringLiteral("commitTime"), now.toString() } };
    hub_.changed(changed);
    return outcome;
}

HttpResponse DocumentService::writtenReply(const Caller& caller, const ResourcePath& path)
{
    // A write never answers with what the caller may not read (a colleague's record, say).
    const auto doc = store_.get(path.name());
    QJsonObject body = doc ? doc->toJson() : QJsonObject { { QStringLiteral("name"), path.name() } };
    if (!readRules().canRead(caller, path))
        body.remove(QStringLiteral("fields"));
    HttpResponse r = HttpResponse::json(body);
    r.committed = true;
    return r;
}

HttpResponse DocumentService::createDocument(
    const Caller& caller, const ResourcePath& collection, const HttpRequest& request)
{
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject()) {
        return HttpResponse::badRequest(QStringLiteral("Invalid JSON payload received."));
    }
    QString id = request.query.queryItemValue(QStringLiteral("documentId"), QUrl::FullyDecoded);
    if (id.isEmpty()) {
        id = randomDocumentId();
    } else if (!isValidSegment(id)) {
        return HttpResponse::badRequest(QStringLiteral("Invalid document id."));
    }
    const ResourcePath path = collection.child(id);
    QJsonObject update { { QStringLiteral("name"), path.name() },
        { QStringLiteral("fields"), body.object().value(QStringLiteral("fields")) } };
    const QJsonArray writes { QJsonObject { { QStringLiteral("update"), update },
        { QStringLiteral("currentDocument"),
            QJsonObject { { QStringLiteral("exists"), false } } } } };
    const CommitOutcome outcome = commit(&caller, path.project, writes);
    if (outcome.error) {
        return *outcome.error;
    }
    return writtenReply(caller, path);
}

HttpResponse DocumentService::patchDocument(
    const Caller& caller, const ResourcePath& path, const HttpRequest& request)
{
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject()) {
        return HttpResponse::badRequest(QStringLiteral("Invalid JSON payload received."));
    }
    QJsonObject write { { QStringLiteral("update"),
        QJsonObject { { QStringLiteral("name"), path.name() },
            { QStringLiteral("fields"), body.object().value(QStringLiteral("fields")) } } } };
    const QStringList mask = request.query.allQueryItemValues(
        QStringLiteral("updateMask.fieldPaths"), QUrl::FullyDecoded);
    if (!mask.isEmpty()) {
        write.insert(QStringLiteral("updateMask"),
            QJsonObject { { QStringLiteral("fieldPaths"), QJsonArray::fromStringList(mask) } });
    }
    const QString exists = request.query.queryItemValue(QStringLiteral("currentDocument.exists"));
    if (!exists.isEmpty()) {
        write.insert(QStringLiteral("currentDocument"),
            QJsonObject { { QStringLiteral("exists"), exists == QLatin1String("true") } });
    }
    const CommitOutcome outcome = commit(&caller, path.project, QJsonArray { write });
    if (outcome.error) {
        return *outcome.error;
    }
    return writtenReply(caller, path);
}

HttpResponse DocumentService::deleteDocument(
    const Caller& caller, const ResourcePath& path, const HttpRequest& request)
{
    QJsonObject write { { QStringLiteral("delete"), path.name() } };
    const QString exists = request.query.queryItemValue(QStringLiteral("currentDocument.exists"));
    if (!exists.isEmpty()) {
        write.insert(QStringLiteral("currentDocument"),
            QJsonObject { { QStringLiteral("exists"), exists == QLatin1String("true") } });
    }
    const CommitOutcome outcome = commit(&caller, path.project, QJsonArray { write });
    if (outcome.error) {
        return *outcome.error;
    }
    HttpResponse r = HttpResponse::json(QJsonObject {});
    r.committed = true;
    return r;
}

std::vector<StoredDocument> DocumentService::queryAll(const Query& query)
{
    return query.run(store_);
}

bool DocumentService::mayQuery(const Caller& caller, const Query& query)
{
    const AccessRules rules = readRules();
    if (query.allDescendants())
        return rules.canReadCollectionGroup(caller, query.parent(), query.collectionId());
    return rules.canReadCollection(caller, query.parent().child(query.collectionId()),
        [&query](const QString& field) { return query.requiredText(field); });
}

std::optional<std::vector<StoredDocument>> DocumentService::readQuery(
    const Caller& caller, const Query& query)
{
    // Decided before it runs, from the query alone: the answer is the same whether or not
    // anything matches.
    if (!mayQuery(caller, query))
        return std::nullopt;
    return query.run(store_);
}

HttpResponse DocumentService::runQuery(
    const Caller& caller, const ResourcePath& parent, const HttpRequest& request)
{
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject() || !body.object().value(QStringLiteral("structuredQuery")).isObject()) {
        return HttpResponse::badRequest(
            QStringLiteral("A runQuery request needs a structuredQuery."));
    }
    Query query;
    QString error;
    if (!query.parse(
            parent, body.object().value(QStringLiteral("structuredQuery")).toObject(), &error)) {
        return HttpResponse::badRequest(error);
    }
    const auto docs = readQuery(caller, query);
    if (!docs) {
        return HttpResponse::permissionDenied();
    }
    const QString readTime = Timestamp::fromNanos(switches_.nowNanos()).toString();
    QJsonArray out;
    for (const StoredDocument& d : *docs) {
        out.append(QJsonObject {
            { QStringLiteral("document"), d.toJson() }, { QStringLiteral("readTime"), readTime } });
    }
    if (out.isEmpty()) {
        out.append(QJsonObject { { QStringLiteral("readTime"), readTime } });
    }
    return HttpResponse::json(out);
}

SnapshotHub::Snapshot DocumentService::documentSnapshot(
    const Caller& caller, const ResourcePath& path)
{
    return [this, caller, path, name = path.name()]() -> std::optional<QByteArray> {
        if (!readRules().canRead(caller, path)) {
            return std::nullopt;
        }
        const auto doc = store_.get(name);
        QJsonObject snapshot { { QStringLiteral("name"), name },
            { QStringLiteral("exists"), bool(doc) } };
        if (doc) {
            snapshot.insert(QStringLiteral("document"), doc->toJson());
        }
        return QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
    };
}

SnapshotHub::Snapshot DocumentService::querySnapshot(const Caller& caller, const Query& query)
{
    return [this, caller, query]() -> std::optional<QByteArray> {
        const auto docs = readQuery(caller, query);
        if (!docs) {
            return std::nullopt;
        }
        QJsonArray list;
        for (const StoredDocument& d : *docs) {
            list.append(d.toJson());
        }
        return QJsonDocument(QJsonObject { { QStringLiteral("documents"), list } })
            .toJson(QJsonDocument::Compact);
    };
}

HttpResponse DocumentService::listen(
    const Caller& caller, const ResourcePath& path, const HttpRequest& request)
{
    // Our extension: "GET <document>:listen" streams one document, "POST <parent>:listen" with
    // a runQuery body streams a query, each snapshot as one "snapshot" event; "POST
    // .../documents:listen" with {"targets": [...]} carries many on one connection.
    if (request.method == "GET" && path.isDocument()) {
        if (!readRules().canRead(caller, path)) {
            return HttpResponse::permissionDenied();
        }
        HttpResponse r;
        r.openStream = [this, snapshot = documentSnapshot(caller, path), name = path.name(),
                           uid = caller.uid.value_or(QString())](
                           std::shared_ptr<EventStream> stream) {
            hub_.watchDocument(std::move(stream), name, snapshot, -1, uid);
        };
        return r;
    }
    if (request.method != "POST" || !(path.segments.isEmpty() || path.isDocument())) {
        return HttpResponse::badRequest(QStringLiteral("Unsupported method for this resource."));
    }
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (path.segments.isEmpty() && body.isObject()
        && body.object().contains(QStringLiteral("targets"))) {
        return listenMany(caller, path, body.object().value(QStringLiteral("targets")).toArray());
    }
    Query query;
    QString error;
    if (!body.isObject()
        || !query.parse(
            path, body.object().value(QStringLiteral("structuredQuery")).toObject(), &error)) {
        return HttpResponse::badRequest(
            error.isEmpty() ? QStringLiteral("A listen request needs a structuredQuery.") : error);
    }
    if (!readQuery(caller, query)) {
        return HttpResponse::permissionDenied();
    }
    HttpResponse r;
    r.openStream = [this, query, snapshot = querySnapshot(caller, query),
                       uid = caller.uid.value_or(QString())](std::shared_ptr<EventStream> stream) {
        hub_.watchQuery(std::move(stream), query, snapshot, -1, uid);
    };
    return r;
}

HttpResponse DocumentService::listenMany(
    const Caller& caller, const ResourcePath& root, const QJsonArray& targets)
{
    // Each target is {"targetId", "document": <relative path>} or {"targetId", "parent":
    // <relative document path or "">, "structuredQuery"}. Every event's data carries its
    // targetId; a target that cannot be read gets an "error" event of its own and ends alone.
    struct Target {
        int id = -1;
        std::optional<ResourcePath> document;
        std::optional<Query> query;
        QByteArray error;
    };
    if (targets.isEmpty()) {
        return HttpResponse::badRequest(QStringLiteral("A listen request needs targets."));
    }
    std::vector<Target> list;
    for (const QJsonValue v : targets) {
        const QJsonObject t = v.toObject();
        Target target;
        target.id = t.value(QStringLiteral("targetId")).toInt(-1);
        if (target.id < 0) {
            return HttpResponse::badRequest(QStringLiteral("Each target needs a targetId."));
        }
        if (t.contains(QStringLiteral("document"))) {
            const auto p = ResourcePath::fromSegments(root.project,
                t.value(QStringLiteral("document")).toString().split(QLatin1Char('/')));
            if (!p || !p->isDocument()) {
                target.error
                    = HttpResponse::badRequest(QStringLiteral("Invalid resource path.")).body;
            } else if (!readRules().canRead(caller, *p)) {
                target.error = HttpResponse::permissionDenied().body;
            } else {
                target.document = p;
            }
        } else {
            const QString parent = t.value(QStringLiteral("parent")).toString();
            const auto p = parent.isEmpty()
                ? std::optional<ResourcePath>(root)
                : ResourcePath::fromSegments(root.project, parent.split(QLatin1Char('/')));
            Query query;
            QString error;
            if (!p || !(p->segments.isEmpty() || p->isDocument())
                || !query.parse(
                    *p, t.value(QStringLiteral("structuredQuery")).toObject(), &error)) {
                target.error = HttpResponse::badRequest(
                    error.isEmpty() ? QStringLiteral("Invalid query.") : error)
                                   .body;
            } else if (!readQuery(caller, query)) {
                target.error = HttpResponse::permissionDenied().body;
            } else {
                target.query = query;
            }
        }
        list.push_back(std::move(target));
    }
    HttpResponse r;
    r.openStream = [this, caller, list](std::shared_ptr<EventStream> stream) {
        for (const Target& t : list) {
            if (!t.error.isEmpty()) {
                stream->send("error", SnapshotHub::withTarget(t.id, t.error));
            } else if (t.document) {
                hub_.watchDocument(stream, t.document->name(),
                    documentSnapshot(caller, *t.document), t.id, caller.uid.value_or(QString()));
            } else {
                hub_.watchQuery(stream, *t.query, querySnapshot(caller, *t.query), t.id,
                    caller.uid.value_or(QString()));
            }
        }
        if (!hub_.watches(stream.get())) {
            stream->close(); // every target was refused
        }
    };
    return r;
}

} // namespace kivora::cloud
