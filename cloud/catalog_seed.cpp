/*
 * Fills the store from a built-in JSON resource laid out as collection, then document id, then
 * plain fields, converting each field to the stored encoding on the way. Documents already in the
 * store are skipped, so a later start adds only those that are absent.
 */
#include "catalog_seed.h"

#include "document_store.h"
#include "firestore_value.h"
#include "resource_path.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kivora::cloud {

namespace {

// Plain JSON to stored values: texts, whole numbers, other numbers, truth values and lists.
QJsonObject toValue(const QJsonValue& v)
{
    if (v.isString())
        return value::string(v.toString());
    if (v.isBool())
        return value::boolean(v.toBool());
    if (v.isDouble()) {
        const double d = v.toDouble();
        // JSON has a single number type, so the value decides: 3.0 is stored as the integer 3,
        // while 2.5 stays a real.
        return d == double(qint64(d)) ? value::integer(qint64(d)) : value::real(d);
    }
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& e : v.toArray())
            out.append(toValue(e));
        return value::array(out);
    }
    return value::null();
}

} // namespace

int seedMasterCatalog(DocumentStore& store, const QString& projectId)
{
    QFile file(QStringLiteral(":/kivora/cloud/master_catalog.json"));
    // An unreadable resource, or text that does not parse to an object, seeds nothing and gives 0
    // instead of stopping the server's start.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
    // One stamp serves the whole run; milliseconds times 1,000,000 gives the nanoseconds that
    // stored documents carry.
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    int added = 0;
    for (auto collection = seed.begin(); collection != seed.end(); ++collection) {
        const QJsonObject docs = collection.value().toObject();
        for (auto doc = docs.begin(); doc != docs.end(); ++doc) {
            const auto path
                = ResourcePath::fromSegments(projectId, { collection.key(), doc.key() });
            if (!path || store.get(path->name()))
                continue;
            StoredDocument stored;
            stored.name = path->name();
            const QJsonObject plain = doc.value().toObject();
            for (auto f = plain.begin(); f != plain.end(); ++f)
                stored.fields.insert(f.key(), toValue(f.value()));
            stored.createNs = nowNs;
            stored.updateNs = nowNs;
            store.put(stored);
            ++added;
        }
    }
    return added;
}

} // namespace kivora::cloud
