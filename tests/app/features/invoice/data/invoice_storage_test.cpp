/*
 * Saves, removes and mirrors invoices in a test database and checks what is left in the tables. A
 * save or removal through the repository changes the invoice row with its version and sync status,
 * and adds an outbox entry for the cloud. The mirror functions go the other way, from cloud data
 * into the same rows, and must queue nothing. Time moves when a test advances the fixture's clock,
 * so the order of saves and the length of an offline spell are set by the test.
 */
#include "sync_fixture.h"

#include "core/database/daos/invoice_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_utils.h"
#include "features/invoice/data/invoice_mirror.h"
#include "features/invoice/data/sync_invoice_repository.h"
#include "ledger/invoice_mapper.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Two lines adding up to 3,000: sugar with an id (2 x 1000) and a delivery with none (1 x 1000).
// The amount paid follows the status, 3000 for paid and 0 for anything else. An empty id asks the
// repository for a create; a given id makes the save an update.
Invoice sale(const QString& id, const QString& number, const QString& status = InvoiceStatus::paid)
{
    Invoice::Fields f;
    f.id = id;
    f.customerName = QStringLiteral("Asha");
    f.invoiceNumber = number;
    f.date = QStringLiteral("2025-03-05T10:00:00.000");
    f.status = status;
    f.subtotal = 3000;
    f.total = 3000;
    f.amountPaid = status == InvoiceStatus::paid ? 3000 : 0;
    InvoiceItem::Fields stocked;
    stocked.id = QStringLiteral("p-sugar");
    stocked.name = QStringLiteral("Sugar");
    stocked.quantity = 2;
    stocked.unitPrice = 1000;
    stocked.total = 2000;
    stocked.basePrice = 1200;
    InvoiceItem::Fields free;
    free.name = QStringLiteral("Delivery");
    free.quantity = 1;
    free.unitPrice = 1000;
    free.total = 1000;
    f.items = { InvoiceItem(stocked), InvoiceItem(free) };
    return Invoice(f);
}

class InvoiceStorageTest : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // The policy runs on the fixture's clock, so advancing time also ages an offline spell.
        policy = std::make_unique<OfflinePolicyNotifier>(db(), time.clock());
        await(policy->initialize());
        repo = std::make_unique<SyncInvoiceRepository>(
            QString::fromLatin1(kShop), db(), *policy, time.clock());
    }

    // Sorted by id, which the tests read as oldest first: at(0) is the first change queued and
    // back() the latest.
    std::vector<SyncQueueTableData> entries()
    {
        const SyncQueueTableTable* t = &db().syncQueueTable();
        return run([t](Connection& c) { return c.select(*t, QStringLiteral("ORDER BY id")); });
    }
    // value() is called without a check, so this is for ids known to have a row. For an absent
    // row, call the dao directly as MirrorsRespectPendingRows does.
    InvoicesTableData row(const QString& id)
    {
        InvoiceDao* dao = &db().invoiceDao();
        return run([dao, id](Connection& c) { return dao->getById(c, id); }).value();
    }
    // Writes the one column past the repository, which lets a test put a row into conflict without
    // queuing an entry.
    void setStatus(const QString& id, const QString& status)
    {
        exec(QStringLiteral("UPDATE invoices SET sync_status = ? WHERE id = ?"), { status, id });
    }

    // Declared before repo, which is built on it, so repo is destroyed first.
    std::unique_ptr<OfflinePolicyNotifier> policy;
    std::unique_ptr<SyncInvoiceRepository> repo;
};

TEST_F(InvoiceStorageTest, CreateThenUpdateKeepsCreationAndRaisesVersion)
{
    // The empty id makes this a create; save() returns the id the row was given.
    const QString id = await(repo->save(sale(QString(), QStringLiteral("INV-1"))));
    InvoicesTableData first = row(id);
    EXPECT_EQ(first.localVersion, 1);
    EXPECT_EQ(first.syncStatus, outbox::rowStatus::pendingCreate);
    EXPECT_EQ(first.businessId, QString::fromLatin1(kShop));

    // Separates the two saves in time, so an update that rewrote createdAt would show a different
    // value.
    time.advance(kMinuteMicros);
    await(repo->save(sale(id, QStringLiteral("INV-1"))));
    InvoicesTableData second = row(id);
    EXPECT_EQ(second.localVersion, 2);
    EXPECT_EQ(second.createdAt, first.createdAt);
    EXPECT_EQ(second.syncStatus, outbox::rowStatus::pendingUpdate);

    const auto queued = entries();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].operation, outbox::op::create);
    EXPECT_EQ(queued[1].operation, outbox::op::update);
    EXPECT_EQ(queued[1].localVersion, 2);
    // The checksum covers the exact payload text that is queued; serialising the document again
    // with other spacing or key order would break the match.
    EXPECT_EQ(queued[1].checksum, SyncUtils::sha256(queued[1].payload));
    const QJsonObject payload = QJsonDocument::fromJson(queued[1].payload.toUtf8()).object();
    EXPECT_FALSE(payload.contains(QStringLiteral("id")));
    EXPECT_EQ(payload.value(QStringLiteral("invoiceNumber")).toString(), QStringLiteral("INV-1"));
}

// A given id counts as an update even when no row has it: the operation follows from the id, not
// from a lookup. The version still starts at 1, as there is no earlier one to raise.
TEST_F(InvoiceStorageTest, GivenIdWithoutRowIsAnUpdateAtVersionOne)
{
    await(repo->save(sale(QStringLiteral("s1"), QStringLiteral("INV-2"))));
    EXPECT_EQ(row(QStringLiteral("s1")).localVersion, 1);
    EXPECT_EQ(row(QStringLiteral("s1")).syncStatus, outbox::rowStatus::pendingUpdate);
    EXPECT_EQ(entries().at(0).operation, outbox::op::update);
}

TEST_F(InvoiceStorageTest, ReadBackLinesAndDeletion)
{
    await(repo->save(sale(QStringLiteral("s1"), QStringLiteral("INV-1"))));
    // Both sales carry the same date, so the minute gives them different save times to be ordered
    // by.
    time.advance(kMinuteMicros);
    await(repo->save(sale(QStringLiteral("s2"), QStringLiteral("INV-2"))));
    // Stays subscribed, so the same recording shows the shorter list after the removal, once
    // settle() has let the stream deliver it.
    auto all = record(repo->watchAll());
    ASSERT_EQ(all.last().size(), 2u);
    EXPECT_EQ(all.last()[0].id(), QStringLiteral("s2")); // newest first
    const Invoice& read = all.last()[1];
    ASSERT_EQ(read.items().size(), 2);
    EXPECT_EQ(read.items()[0].id(), QStringLiteral("p-sugar"));
    EXPECT_EQ(read.items()[0].basePrice(), 0.0); // not stored locally
    EXPECT_FALSE(read.items()[1].id().isEmpty()); // a free-text line takes its row id

    // Removing keeps the row, marked pendingDelete, while watchAll() stops listing it. The queued
    // entry has an empty object and version 0 in place of the sale.
    await(repo->remove(QStringLiteral("s1")));
    settle();
    ASSERT_EQ(all.last().size(), 1u);
    const auto queued = entries();
    EXPECT_EQ(queued.back().operation, outbox::op::remove);
    EXPECT_EQ(queued.back().payload, QStringLiteral("{}"));
    EXPECT_EQ(queued.back().localVersion, 0);
    EXPECT_EQ(row(QStringLiteral("s1")).syncStatus, outbox::rowStatus::pendingDelete);
}

// A line keeps what its goods cost when sold: the item's cost price at the save, sent as
// "costPrice"; a re-save keeps it when the cost has moved since; a free-text line has none; a
// line pulled with "costPrice" keeps the one it came with.
TEST_F(InvoiceStorageTest, LinesKeepTheirUnitCost)
{
    // Must be in place before the save, which looks the cost up here. The line's own basePrice is
    // 1200, so a stored 700 can only have come from this row.
    exec(QStringLiteral("INSERT INTO inventory_items (id, business_id, name, cost_price, created_at, updated_at) "
                        "VALUES ('p-sugar', ?, 'Sugar', 700, 1, 1)"),
        { QString::fromLatin1(kShop) });
    await(repo->save(sale(QStringLiteral("s1"), QStringLiteral("INV-1"))));
    // Returns raw values, which keeps null, a line without a cost, apart from a cost of 0.
    const auto costs = [this](const QString& invoice) {
        return run([invoice](Connection& c) {
            QList<SqlValue> out;
            c.query(QStringLiteral("SELECT unit_cost FROM invoice_items WHERE invoice_id = ? ORDER BY id"), { invoice },
                [&](const Row& r) { out << r.value(0); });
            return out;
        });
    };
    QList<SqlValue> stored = costs(QStringLiteral("s1"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_DOUBLE_EQ(stored[0].toReal(), 700);
    EXPECT_TRUE(stored[1].isNull());
    const QJsonObject sent = QJsonDocument::fromJson(entries().back().payload.toUtf8()).object();
    EXPECT_EQ(sent.value(QStringLiteral("items")).toArray().at(0).toObject().value(QStringLiteral("costPrice")).toDouble(), 700);
    EXPECT_FALSE(sent.value(QStringLiteral("items")).toArray().at(1).toObject().contains(QStringLiteral("costPrice")));

    exec(QStringLiteral("UPDATE inventory_items SET cost_price = 900 WHERE id = 'p-sugar'"));
    await(repo->save(sale(QStringLiteral("s1"), QStringLiteral("INV-1"))));
    EXPECT_DOUBLE_EQ(costs(QStringLiteral("s1"))[0].toReal(), 700);

    // sale() sets no unit cost, so the cloud document is made by writing one out and adding the
    // cost to its first line. 650 differs from the item's 700 and 900, which shows the value came
    // with the document.
    QVariantMap pulled = sale(QStringLiteral("s9"), QStringLiteral("INV-9")).toFirestore().toVariantMap();
    QVariantList lines = pulled.value(QStringLiteral("items")).toList();
    QVariantMap line = lines[0].toMap();
    line.insert(QStringLiteral("costPrice"), 650);
    lines[0] = line;
    pulled.insert(QStringLiteral("items"), lines);
    const Invoice fromCloud = Invoice::fromFirestore(pulled, QStringLiteral("s9"));
    ASSERT_TRUE(fromCloud.items()[0].unitCost());
    EXPECT_DOUBLE_EQ(*fromCloud.items()[0].unitCost(), 650);
    AppDatabase* database = &db();
    run([database, fromCloud](Connection& c) {
        return InvoiceMirror::whole(c, *database, QString::fromLatin1(kShop), fromCloud, 1);
    });
    EXPECT_DOUBLE_EQ(costs(QStringLiteral("s9"))[0].toReal(), 650);
}

TEST_F(InvoiceStorageTest, RestrictedWriterTouchesNothing)
{
    await(policy->markOffline());
    // Forty-eight hours after going offline the policy restricts writing, and the save has to
    // throw before it queues anything.
    time.advance(48 * kHourMicros);
    EXPECT_THROW(await(repo->save(sale(QString(), QStringLiteral("INV-1")))),
        OfflineRestrictionException);
    EXPECT_TRUE(entries().empty());
}

TEST_F(InvoiceStorageTest, MirrorsRespectPendingRows)
{
    const QString business = QString::fromLatin1(kShop);
    await(repo->save(sale(QStringLiteral("s1"), QStringLiteral("INV-1"), InvoiceStatus::unpaid)));
    // Differs from the saved sale in number and status, so a mirror that overwrote the pending row
    // would show INV-9.
    Invoice edited = sale(QStringLiteral("s1"), QStringLiteral("INV-9"));
    await(mirrorInvoiceToLocal(db(), business, edited));
    EXPECT_EQ(row(QStringLiteral("s1")).invoiceNumber, QStringLiteral("INV-1")); // pending wins

    // A row in conflict is not protected as a pending one is: the mirror replaces it and marks it
    // synced.
    setStatus(QStringLiteral("s1"), outbox::rowStatus::conflict);
    await(mirrorInvoiceToLocal(db(), business, edited));
    EXPECT_EQ(row(QStringLiteral("s1")).invoiceNumber, QStringLiteral("INV-9"));
    EXPECT_EQ(row(QStringLiteral("s1")).syncStatus, outbox::rowStatus::synced);

    // Writes the two fields given; those left unset, such as the payment method, keep their stored
    // values.
    await(mirrorInvoiceFieldsToLocal(db(), business, QStringLiteral("s1"),
        { .status = InvoiceStatus::partial, .amountPaid = 500.0 }));
    EXPECT_EQ(row(QStringLiteral("s1")).status, InvoiceStatus::partial);
    EXPECT_EQ(row(QStringLiteral("s1")).amountPaid, 500.0);
    EXPECT_EQ(row(QStringLiteral("s1")).paymentMethod, edited.paymentMethod());

    // Loose fields are not enough to make an invoice, so an id without a row is passed over.
    await(mirrorInvoiceFieldsToLocal(
        db(), business, QStringLiteral("nope"), { .status = InvoiceStatus::paid }));
    InvoiceDao* dao = &db().invoiceDao();
    EXPECT_FALSE(run([dao](Connection& c) { return dao->getById(c, QStringLiteral("nope")); }));
    EXPECT_EQ(entries().size(), 1u); // mirrors queue nothing
}

} // namespace
