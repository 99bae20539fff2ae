/*
 * Measures how long a database file of schema version 1 takes to reach the current version. One
 * old file is filled once per run, and each iteration opens a fresh copy of it through
 * AppDatabase. The clock covers the first query on that copy, which reads back the schema version
 * to prove that the upgrade took place.
 */
#include "bench_support.h"

#include "old_schema_writer.h"

#include "core/database/connection.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kivora;
using kivora::testing::OldSchemaWriter;

namespace {

// A version-1 file with 10,000 rows over the tables of that version.
QString writeVersion1File(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("v1.sqlite"));
    const OldSchemaWriter writer(1);
    writer.write(path);
    // A plain connection fills the file, since AppDatabase would upgrade it. It is a local, so it
    // is gone before the caller copies the file.
    Connection c(path);
    c.transaction([&](Connection& tx) {
        // Builds one INSERT per table from today's schema, keeping only the columns version 1 had.
        // Auto-increment columns are left for SQLite to number.
        auto insert = [&](const TableSchema& schema, int count, auto values) {
            QStringList names;
            QStringList marks;
            for (const ColumnDef& col : schema.columns()) {
                if (col.since <= 1 && !col.autoIncrement()) {
                    names << QLatin1Char('"') + QLatin1String(col.sqlName) + QLatin1Char('"');
                    marks << QStringLiteral("?");
                }
            }
            const QString sql = QLatin1String("INSERT INTO \"") + schema.sqlName()
                + QLatin1String("\" (") + names.join(QLatin1String(", "))
                + QLatin1String(") VALUES (") + marks.join(QLatin1String(", ")) + QLatin1Char(')');
            for (int i = 0; i < count; ++i) {
                SqlValues binds;
                // This must skip the same columns in the same order as the loop above, or values
                // would no longer line up with their placeholders.
                for (const ColumnDef& col : schema.columns()) {
                    if (col.since > 1 || col.autoIncrement()) {
                        continue;
                    }
                    binds.push_back(values(i, col));
                }
                tx.execute(sql, binds);
            }
        };
        // The rules run from special to general: named columns come before the nullable test, so
        // they get a value even where null is allowed.
        auto generic = [](const char* table) {
            return [table](int i, const ColumnDef& col) -> SqlValue {
                const QString name = QLatin1String(col.sqlName);
                // Item 42 points to "invoices-42", the very id that the invoices table gets for
                // its row 42.
                if (name == QLatin1String("invoice_id")) {
                    return QStringLiteral("invoices-%1").arg(i);
                }
                // Text ids only; an integer id falls through to the number rule below.
                if (name == QLatin1String("id") && col.type == SqlType::Text) {
                    return QStringLiteral("%1-%2").arg(QLatin1String(table)).arg(i);
                }
                if (name == QLatin1String("operation_id")) {
                    return QStringLiteral("op-%1").arg(i);
                }
                if (name == QLatin1String("business_id")) {
                    return QStringLiteral("b%1").arg(i % 10);
                }
                if (col.nullable) {
                    return SqlValue();
                }
                // What is left may not be null. For row 42 that gives the column name with "-42",
                // the integer 42 or the real 52.5.
                switch (col.type) {
                case SqlType::Text:
                    return name + QLatin1Char('-') + QString::number(i);
                case SqlType::Integer:
                    return i;
                case SqlType::Real:
                    return i * 1.25;
                }
                return SqlValue();
            };
        };
        // The counts add up to 10,000. Invoices go in before their items, and both have 3,000
        // rows, so no item lacks its invoice.
        insert(InvoicesTableSchema(), 3000, generic("invoices"));
        insert(InvoiceItemsTableSchema(), 3000, generic("invoice_items"));
        insert(CustomersTableSchema(), 2000, generic("customers"));
        insert(InventoryTableSchema(), 1000, generic("inventory"));
        insert(ExpensesTableSchema(), 500, generic("expenses"));
        insert(SyncQueueTableSchema(), 500, generic("sync_queue"));
    });
    return path;
}

void BM_UpgradeFromV1(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString original = writeVersion1File(dir);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // An upgrade changes the file, so each iteration needs an untouched copy. The rising
        // number matters because QFile::copy doesn't overwrite an existing file.
        const QString copy = dir.filePath(QStringLiteral("copy-%1.sqlite").arg(round++));
        QFile::copy(original, copy);
        auto db = std::make_unique<AppDatabase>(copy);
        state.ResumeTiming();

        const qint64 version = [&] {
            qint64 v = 0;
            // The references are passed as parameters, which the coroutine keeps in its frame;
            // captures would stay in the lambda object.
            bench::await([](AppDatabase& d, qint64& out) -> QCoro::Task<void> {
                out = co_await d.run([](Connection& c) {
                    return c.scalar(QStringLiteral("PRAGMA user_version")).toInt();
                });
            }(*db, v));
            return v;
        }();
        if (version != AppDatabase::kSchemaVersion) {
            // Skipping ends the run: the timing calls below must not follow.
            state.SkipWithError("upgrade did not reach the current version");
            break;
        }

        state.PauseTiming();
        // The database lets go of the file before it is removed.
        db.reset();
        QFile::remove(copy);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_UpgradeFromV1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
