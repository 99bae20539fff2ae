#pragma once

#include <QDateTime>
#include <QString>

namespace kivora::bench {

// A business's records over three years, generated from a fixed seed and written to a SQLite
// file with the application's table and column names.
struct DatasetSize {
    int sales = 100'000;
    int expenses = 20'000;
    int items = 200;
    int payableDebts = 500;
};

// Writes the database file (replacing it) with sales spread over the three years before `now`.
void writeDataset(const QString& databasePath, const DatasetSize& size, const QDateTime& now);

// Writes the same business as a plain-text double-entry journal, one transaction per sale and
// per expense, amounts in TZS.
void writeJournal(const QString& databasePath, const QString& journalPath);

} // namespace kivora::bench
