#pragma once

#include "firestore_value.h"

#include <QJsonObject>
#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <vector>

namespace kivora::cloud {

struct StoredDocument {
    QString name; // full resource name
    QJsonObject fields;
    qint64 createNs = 0;
    qint64 updateNs = 0;

    QJsonObject toJson() const;
};

// Documents by full name, with an index over their top-level scalar fields so that a filtered
// query reads only the documents that can match.
class DocumentStore {
public:
    explicit DocumentStore(SQLite::Database& db);

    std::optional<StoredDocument> get(const QString& name);
    void put(const StoredDocument& doc);
    void remove(const QString& name);

    std::vector<StoredDocument> collection(const QString& parent, const QString& collectionId);
    // Whether any document lies below the document `name` (in its collections, at any depth).
    bool hasDescendants(const QString& name);
    // The names of every document below the document `name`, at any depth.
    std::vector<QString> descendantNames(const QString& name);
    // Every collection with this id at or below the parent document.
    std::vector<StoredDocument> collectionGroup(const QString& parent, const QString& collectionId);

    enum class Op { Equal, Less, LessOrEqual, Greater, GreaterOrEqual };
    // Documents of one collection (with `group`, of every collection with this id at or below
    // the parent) whose top-level field compares to v; none when v cannot use the index.
    std::optional<std::vector<StoredDocument>> indexed(const QString& parent,
        const QString& collectionId, const QString& field, Op op, const QJsonObject& v,
        bool group = false);

    SQLite::Database& db() { return db_; }

private:
    std::vector<StoredDocument> readAll(SQLite::Statement& st);

    SQLite::Database& db_;
    SQLite::Statement get_;
    SQLite::Statement put_;
    SQLite::Statement remove_;
    SQLite::Statement removeIndex_;
    SQLite::Statement addIndex_;
};

} // namespace kivora::cloud
