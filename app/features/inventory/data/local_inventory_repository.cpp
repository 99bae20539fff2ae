/*
 * Reads and writes the stock items of one business in the local database. Most operations come as
 * a pair: a step that takes a Connection, for callers already on the database thread, and a
 * coroutine of the same name that copies the repository and its arguments and runs the step there.
 * The watch methods query again when the table changes and pass the rows through an
 * InventoryRowCache. That cache keeps each row packed as bytes beside its item and hands the same
 * item out again while the bytes are unchanged.
 */
#include "features/inventory/data/local_inventory_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/inventory_dao.h"
#include "features/inventory/data/inventory_mapper.h"

#include <QHash>
#include <QLoggingCategory>

#include <cstring>
#include <exception>
#include <type_traits>

namespace kivora {

Q_LOGGING_CATEGORY(lcInventory, "kivora.inventory")

namespace {

// An exception from fromRow passes through to the caller, so a single lookup reports a bad row
// where the lists leave it out.
std::optional<InventoryItem> itemOf(const std::optional<InventoryTableData>& row)
{
    if (!row)
        return std::nullopt;
    return InventoryMapper::fromRow(*row);
}

// Shared by selectAll and both watches, so they agree on which items are live. It holds one
// placeholder, for the business id, and ends without an ORDER BY so that callers can add their
// own.
const QString& liveItemsOfBusiness()
{
    static const QString tail
        = QStringLiteral("WHERE business_id = ? AND is_deleted = 0 AND is_active = 1");
    return tail;
}

} // namespace

// Only the dao's address is kept, so the dao has to outlive the repository and also the copies
// that running tasks hold.
LocalInventoryRepository::LocalInventoryRepository(InventoryDao& dao, QString businessId)
    : dao_(&dao)
    , businessId_(std::move(businessId))
{
}

// Steps on the database thread.

void LocalInventoryRepository::upsert(Connection& c, const InventoryItem& item, qint64 createdAtMs,
    qint64 localVersion, const QString& syncStatus, std::optional<qint64> serverUpdatedAt) const
{
    dao_->upsert(c,
        InventoryMapper::toCompanion(
            item, businessId_, createdAtMs, localVersion, serverUpdatedAt, syncStatus));
}

// Hands the upsert two versions of the row: the full one for an item not stored yet, which needs a
// starting stock, and one without the stock columns for an item that exists, whose pending changes
// must stay.
void LocalInventoryRepository::updateKeepingStock(Connection& c, const InventoryItem& item,
    qint64 createdAtMs, qint64 localVersion, const QString& syncStatus) const
{
    const InventoryTableCompanion full = InventoryMapper::toCompanion(
        item, businessId_, createdAtMs, localVersion, std::nullopt, syncStatus);
    // Uses the id already chosen for the full row. With an empty item id, a second conversion
    // would draw another one, and the two versions would describe different rows.
    const InventoryTableCompanion keepStock
        = InventoryMapper::toUpdateCompanion(item.copyWith({ .id = full.id.value() }), businessId_,
            createdAtMs, localVersion, syncStatus);
    c.upsert(dao_->inventoryTable(), full, keepStock);
}

std::optional<InventoryTableData> LocalInventoryRepository::getRawById(
    Connection& c, const QString& id) const
{
    return dao_->getById(c, id);
}

// Looks up by id alone; the lookups by name, sku and barcode below pass the business id as well.
std::optional<InventoryItem> LocalInventoryRepository::getById(
    Connection& c, const QString& id) const
{
    return itemOf(dao_->getById(c, id));
}

std::optional<InventoryItem> LocalInventoryRepository::getByName(
    Connection& c, const QString& name) const
{
    return itemOf(dao_->getByName(c, businessId_, name));
}

std::optional<InventoryItem> LocalInventoryRepository::getBySku(
    Connection& c, const QString& sku) const
{
    return itemOf(dao_->getBySku(c, businessId_, sku));
}

std::optional<InventoryItem> LocalInventoryRepository::getByBarcode(
    Connection& c, const QString& code) const
{
    return itemOf(dao_->getByBarcode(c, businessId_, code));
}

void LocalInventoryRepository::adjustQuantity(Connection& c, const QString& id, double delta) const
{
    dao_->adjustQuantity(c, id, delta);
}

void LocalInventoryRepository::updatePricing(
    Connection& c, const QString& id, double costPrice, double unitPrice) const
{
    dao_->updatePricing(c, id, costPrice, unitPrice);
}

void LocalInventoryRepository::softDelete(Connection& c, const QString& id) const
{
    dao_->softDelete(c, id);
}

void LocalInventoryRepository::markSynced(
    Connection& c, const QString& id, qint64 serverTimeMs) const
{
    dao_->markSynced(c, id, serverTimeMs);
}

void LocalInventoryRepository::clearQuantityDelta(
    Connection& c, const QString& id, double quantity) const
{
    dao_->clearQuantityDelta(c, id, quantity);
}

// Takes an amount instead of emptying the column, because stock can move again while a push runs:
// of -5 pending with -3 sent, -2 has to remain.
void LocalInventoryRepository::consumeQuantityDelta(
    Connection& c, const QString& id, double amount) const
{
    dao_->consumeQuantityDelta(c, id, amount);
}

std::vector<InventoryItem> LocalInventoryRepository::selectAll(Connection& c) const
{
    // A cache for this one call starts empty, so every row is converted; it is used for its
    // handling of bad rows, which are logged and skipped as in the streams.
    InventoryRowCache once;
    return once.toItems(c.select(dao_->inventoryTable(),
        liveItemsOfBusiness() + QStringLiteral(" ORDER BY name ASC"), { businessId_ }));
}

// Tasks: each runs its step on the database thread.

QCoro::Task<void> LocalInventoryRepository::upsert(InventoryItem item, qint64 createdAtMs,
    qint64 localVersion, QString syncStatus, std::optional<qint64> serverUpdatedAt) const
{
    // The work holds its own copy of the repository and the arguments, so it does not depend on
    // this object while it waits for the database thread. The tasks below follow the same pattern.
    const LocalInventoryRepository self = *this;
    auto work
        = [self, item, createdAtMs, localVersion, syncStatus, serverUpdatedAt](Connection& c) {
              self.upsert(c, item, createdAtMs, localVersion, syncStatus, serverUpdatedAt);
          };
    // Runs as a transaction, where the other tasks here use a plain run.
    auto task = dao_->attachedDatabase().transaction(std::move(work));
    co_await task;
}

QCoro::Task<std::optional<InventoryTableData>> LocalInventoryRepository::getRawById(
    QString id) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, id](Connection& c) { return self.getRawById(c, id); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_return co_await task;
}

QCoro::Task<std::optional<InventoryItem>> LocalInventoryRepository::getById(QString id) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, id](Connection& c) { return self.getById(c, id); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_return co_await task;
}

QCoro::Task<std::optional<InventoryItem>> LocalInventoryRepository::getByName(QString name) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, name](Connection& c) { return self.getByName(c, name); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_return co_await task;
}

QCoro::Task<std::optional<InventoryItem>> LocalInventoryRepository::getBySku(QString sku) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, sku](Connection& c) { return self.getBySku(c, sku); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_return co_await task;
}

QCoro::Task<std::optional<InventoryItem>> LocalInventoryRepository::getByBarcode(QString code) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, code](Connection& c) { return self.getByBarcode(c, code); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_return co_await task;
}

QCoro::Task<void> LocalInventoryRepository::adjustQuantity(QString id, double delta) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, id, delta](Connection& c) { self.adjustQuantity(c, id, delta); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_await task;
}

QCoro::Task<void> LocalInventoryRepository::updatePricing(
    QString id, double costPrice, double unitPrice) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, id, costPrice, unitPrice](
                    Connection& c) { self.updatePricing(c, id, costPrice, unitPrice); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_await task;
}

QCoro::Task<void> LocalInventoryRepository::softDelete(QString id) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, id](Connection& c) { self.softDelete(c, id); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_await task;
}

QCoro::Task<void> LocalInventoryRepository::markSynced(QString id, qint64 serverTimeMs) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, id, serverTimeMs](Connection& c) { self.markSynced(c, id, serverTimeMs); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_await task;
}

QCoro::Task<void> LocalInventoryRepository::clearQuantityDelta(QString id, double quantity) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, id, quantity](Connection& c) { self.clearQuantityDelta(c, id, quantity); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_await task;
}

QCoro::Task<void> LocalInventoryRepository::consumeQuantityDelta(QString id, double amount) const
{
    const LocalInventoryRepository self = *this;
    auto work = [self, id, amount](Connection& c) { self.consumeQuantityDelta(c, id, amount); };
    auto task = dao_->attachedDatabase().run(std::move(work));
    co_await task;
}

// Streams.

WatchStream<std::vector<InventoryItem>> LocalInventoryRepository::watchAll() const
{
    // The query function captures the table, the cache and the business id but not this object, so
    // the stream can go on after the repository is gone, though not after the database.
    const InventoryTableTable* table = &dao_->inventoryTable();
    // Each stream has a cache of its own. The cache finds entries by their place in the previous
    // list, so sharing one between different queries would keep throwing away the other's entries.
    auto cache = std::make_shared<InventoryRowCache>();
    const QString businessId = businessId_;
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [table, cache, businessId](Connection& c) {
            return cache->toItems(c.select(*table,
                liveItemsOfBusiness() + QStringLiteral(" ORDER BY name ASC"), { businessId }));
        });
}

WatchStream<std::vector<InventoryItem>> LocalInventoryRepository::watchLowStock() const
{
    const InventoryTableTable* table = &dao_->inventoryTable();
    auto cache = std::make_shared<InventoryRowCache>();
    const QString businessId = businessId_;
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [table, cache, businessId](Connection& c) {
            // There is no ORDER BY here, so the order is whatever the database returns.
            std::vector<InventoryTableData> rows
                = c.select(*table, liveItemsOfBusiness(), { businessId });
            // A positive test, so that a threshold or quantity that is not a number never
            // alerts.
            std::erase_if(rows, [](const InventoryTableData& row) {
                // Threshold 5 with quantity 5 counts as low and 5.5 does not; a threshold of 0
                // switches the alert off.
                return !(row.lowStockThreshold > 0 && row.quantity <= row.lowStockThreshold);
            });
            // Filtering on the columns first keeps rows with enough stock out of the conversion
            // and the cache.
            std::vector<InventoryItem> items = cache->toItems(rows);
            // Whether an item is a service is asked of the converted item, so this filter has to
            // come last. The service stays in the cache and need not be converted again on the
            // next pass.
            std::erase_if(items, [](const InventoryItem& item) { return item.isService(); });
            return items;
        });
}

// Row cache.

namespace {

// Comparing a long list with the one read before waits mostly on the first bytes of each row's
// scattered texts; asking for them a few rows ahead lets those reads overlap.
constexpr size_t kReadAhead = 8;

// A prefetch is only a hint and does not fault, so empty texts need no test. The numbers lie in
// the row itself and are not asked for.
void readAhead(const InventoryTableData& row)
{
    for (const QString* text : { &row.id, &row.name, &row.sku, &row.barcode, &row.category,
             &row.unit, &row.description, &row.imageUrl, &row.metadata, &row.syncStatus })
        __builtin_prefetch(text->constData());
}

// A row as one block: each column in turn, a text as its length and its UTF-16 units, a
// number as its 8 bytes, a missing value as one byte 0 (present: 1, then the value).
template <class T> void packCell(QByteArray& out, const T& v)
{
    // The presence byte keeps a missing value apart from a zero: a missing qint64 takes 1 byte, a
    // present 0 takes 9.
    if constexpr (detail::IsOptional<T>::value) {
        out.append(char(v ? 1 : 0));
        if (v)
            packCell(out, *v);
    } else if constexpr (std::is_same_v<T, QString>) {
        // The length in front keeps neighbouring texts apart: "AB" then "C" packs differently from
        // "A" then "BC". "AB" takes 8 + 4 = 12 bytes.
        const qint64 size = v.size();
        out.append(reinterpret_cast<const char*>(&size), sizeof size);
        out.append(reinterpret_cast<const char*>(v.constData()), size * qsizetype(sizeof(QChar)));
    } else {
        // Copies the value as it lies in memory, so T must be a plain number, and the block only
        // has meaning inside the running process.
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
}

QByteArray packRow(const InventoryTableData& row)
{
    QByteArray out;
    // Room for the metadata at two bytes per UTF-16 unit, plus an allowance for the other columns;
    // a longer row just makes the array grow.
    out.reserve(row.metadata.size() * 2 + 512);
    // samePacked walks the columns through the same visit, so the order matches and a column added
    // there is packed and compared without a change here.
    InventoryTableData::visit(row, [&out](int, const auto& field) { packCell(out, field); });
    return out;
}

// Whether the block holds exactly this value at `at`; moves `at` past it. Numbers compare by
// their bytes, so only an unchanged value matches (0.0 and -0.0 count as a change).
template <class T> bool samePacked(const QByteArray& packed, qsizetype& at, const T& v)
{
    const char* p = packed.constData() + at;
    const qsizetype left = packed.size() - at;
    if constexpr (detail::IsOptional<T>::value) {
        // The remaining length is tested before the byte is read. A missing value on both sides
        // ends the comparison here with a match.
        if (left < 1 || p[0] != char(v ? 1 : 0))
            return false;
        ++at;
        return !v || samePacked(packed, at, *v);
    } else if constexpr (std::is_same_v<T, QString>) {
        const qint64 size = v.size();
        const qsizetype bytes = size * qsizetype(sizeof(QChar));
        // The size test covers length and text together, so neither memcmp reads past the block.
        // Comparing the lengths first also means the texts are only compared when they are equally
        // long.
        if (left < qsizetype(sizeof size) + bytes || std::memcmp(p, &size, sizeof size) != 0
            || (bytes > 0 && std::memcmp(p + sizeof size, v.constData(), size_t(bytes)) != 0))
            return false;
        at += qsizetype(sizeof size) + bytes;
        return true;
    } else {
        if (left < qsizetype(sizeof v) || std::memcmp(p, &v, sizeof v) != 0)
            return false;
        at += qsizetype(sizeof v);
        return true;
    }
}

bool samePacked(const QByteArray& packed, const InventoryTableData& row)
{
    qsizetype at = 0;
    // Once a column differs, the position in the block no longer lines up with the columns, so the
    // remaining ones are skipped.
    bool same = true;
    InventoryTableData::visit(row, [&](int, const auto& field) {
        same = same && samePacked(packed, at, field);
    });
    // The block must also be used up; bytes left over mean it is not this row.
    return same && at == packed.size();
}

} // namespace

// Moves entries from the previous pass into the next one and converts only rows that are new or
// changed. Call it from one thread at a time, since it alters the cache without a lock.
std::vector<InventoryItem> InventoryRowCache::toItems(const std::vector<InventoryTableData>& rows)
{
    std::vector<InventoryItem> items;
    items.reserve(rows.size());
    // The old entries stay in the cache during the loop and are taken out one by one; this list
    // gathers those of the present pass.
    std::vector<ListPassCache<Entry>::Slot> next = entries_.startPass(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const InventoryTableData& row = rows[i];
        if (i + kReadAhead < rows.size()) {
            readAhead(rows[i + kReadAhead]);
            // Positions in the cache follow next.size() and not i, because a row left out has no
            // entry. If row 3 fails on both passes, row 4 is found at place 3.
            if (const Entry* ahead = entries_.peek(qsizetype(next.size() + kReadAhead))) {
                __builtin_prefetch(ahead->packed.constData());
                // The following 64 bytes of the block. The address may lie past the end of a short
                // one, which a prefetch allows.
                __builtin_prefetch(ahead->packed.constData() + 64);
                // The item's shared count, raised when the item is handed out.
                __builtin_prefetch(&ahead->item.fields(), 1);
            }
            // Fetched sixteen places ahead, because eight places ahead the entry itself is read to
            // reach its block and would otherwise be waited for.
            if (const Entry* further = entries_.peek(qsizetype(next.size() + 2 * kReadAhead)))
                __builtin_prefetch(further);
        }
        // The block starts with the id: no second place to read for the check.
        auto entry = entries_.take(qsizetype(next.size()), row.id, [&row](const Entry& e) {
            qsizetype at = 0;
            return samePacked(e.packed, at, row.id);
        });
        // The full comparison decides about reuse; a matching id only says that the entry belongs
        // to this row. An unchanged row skips both the JSON decoding and the packing.
        if (entry && samePacked(entry->packed, row)) {
            items.push_back(entry->item);
            next.push_back(std::move(entry));
            continue;
        }
        try {
            // Comes before the entry is changed. If it throws, nothing is added to items or next,
            // the old entry is dropped, and the row is tried and logged again on the next pass.
            InventoryItem item = InventoryMapper::fromRow(row);
            items.push_back(item);
            // A changed row keeps its entry and gets a new block and item together; if only one
            // were replaced, a later pass would hand out an item that does not fit its row.
            if (entry) {
                entry->packed = packRow(row);
                entry->item = std::move(item);
            } else {
                entry.reset(new Entry { row.id, packRow(row), std::move(item) });
            }
            next.push_back(std::move(entry));
        } catch (const std::exception& error) {
            // One bad row must not empty the whole stock list.
            qCWarning(lcInventory).noquote()
                << "inventory row" << row.id << "left out:" << error.what();
        }
    }
    // Has to follow the loop, because take still searches the old list. Entries nobody took, of
    // rows no longer in the result, are freed here.
    entries_.finish(std::move(next));
    return items;
}

} // namespace kivora
