/*
 * Turns a structured query given as JSON into a filter tree and a sort order, and runs it against
 * a document store. A successful parse comes first, because the other methods read the members it
 * fills. A run fetches candidates through a single-field index where one top-level condition
 * allows it, or else reads the whole collection; either way it then tests each candidate against
 * the full filter, sorts and cuts out the requested slice. The remaining public questions, such as
 * whether a document name lies in the query's range or whether a field is pinned to a value, are
 * answered from the parsed query alone, without the store.
 */
#include "query_engine.h"

#include <QJsonArray>

#include <algorithm>

namespace kivora::cloud {

namespace {

// The pseudo field that stands for the document's own name. Filters and orders on it set byName
// and leave their path empty.
const QString kName = QStringLiteral("__name__");

// The four ordered operators, which an index range can serve. NOT_EQUAL is kept apart because it
// excludes one value and describes no single range.
bool isComparison(const QString& op)
{
    return op == QLatin1String("LESS_THAN") || op == QLatin1String("LESS_THAN_OR_EQUAL")
        || op == QLatin1String("GREATER_THAN") || op == QLatin1String("GREATER_THAN_OR_EQUAL");
}

bool isInequality(const QString& op)
{
    return isComparison(op) || op == QLatin1String("NOT_EQUAL");
}

// Returns false in every case, so a caller can report and fail in one return statement. A null
// error pointer just drops the message.
bool failWith(QString* error, const QString& message)
{
    if (error) {
        *error = message;
    }
    return false;
}

// Numbers lose their fraction (2.7 gives 2), while strings must hold a whole number: "10" gives 10
// and "2.5" gives nothing. Callers treat an empty result as invalid input.
std::optional<qint64> readInt(const QJsonValue& v)
{
    // Int32Value may come bare or wrapped as {"value": n}.
    const QJsonValue inner = v.isObject() ? v.toObject().value(QStringLiteral("value")) : v;
    if (inner.isDouble()) {
        return qint64(inner.toDouble());
    }
    if (inner.isString()) {
        bool ok = false;
        const qint64 n = inner.toString().toLongLong(&ok);
        if (ok) {
            return n;
        }
    }
    return std::nullopt;
}

} // namespace

// Calls itself for each child of a composite filter. Children are appended to `out`, so it must be
// a fresh Filter; after a failure it may be half filled, and both callers discard it.
bool Query::parseFilter(const QJsonObject& json, Filter& out, QString* error)
{
    if (json.contains(QStringLiteral("compositeFilter"))) {
        const QJsonObject c = json.value(QStringLiteral("compositeFilter")).toObject();
        const QString op = c.value(QStringLiteral("op")).toString();
        if (op != QLatin1String("AND") && op != QLatin1String("OR")) {
            return failWith(error, QStringLiteral("Unsupported composite filter operator."));
        }
        out.type = op == QLatin1String("AND") ? Filter::Type::And : Filter::Type::Or;
        // An empty list is accepted. In matches, an AND without children then holds for every
        // document and an OR without children for none.
        for (const QJsonValue child : c.value(QStringLiteral("filters")).toArray()) {
            Filter f;
            if (!parseFilter(child.toObject(), f, error)) {
                return false;
            }
            out.children.push_back(std::move(f));
        }
        return true;
    }
    const bool unary = json.contains(QStringLiteral("unaryFilter"));
    if (!unary && !json.contains(QStringLiteral("fieldFilter"))) {
        return failWith(error,
            QStringLiteral("A filter must be a compositeFilter, fieldFilter or unaryFilter."));
    }
    const QJsonObject f
        = json.value(unary ? QStringLiteral("unaryFilter") : QStringLiteral("fieldFilter"))
              .toObject();
    out.type = unary ? Filter::Type::Unary : Filter::Type::Field;
    out.op = f.value(QStringLiteral("op")).toString();
    const QString fieldPath
        = f.value(QStringLiteral("field")).toObject().value(QStringLiteral("fieldPath")).toString();
    out.byName = fieldPath == kName;
    if (!out.byName) {
        const auto path = parseFieldPath(fieldPath);
        if (!path) {
            return failWith(error, QStringLiteral("Invalid field path: %1").arg(fieldPath));
        }
        out.path = *path;
    }
    // A unary filter carries no value, so it is finished here, before the value is read.
    if (unary) {
        static const QStringList ops { QStringLiteral("IS_NULL"), QStringLiteral("IS_NOT_NULL"),
            QStringLiteral("IS_NAN"), QStringLiteral("IS_NOT_NAN") };
        return ops.contains(out.op)
            || failWith(error, QStringLiteral("Unsupported unary operator."));
    }
    static const QStringList ops { QStringLiteral("EQUAL"), QStringLiteral("NOT_EQUAL"),
        QStringLiteral("LESS_THAN"), QStringLiteral("LESS_THAN_OR_EQUAL"),
        QStringLiteral("GREATER_THAN"), QStringLiteral("GREATER_THAN_OR_EQUAL"),
        QStringLiteral("IN"), QStringLiteral("ARRAY_CONTAINS"),
        QStringLiteral("ARRAY_CONTAINS_ANY") };
    if (!ops.contains(out.op)) {
        return failWith(error, QStringLiteral("Unsupported field filter operator %1.").arg(out.op));
    }
    // A value that cannot be normalised fails the whole query. What is stored and later compared
    // is the normalised form, not the raw JSON.
    const auto v = value::normalise(f.value(QStringLiteral("value")), error);
    if (!v) {
        return false;
    }
    // Checked now because matches would read a value that is not an array as an empty list, and
    // the query would quietly return nothing.
    if (out.op == QLatin1String("IN") && value::kind(*v) != value::Kind::Array) {
        return failWith(error, QStringLiteral("IN needs an array value."));
    }
    if (out.op == QLatin1String("ARRAY_CONTAINS_ANY") && value::kind(*v) != value::Kind::Array) {
        return failWith(error, QStringLiteral("ARRAY_CONTAINS_ANY needs an array value."));
    }
    out.value = *v;
    return true;
}

// Meant for a newly made Query: orders are appended to orderBy_, so a second call would add to the
// first one's. After a false return some members may already be set, and the query must not be
// run. A parent without segments is accepted and stands for the root.
bool Query::parse(const ResourcePath& parent, const QJsonObject& q, QString* error)
{
    if (!parent.segments.isEmpty() && !parent.isDocument()) {
        return failWith(error, QStringLiteral("The parent of a query must be a document."));
    }
    parent_ = parent;
    const QJsonArray from = q.value(QStringLiteral("from")).toArray();
    if (from.size() != 1) {
        return failWith(error, QStringLiteral("A query must select exactly one collection."));
    }
    collectionId_ = from[0].toObject().value(QStringLiteral("collectionId")).toString();
    allDescendants_ = from[0].toObject().value(QStringLiteral("allDescendants")).toBool();
    if (!isValidSegment(collectionId_)) {
        return failWith(error, QStringLiteral("Invalid collection id."));
    }
    // These are refused rather than ignored, since skipping one would return a different result
    // from the one the client asked for, with no sign of it.
    for (const char* unsupported : { "startAt", "endAt", "select", "findNearest" }) {
        if (q.contains(QLatin1String(unsupported))) {
            return failWith(
                error, QStringLiteral("%1 is not supported here.").arg(QLatin1String(unsupported)));
        }
    }
    if (q.contains(QStringLiteral("where"))) {
        Filter f;
        if (!parseFilter(q.value(QStringLiteral("where")).toObject(), f, error)) {
            return false;
        }
        where_ = std::move(f);
    }
    for (const QJsonValue o : q.value(QStringLiteral("orderBy")).toArray()) {
        const QJsonObject obj = o.toObject();
        Order order;
        const QString fieldPath = obj.value(QStringLiteral("field"))
                                      .toObject()
                                      .value(QStringLiteral("fieldPath"))
                                      .toString();
        order.byName = fieldPath == kName;
        if (!order.byName) {
            const auto path = parseFieldPath(fieldPath);
            if (!path) {
                return failWith(error, QStringLiteral("Invalid order field: %1").arg(fieldPath));
            }
            order.path = *path;
        }
        // A missing or unknown direction sorts ascending.
        order.descending
            = obj.value(QStringLiteral("direction")).toString() == QLatin1String("DESCENDING");
        orderBy_.push_back(order);
    }
    // An inequality orders by its field first, as the hosted service requires.
    if (orderBy_.empty() && where_) {
        // Walks the filter tree with an explicit stack and stops at the first inequality on a real
        // field. The child pushed last is popped first, so AND(a > 1, b < 5) orders by b. The
        // pointers stay valid because where_ is not changed during the walk.
        std::vector<const Filter*> stack { &*where_ };
        while (!stack.empty()) {
            const Filter* f = stack.back();
            stack.pop_back();
            if (f->type == Filter::Type::Field && isInequality(f->op) && !f->byName) {
                orderBy_.push_back(Order { f->path, false, false });
                break;
            }
            for (const Filter& c : f->children) {
                stack.push_back(&c);
            }
        }
    }
    // The name is added as the last key to break ties, so that pages cut by limit and offset do
    // not depend on how the store returned the documents. It takes the direction of the key before
    // it: after "age DESCENDING" names descend too, and with no other key they ascend.
    if (orderBy_.empty() || !orderBy_.back().byName) {
        orderBy_.push_back(Order { {}, true, !orderBy_.empty() && orderBy_.back().descending });
    }
    // A limit of 0 is valid and gives an empty result; a missing limit leaves the result uncapped.
    if (q.contains(QStringLiteral("limit"))) {
        limit_ = readInt(q.value(QStringLiteral("limit")));
        if (!limit_ || *limit_ < 0) {
            return failWith(error, QStringLiteral("Invalid limit."));
        }
    }
    if (q.contains(QStringLiteral("offset"))) {
        const auto offset = readInt(q.value(QStringLiteral("offset")));
        if (!offset || *offset < 0) {
            return failWith(error, QStringLiteral("Invalid offset."));
        }
        offset_ = *offset;
    }
    return true;
}

// Wraps the name as a reference value, so that filters and sorting handle it with the same value
// functions as stored fields. Empty when the document lacks the field.
std::optional<QJsonObject> Query::fieldValue(
    const StoredDocument& doc, const QStringList& path, bool byName) const
{
    if (byName) {
        return QJsonObject { { QStringLiteral("referenceValue"), doc.name } };
    }
    return fieldAt(doc.fields, path);
}

// Decides the filter tree for one document by recursion. It relies on parseFilter having refused
// unknown operators, as the last case of each group is reached without a check.
bool Query::matches(const Filter& f, const StoredDocument& doc) const
{
    switch (f.type) {
    case Filter::Type::And:
        return std::all_of(
            f.children.begin(), f.children.end(), [&](const Filter& c) { return matches(c, doc); });
    case Filter::Type::Or:
        return std::any_of(
            f.children.begin(), f.children.end(), [&](const Filter& c) { return matches(c, doc); });
    case Filter::Type::Unary: {
        // A missing field fails all four unary operators, including IS_NOT_NULL and IS_NOT_NAN.
        const auto v = fieldValue(doc, f.path, f.byName);
        if (f.op == QLatin1String("IS_NULL"))
            return v && value::kind(*v) == value::Kind::Null;
        if (f.op == QLatin1String("IS_NAN"))
            return v && value::isNaN(*v);
        if (f.op == QLatin1String("IS_NOT_NULL"))
            return v && value::kind(*v) != value::Kind::Null;
        // What is left is IS_NOT_NAN, which holds only for numbers: a text field does not match
        // it.
        return v && value::kind(*v) == value::Kind::Number && !value::isNaN(*v);
    }
    case Filter::Type::Field:
        break;
    }
    const auto v = fieldValue(doc, f.path, f.byName);
    if (!v) {
        return false; // a missing field matches no filter, not even NOT_EQUAL
    }
    if (f.op == QLatin1String("EQUAL")) {
        return value::equals(*v, f.value);
    }
    if (f.op == QLatin1String("NOT_EQUAL")) {
        // A field that holds null does not match NOT_EQUAL, whatever value it is compared with.
        return value::kind(*v) != value::Kind::Null && !value::equals(*v, f.value);
    }
    if (f.op == QLatin1String("IN")) {
        const QJsonArray options = f.value.value(QStringLiteral("arrayValue"))
                                       .toObject()
                                       .value(QStringLiteral("values"))
                                       .toArray();
        return std::any_of(options.begin(), options.end(),
            [&](const QJsonValue& o) { return value::equals(*v, o.toObject()); });
    }
    if (f.op == QLatin1String("ARRAY_CONTAINS")) {
        // A field of another type has no arrayValue, so the list comes out empty and nothing
        // matches.
        const QJsonArray items = v->value(QStringLiteral("arrayValue"))
                                     .toObject()
                                     .value(QStringLiteral("values"))
                                     .toArray();
        return std::any_of(items.begin(), items.end(),
            [&](const QJsonValue& i) { return value::equals(i.toObject(), f.value); });
    }
    if (f.op == QLatin1String("ARRAY_CONTAINS_ANY")) {
        const auto valuesOf = [](const QJsonObject& array) {
            return array.value(QStringLiteral("arrayValue"))
                .toObject()
                .value(QStringLiteral("values"))
                .toArray();
        };
        const QJsonArray items = valuesOf(*v);
        const QJsonArray options = valuesOf(f.value);
        // One shared element is enough: items [1, 2] match options [2, 3] through the 2. If either
        // list is empty there is no match.
        return std::any_of(items.begin(), items.end(), [&](const QJsonValue& i) {
            return std::any_of(options.begin(), options.end(),
                [&](const QJsonValue& o) { return value::equals(i.toObject(), o.toObject()); });
        });
    }
    // Comparisons only match values of the same type, and NaN compares to nothing.
    if (value::kind(*v) != value::kind(f.value) || value::isNaN(*v) || value::isNaN(f.value)) {
        return false;
    }
    const int c = value::compare(*v, f.value);
    if (f.op == QLatin1String("LESS_THAN"))
        return c < 0;
    if (f.op == QLatin1String("LESS_THAN_OR_EQUAL"))
        return c <= 0;
    if (f.op == QLatin1String("GREATER_THAN"))
        return c > 0;
    return c >= 0;
}

// Picks the one condition that an index lookup may use to narrow the candidates. It must bind
// every result, so only the root filter or a direct child of a root AND qualifies; using one
// branch of an OR would lose documents that match another. The pointer refers into where_ and
// lives no longer than it.
const Query::Filter* Query::indexableFilter() const
{
    if (!where_) {
        return nullptr;
    }
    std::vector<const Filter*> candidates;
    if (where_->type == Filter::Type::And) {
        for (const Filter& c : where_->children) {
            candidates.push_back(&c);
        }
    } else {
        candidates.push_back(&*where_);
    }
    // Equality narrows best; then a comparison.
    for (const QString& wanted : { QStringLiteral("EQUAL"), QString() }) {
        // The whole list is searched for an equality before any comparison is considered, so
        // AND(age > 5, city = "Oslo") picks city although age comes first. Paths with more than
        // one segment are passed over, since the store is asked by a single field name.
        for (const Filter* f : candidates) {
            if (f->type == Filter::Type::Field && !f->byName && f->path.size() == 1
                && (wanted.isEmpty() ? isComparison(f->op) : f->op == wanted)) {
                return f;
            }
        }
    }
    return nullptr;
}

// Leaves the query itself unchanged, so the same parsed query can be run again.
std::vector<StoredDocument> Query::run(DocumentStore& store) const
{
    const QString parentName = parent_.name();
    std::vector<StoredDocument> docs;
    bool loaded = false;
    if (const Filter* f = indexableFilter()) {
        static const QHash<QString, DocumentStore::Op> ops { { QStringLiteral("EQUAL"),
                                                                 DocumentStore::Op::Equal },
            { QStringLiteral("LESS_THAN"), DocumentStore::Op::Less },
            { QStringLiteral("LESS_THAN_OR_EQUAL"), DocumentStore::Op::LessOrEqual },
            { QStringLiteral("GREATER_THAN"), DocumentStore::Op::Greater },
            { QStringLiteral("GREATER_THAN_OR_EQUAL"), DocumentStore::Op::GreaterOrEqual } };
        // The store may decline by returning no value, and the full read below takes over. An
        // empty list is a real answer and does not trigger that read. The operator lookup cannot
        // miss, because indexableFilter returns only the five operators in the table.
        if (auto found = store.indexed(parentName, collectionId_, f->path.front(),
                ops.value(f->op), f->value, allDescendants_)) {
            docs = std::move(*found);
            loaded = true;
        }
    }
    if (!loaded) {
        docs = allDescendants_ ? store.collectionGroup(parentName, collectionId_)
                               : store.collection(parentName, collectionId_);
    }
    // The sort keys are taken once per document and kept beside it, so that sorting need not look
    // up the fields again for each comparison.
    std::vector<std::pair<std::vector<QJsonObject>, StoredDocument>> keyed;
    keyed.reserve(docs.size());
    for (StoredDocument& d : docs) {
        // The whole filter is tested even after an index lookup, because the index dealt with one
        // condition and the others are still open.
        if (where_ && !matches(*where_, d)) {
            continue;
        }
        std::vector<QJsonObject> keys;
        bool complete = true;
        // Key i belongs to orderBy_[i]. The sort below indexes both together, so only documents
        // with a complete set of keys may enter the list.
        for (const Order& o : orderBy_) {
            auto v = fieldValue(d, o.path, o.byName);
            if (!v) {
                complete = false; // ordering by a field leaves out documents without it
                break;
            }
            keys.push_back(std::move(*v));
        }
        if (complete) {
            keyed.emplace_back(std::move(keys), std::move(d));
        }
    }
    // The first key that differs decides. std::sort does not keep the order of equal elements,
    // which is why parse makes sure the name is the last key.
    std::sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
        for (size_t i = 0; i < orderBy_.size(); ++i) {
            const int c = value::compare(a.first[i], b.first[i]);
            if (c != 0) {
                return orderBy_[i].descending ? c > 0 : c < 0;
            }
        }
        return false;
    });
    std::vector<StoredDocument> out;
    // With offset 2 and limit 3, ten matches give end 5 and return items 2, 3 and 4; four matches
    // give end 4 and return items 2 and 3. An offset past the last match returns nothing.
    const qint64 end
        = limit_ ? std::min<qint64>(qint64(keyed.size()), offset_ + *limit_) : qint64(keyed.size());
    for (qint64 i = offset_; i < end; ++i) {
        out.push_back(std::move(keyed[size_t(i)].second));
    }
    return out;
}

// Judges only by where the document lies: true means that it could belong to the result, not that
// it passes the filter. A name that does not parse as a document is not covered.
bool Query::covers(const QString& documentName) const
{
    const auto path = ResourcePath::parseName(documentName);
    if (!path || !path->isDocument() || path->project != parent_.project
        || path->collectionId() != collectionId_) {
        return false;
    }
    const QString parentName = path->parentName();
    // The slash keeps the prefix test on whole segments: without it a parent ending in rooms/1
    // would also take in documents below rooms/10.
    const QString mine = parent_.name();
    return parentName == mine
        || (allDescendants_ && parentName.startsWith(mine + QLatin1Char('/')));
}

} // namespace kivora::cloud

namespace kivora::cloud {

// True means that every document matching the query holds `v` at `path`. False proves nothing, as
// conditions deeper in the tree are not examined: an OR whose branches all demand the same value
// still gives false.
bool Query::requiresEqual(const QStringList& path, const QJsonObject& v) const
{
    if (!where_)
        return false;
    const auto isIt = [&](const Filter& f) {
        return f.type == Filter::Type::Field && f.op == QLatin1String("EQUAL") && !f.byName
            && f.path == path && value::equals(f.value, v);
    };
    if (isIt(*where_))
        return true;
    // In an OR a single branch does not bind the result, so only the children of an AND may be
    // searched one by one.
    if (where_->type != Filter::Type::And)
        return false;
    for (const Filter& child : where_->children) {
        if (isIt(child))
            return true;
    }
    return false;
}

// Gives the text that an equality condition forces on a top-level field, under the same rules as
// requiresEqual. It is also empty when the field is pinned to a value that is not a string. If an
// AND pins the field twice, the first text wins.
std::optional<QString> Query::requiredText(const QString& field) const
{
    if (!where_)
        return std::nullopt;
    const auto textOf = [&](const Filter& f) -> std::optional<QString> {
        // The field is compared as one whole segment, so "a.b" does not find a condition on b
        // inside a.
        if (f.type == Filter::Type::Field && f.op == QLatin1String("EQUAL") && !f.byName
            && f.path == QStringList { field } && value::kind(f.value) == value::Kind::String) {
            return value::toString(f.value);
        }
        return std::nullopt;
    };
    if (auto v = textOf(*where_))
        return v;
    if (where_->type != Filter::Type::And)
        return std::nullopt;
    for (const Filter& child : where_->children) {
        if (auto v = textOf(child))
            return v;
    }
    return std::nullopt;
}

} // namespace kivora::cloud
