/*
 * Builds a query description by value and sends it to the plugin once or as a subscription. Each
 * refinement copies the query and changes the copy, so a shared base query stays as it was. spec()
 * turns the collected parts into the map that get() and snapshots() send.
 */
#include "core/platform/cloud_query.h"

#include "core/platform/cloud_value_codec.h"

namespace kivora {

CloudQuery::CloudQuery(CloudDocumentsChannelPtr channel, QString collection)
    : channel_(std::move(channel))
    , collection_(std::move(collection))
{
}

CloudQuery CloudQuery::where(const QString& field, const QString& op, const QVariant& value) const
{
    CloudQuery q = *this;
    QCborMap filter;
    filter.insert(QStringLiteral("field"), field);
    filter.insert(QStringLiteral("op"), op);
    filter.insert(QStringLiteral("value"), CloudValueCodec::encode(value));
    q.filters_.append(filter);
    return q;
}

CloudQuery CloudQuery::orderBy(const QString& field, bool descending) const
{
    CloudQuery q = *this;
    QCborMap order;
    order.insert(QStringLiteral("field"), field);
    order.insert(QStringLiteral("descending"), descending);
    q.orderBy_.append(order);
    return q;
}

CloudQuery CloudQuery::limit(qint64 count) const
{
    CloudQuery q = *this;
    // Replaces an earlier limit, while filters and orderings add up: limit(10).limit(5) leaves 5.
    q.limit_ = count;
    return q;
}

QCborMap CloudQuery::spec() const
{
    QCborMap m;
    m.insert(QStringLiteral("collection"), collection_);
    m.insert(QStringLiteral("filters"), filters_);
    m.insert(QStringLiteral("orderBy"), orderBy_);
    // Without a limit the key is left out, while empty filters and orderBy are still sent.
    if (limit_) {
        m.insert(QStringLiteral("limit"), *limit_);
    }
    return m;
}

QCoro::Task<QuerySnapshot> CloudQuery::get() const
{
    const CloudDocumentsChannelPtr channel = channel_;
    QCborMap arguments;
    // Taken before the wait, after which this query may be gone.
    arguments.insert(QStringLiteral("query"), spec());
    const QCborValue result = co_await channel->invoke(QStringLiteral("runQuery"), arguments);
    co_return QuerySnapshot::fromChannel(result.toMap());
}

std::unique_ptr<QuerySnapshotStream> CloudQuery::snapshots(QObject* parent) const
{
    return std::make_unique<QuerySnapshotStream>(channel_, spec(), parent);
}

} // namespace kivora
