#include "features/reports/data/report_source_reader.h"

#include "core/database/connection.h"
#include "core/database/schema_migrator.h"
#include "core/platform/cloud_timestamp.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kivora {
namespace {

// Run in a zone with summer time: a day whose offset changes is read row by row, and the days
// around it by their midnights. A time the clocks skip is none; a time they pass twice is left
// out, as either reading is right.
TEST(ReportSourceReaderDstTest, DatesOnOffsetChangeDaysReadAsTheIsoReaderReadsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connection db(dir.filePath(QStringLiteral("reports.sqlite")));
    SchemaMigrator(db).open();
    const char* const texts[] = { "2026-03-28T23:30:00", "2026-03-29", "2026-03-29T00:30:00",
        "2026-03-29T01:30:00", "2026-03-29T02:30:00", "2026-03-29T23:59:59.999", "2026-03-30",
        "2026-10-24T12:00:00", "2026-10-25", "2026-10-25T00:30:00", "2026-10-25T02:30:00",
        "2026-10-26T00:00:00", "2026-07-01T12:00:00", "2026-12-01T12:00:00" };
    qint64 created = 0;
    for (const char* text : texts) {
        ++created;
        db.execute(QStringLiteral("INSERT INTO invoices (id, business_id, customer_id, "
                                  "customer_name, invoice_number, date, due_date, subtotal, tax, "
                                  "total, created_at, updated_at) VALUES (?, 'biz', 'c', 'C', "
                                  "'1', ?, '', 0, 0, 0, ?, ?)"),
            { text, text, created, created });
    }
    const ReportSources sources = readReportSources(db, QStringLiteral("biz"), false);
    ASSERT_EQ(sources.sales.size(), std::size(texts));
    for (const ReportSale& sale : sources.sales) {
        const auto date = CloudTime::parseIsoText(sale.id);
        const std::optional<qint64> expected = date && date->isValid()
            ? std::optional<qint64>(date->toMSecsSinceEpoch())
            : std::nullopt;
        EXPECT_EQ(sale.dateMs, expected) << sale.id.toStdString();
    }
}

} // namespace
} // namespace kivora
