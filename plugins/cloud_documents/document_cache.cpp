/*
 * Serves copies out of two bounded least-recently-used maps, one of documents by path and one of
 * query results by key. A lookup that hits moves its entry to the front, which is why the readers
 * are not const.
 */
#include "document_cache.h"

namespace kivora::plugins::cloud {

DocumentCache::DocumentCache(qsizetype maxDocuments, qsizetype maxQueries)
    : documents_(maxDocuments)
    , queries_(maxQueries)
{
}

std::optional<CachedDocument> DocumentCache::document(const QString& path)
{
    if (const CachedDocument* doc = documents_.find(path)) {
        return *doc;
    }
    return std::nullopt;
}

void DocumentCache::storeDocument(const QString& path, CachedDocument doc)
{
    documents_.put(path, std::move(doc));
}

void DocumentCache::forgetDocument(const QString& path)
{
    documents_.remove(path);
}

void DocumentCache::forgetEverywhere(const QString& path)
{
    documents_.remove(path);
    const QString collection = collectionOf(path);
    // For "businesses/b1/customers/c1" this drops the results over "businesses/b1/customers" and
    // keeps those over "businesses".
    queries_.removeIf([&](const QueryResult& r) { return r.collection == collection; });
}

std::optional<QCborArray> DocumentCache::query(const QByteArray& key)
{
    if (const QueryResult* result = queries_.find(key)) {
        return result->docs;
    }
    return std::nullopt;
}

void DocumentCache::storeQuery(const QByteArray& key, const QString& collection, QCborArray docs)
{
    // The collection is kept beside the documents so that forgetEverywhere() can match a result
    // without reading its key.
    queries_.put(key, QueryResult { collection, std::move(docs) });
}

void DocumentCache::clear()
{
    documents_.clear();
    queries_.clear();
    // Marks requests already under way as outdated, so their answers are not stored into the
    // emptied cache.
    ++epoch_;
}

} // namespace kivora::plugins::cloud
