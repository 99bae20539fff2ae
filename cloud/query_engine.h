#pragma once

#include "document_store.h"
#include "resource_path.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace kivora::cloud {

// A structured query of the REST protocol, checked and ready to run.
class Query {
public:
    // Parses {"from", "where", "orderBy", "limit", "offset"} below the parent (a document, or
    // the root); on a malformed query returns false with the reason.
    bool parse(const ResourcePath& parent, const QJsonObject& structuredQuery, QString* error);

    // The matching documents in query order, limit applied.
    std::vector<StoredDocument> run(DocumentStore& store) const;
    // Whether a change of this document can change the query's result.
    bool covers(const QString& documentName) const;

    // Whether every document the query returns has the field equal to `v`: the filter, or one
    // of the conditions its top-level AND joins, is that equality.
    bool requiresEqual(const QStringList& path, const QJsonObject& v) const;
    // The text that filter requires of a top-level field, or none.
    std::optional<QString> requiredText(const QString& field) const;

    const ResourcePath& parent() const { return parent_; }
    const QString& collectionId() const { return collectionId_; }
    bool allDescendants() const { return allDescendants_; }

private:
    struct Filter {
        enum class Type { And, Or, Field, Unary } type = Type::And;
        QString op;
        QStringList path;
        bool byName = false;
        QJsonObject value;
        std::vector<Filter> children;
    };
    struct Order {
        QStringList path;
        bool byName = false;
        bool descending = false;
    };

    bool parseFilter(const QJsonObject& json, Filter& out, QString* error);
    bool matches(const Filter& f, const StoredDocument& doc) const;
    std::optional<QJsonObject> fieldValue(
        const StoredDocument& doc, const QStringList& path, bool byName) const;
    const Filter* indexableFilter() const;

    ResourcePath parent_;
    QString collectionId_;
    bool allDescendants_ = false;
    std::optional<Filter> where_;
    std::vector<Order> orderBy_;
    std::optional<qint64> limit_;
    qint64 offset_ = 0;
};

} // namespace kivora::cloud
