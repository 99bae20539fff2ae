#pragma once

#include "document_requests.h"

#include <QByteArray>
#include <QCborArray>
#include <QHash>
#include <QString>

#include <list>
#include <optional>
#include <utility>

namespace kivora::plugins::cloud {

// The last known copies of documents and query results, in memory only, each side bounded and
// dropping the least recently used entry first. Cleared whenever the user changes, so that
// nothing of one user is ever served to the next; an answer that was on its way across a clear
// is not stored (see epoch()).
class DocumentCache {
public:
    static constexpr qsizetype kDefaultDocuments = 4000;
    static constexpr qsizetype kDefaultQueries = 2000;

    explicit DocumentCache(
        qsizetype maxDocuments = kDefaultDocuments, qsizetype maxQueries = kDefaultQueries);

    std::optional<CachedDocument> document(const QString& path);
    void storeDocument(const QString& path, CachedDocument doc);
    void forgetDocument(const QString& path);
    // Forgets the document and every query result over its collection, which may or may not
    // hold it now (a commit whose outcome is unknown).
    void forgetEverywhere(const QString& path);

    // A query result by the query's own form (its CBOR bytes).
    std::optional<QCborArray> query(const QByteArray& key);
    void storeQuery(const QByteArray& key, const QString& collection, QCborArray docs);

    void clear();
    // Bumped by clear(): a request notes it before it goes out and stores its answer only while
    // it is unchanged.
    quint64 epoch() const { return epoch_; }

    qsizetype documentCount() const { return documents_.size(); }
    qsizetype queryCount() const { return queries_.size(); }

private:
    // A map that keeps at most `limit` entries and drops the one used longest ago.
    template <typename Key, typename Value> class Lru {
    public:
        explicit Lru(qsizetype limit)
            : limit_(limit)
        {
        }
        Value* find(const Key& key)
        {
            const auto it = index_.find(key);
            if (it == index_.end()) {
                return nullptr;
            }
            order_.splice(order_.begin(), order_, it.value());
            return &it.value()->second;
        }
        void put(const Key& key, Value value)
        {
            if (Value* existing = find(key)) {
                *existing = std::move(value);
                return;
            }
            order_.emplace_front(key, std::move(value));
            index_.insert(key, order_.begin());
            while (index_.size() > limit_) {
                index_.remove(order_.back().first);
                order_.pop_back();
            }
        }
        void remove(const Key& key)
        {
            const auto it = index_.find(key);
            if (it != index_.end()) {
                order_.erase(it.value());
                index_.erase(it);
            }
        }
        template <typename Pred> void removeIf(Pred pred)
        {
            for (auto it = order_.begin(); it != order_.end();) {
                if (pred(it->second)) {
                    index_.remove(it->first);
                    it = order_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        void clear()
        {
            index_.clear();
            order_.clear();
        }
        qsizetype size() const { return index_.size(); }

    private:
        using Entry = std::pair<Key, Value>;
        qsizetype limit_;
        std::list<Entry> order_; // most recently used first
        QHash<Key, typename std::list<Entry>::iterator> index_;
    };

    struct QueryResult {
        QString collection;
        QCborArray docs;
    };

    Lru<QString, CachedDocument> documents_;
    Lru<QByteArray, QueryResult> queries_;
    quint64 epoch_ = 0;
};

} // namespace kivora::plugins::cloud
