/*
 * Stores documents as rows of compact JSON text and keeps a second table with one row for each
 * top-level field whose value can be compared in SQL. Writes change the document row first and
 * then its index rows, so the two tables describe the same fields. Stored values and searched
 * values go through the same key conversion, which is what makes a lookup match. The prepared
 * member statements are shared between calls, so each use has to leave its statement reset.
 * Nothing here opens a transaction, so a caller that needs several changes to land together must
 * hold one.
 */
#include "document_store.h"

#include <QJsonDocument>

#include <cmath>
#include <variant>

namespace kivora::cloud {

namespace {

using IndexValue = std::variant<std::monostate, qint64, double, std::string>;

// Timestamps as fixed-width text that sorts in time order over the whole accepted range.
std::string sortableTime(const Timestamp& t)
{
    // The shift makes year 1 zero, so no accepted time prints a minus sign, which would break the
    // text order.
    constexpr qint64 kShift = 62135596800; // seconds from year 1 to 1970
    // Zero padding makes text order equal time order. Second 0 with 5 nanoseconds becomes
    // "062135596800.000000005".
    return QString::asprintf("%012lld.%09d", (long long)(t.seconds + kShift), t.nanos)
        .toStdString();
}

// The index key of a scalar value, or none for values the index does not hold.
std::optional<std::pair<int, IndexValue>> indexKey(const QJsonObject& v)
{
    const value::Kind k = value::kind(v);
    switch (k) {
    case value::Kind::Null:
        return std::pair { int(k), IndexValue {} };
    case value::Kind::Boolean:
        // Reads the value object's first member whatever its key, so the object must hold just the
        // one type entry.
        return std::pair { int(k), IndexValue { qint64(v.begin().value().toBool() ? 1 : 0) } };
    case value::Kind::Number:
        if (value::isInteger(v)) {
            // Integers stay 64-bit, because a double cannot hold each one above 2^53. Both forms
            // share one kind, so 2 and 2.5 are compared as numbers.
            return std::pair { int(k), IndexValue { value::toInteger(v) } };
        }
        if (!std::isfinite(value::toDouble(v))) {
            return std::nullopt; // SQLite keeps no NaN, and infinities are rare enough to scan
        }
        return std::pair { int(k), IndexValue { value::toDouble(v) } };
    case value::Kind::Timestamp:
        return std::pair { int(k), IndexValue { sortableTime(value::toTimestamp(v)) } };
    case value::Kind::String:
        return std::pair { int(k), IndexValue { value::toString(v).toStdString() } };
    default:
        return std::nullopt;
    }
}

void bindValue(SQLite::Statement& st, int index, const IndexValue& v)
{
    if (std::holds_alternative<qint64>(v)) {
        st.bind(index, static_cast<int64_t>(std::get<qint64>(v)));
    } else if (std::holds_alternative<double>(v)) {
        st.bind(index, std::get<double>(v));
    } else if (std::holds_alternative<std::string>(v)) {
        st.bind(index, std::get<std::string>(v));
    } else {
        // Binds NULL explicitly. A reset keeps old bindings, so without this a null field would be
        // stored with the value of the field indexed before it.
        st.bind(index);
    }
}

// Splits at the last two slashes: "a/b/c/d" gives parent "a/b" and collection "c". The name must
// contain at least two slashes.
std::pair<QString, QString> parentAndCollection(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype slash2 = name.lastIndexOf(QLatin1Char('/'), slash - 1);
    return { name.left(slash2), name.mid(slash2 + 1, slash - slash2 - 1) };
}

} // namespace

QJsonObject StoredDocument::toJson() const
{
    return QJsonObject { { QStringLiteral("name"), name }, { QStringLiteral("fields"), fields },
        { QStringLiteral("createTime"), Timestamp::fromNanos(createNs).toString() },
        { QStringLiteral("updateTime"), Timestamp::fromNanos(updateNs).toString() } };
}

// Preparing a statement compiles it against the schema, so both tables must exist before
// construction. The database is held by reference and must outlive the store.
DocumentStore::DocumentStore(SQLite::Database& db)
    : db_(db)
    , get_(db, "SELECT name, fields, create_ns, update_ns FROM documents WHERE name = ?")
    , put_(db,
          "INSERT OR REPLACE INTO documents(name, parent, collection_id, fields, create_ns, "
          "update_ns) VALUES(?, ?, ?, ?, ?, ?)")
    , remove_(db, "DELETE FROM documents WHERE name = ?")
    , removeIndex_(db, "DELETE FROM field_index WHERE name = ?")
    , addIndex_(db,
          "INSERT INTO field_index(name, field, parent, collection_id, kind, v) "
          "VALUES(?, ?, ?, ?, ?, ?)")
{
}

// Expects the columns name, fields, create_ns, update_ns in that order. Text that does not parse
// as a JSON object gives empty fields.
std::vector<StoredDocument> DocumentStore::readAll(SQLite::Statement& st)
{
    std::vector<StoredDocument> out;
    while (st.executeStep()) {
        StoredDocument d;
        d.name = QString::fromStdString(st.getColumn(0).getString());
        const auto col = st.getColumn(1);
        // The byte array borrows SQLite's buffer without copying. That buffer lasts only until the
        // next step or reset, so parsing has to finish within this iteration.
        d.fields = QJsonDocument::fromJson(
            QByteArray::fromRawData(static_cast<const char*>(col.getBlob()), col.getBytes()))
                       .object();
        d.createNs = st.getColumn(2).getInt64();
        d.updateNs = st.getColumn(3).getInt64();
        out.push_back(std::move(d));
    }
    // Lets a shared statement be bound again, which SQLite refuses while it is still stepping
    // through rows.
    st.reset();
    st.clearBindings();
    return out;
}

std::optional<StoredDocument> DocumentStore::get(const QString& name)
{
    get_.bind(1, name.toStdString());
    auto rows = readAll(get_);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

void DocumentStore::put(const StoredDocument& doc)
{
    const auto [parent, collectionId] = parentAndCollection(doc.name);
    const std::string name = doc.name.toStdString();
    const std::string parentText = parent.toStdString();
    const std::string collectionText = collectionId.toStdString();
    put_.bind(1, name);
    put_.bind(2, parentText);
    put_.bind(3, collectionText);
    put_.bind(4, QJsonDocument(doc.fields).toJson(QJsonDocument::Compact).toStdString());
    put_.bind(5, static_cast<int64_t>(doc.createNs));
    put_.bind(6, static_cast<int64_t>(doc.updateNs));
    put_.exec();
    put_.reset();
    // Old index rows go first, since a field dropped from the document, or changed to a kind
    // without a key, would otherwise still be found by its former value.
    removeIndex_.bind(1, name);
    removeIndex_.exec();
    removeIndex_.reset();
    for (auto it = doc.fields.begin(); it != doc.fields.end(); ++it) {
        const auto key = indexKey(it.value().toObject());
        if (!key) {
            continue;
        }
        addIndex_.bind(1, name);
        addIndex_.bind(2, it.key().toStdString());
        addIndex_.bind(3, parentText);
        addIndex_.bind(4, collectionText);
        addIndex_.bind(5, key->first);
        bindValue(addIndex_, 6, key->second);
        addIndex_.exec();
        addIndex_.reset();
    }
}

// Removes this document and its index rows only; documents nested below it stay. An unknown name
// changes nothing.
void DocumentStore::remove(const QString& name)
{
    const std::string text = name.toStdString();
    remove_.bind(1, text);
    remove_.exec();
    remove_.reset();
    removeIndex_.bind(1, text);
    removeIndex_.exec();
    removeIndex_.reset();
}

// Matches the parent exactly, so documents in deeper collections are left out.
std::vector<StoredDocument> DocumentStore::collection(
    const QString& parent, const QString& collectionId)
{
    SQLite::Statement st(db_,
        "SELECT name, fields, create_ns, update_ns FROM documents "
        "WHERE parent = ? AND collection_id = ? ORDER BY name");
    st.bind(1, parent.toStdString());
    st.bind(2, collectionId.toStdString());
    return readAll(st);
}

// Tests a text range instead of a pattern, so "%" and "_" in names need no escaping. For "a/1",
// "a/1/b/2" lies inside, while "a/10" equals the upper bound and is excluded. The document itself
// does not count.
bool DocumentStore::hasDescendants(const QString& name)
{
    SQLite::Statement st(db_, "SELECT 1 FROM documents WHERE name > ? AND name < ? LIMIT 1");
    st.bind(1, (name + QLatin1Char('/')).toStdString());
    st.bind(2, (name + QLatin1Char('0')).toStdString()); // '0' follows '/'
    return st.executeStep();
}

std::vector<QString> DocumentStore::descendantNames(const QString& name)
{
    SQLite::Statement st(db_, "SELECT name FROM documents WHERE name > ? AND name < ? ORDER BY name");
    st.bind(1, (name + QLatin1Char('/')).toStdString());
    st.bind(2, (name + QLatin1Char('0')).toStdString()); // '0' follows '/'
    std::vector<QString> names;
    while (st.executeStep())
        names.push_back(QString::fromStdString(st.getColumn(0).getString()));
    return names;
}

std::vector<StoredDocument> DocumentStore::collectionGroup(
    const QString& parent, const QString& collectionId)
{
    // Parents at or below `parent`: the name itself or anything starting with it and "/".
    SQLite::Statement st(db_,
        "SELECT name, fields, create_ns, update_ns FROM documents "
        "WHERE collection_id = ? AND (parent = ? OR (parent > ? AND parent < ?)) "
        "ORDER BY name");
    st.bind(1, collectionId.toStdString());
    st.bind(2, parent.toStdString());
    st.bind(3, (parent + QLatin1Char('/')).toStdString());
    st.bind(4, (parent + QLatin1Char('0')).toStdString()); // '0' follows '/'
    return readAll(st);
}

// No value means the index cannot answer for this operand, whereas an empty vector means it found
// no match. Rows must also have the operand's kind, so a number range never returns strings.
std::optional<std::vector<StoredDocument>> DocumentStore::indexed(const QString& parent,
    const QString& collectionId, const QString& field, Op op, const QJsonObject& v, bool group)
{
    const auto key = indexKey(v);
    if (!key || (key->first == int(value::Kind::Null) && op != Op::Equal)) {
        return std::nullopt;
    }
    const char* comparison = "=";
    switch (op) {
    case Op::Equal:
        // In SQL "= NULL" is never true, so null equality needs IS.
        comparison = key->first == int(value::Kind::Null) ? "IS" : "=";
        break;
    case Op::Less:
        comparison = "<";
        break;
    case Op::LessOrEqual:
        comparison = "<=";
        break;
    case Op::Greater:
        comparison = ">";
        break;
    case Op::GreaterOrEqual:
        comparison = ">=";
        break;
    }
    if (group) {
        // Every collection of that id at or below `parent`, through the index that leads with
        // the collection id.
        SQLite::Statement st(db_,
            std::string("SELECT d.name, d.fields, d.create_ns, d.update_ns FROM field_index i "
                        "JOIN documents d ON d.name = i.name "
                        "WHERE i.collection_id = ? AND i.field = ? AND i.kind = ? AND i.v ")
                + comparison
                + " ? AND (i.parent = ? OR (i.parent > ? AND i.parent < ?)) ORDER BY d.name");
        st.bind(1, collectionId.toStdString());
        st.bind(2, field.toStdString());
        st.bind(3, key->first);
        bindValue(st, 4, key->second);
        st.bind(5, parent.toStdString());
        st.bind(6, (parent + QLatin1Char('/')).toStdString());
        st.bind(7, (parent + QLatin1Char('0')).toStdString()); // '0' follows '/'
        return readAll(st);
    }
    // Unlike the group form, this has no ORDER BY, so callers cannot count on name order.
    SQLite::Statement st(db_,
        std::string("SELECT d.name, d.fields, d.create_ns, d.update_ns FROM field_index i "
                    "JOIN documents d ON d.name = i.name "
                    "WHERE i.parent = ? AND i.collection_id = ? AND i.field = ? AND i.kind = ? "
                    "AND i.v ")
            + comparison + " ?");
    st.bind(1, parent.toStdString());
    st.bind(2, collectionId.toStdString());
    st.bind(3, field.toStdString());
    st.bind(4, key->first);
    bindValue(st, 5, key->second);
    return readAll(st);
}

} // namespace kivora::cloud
