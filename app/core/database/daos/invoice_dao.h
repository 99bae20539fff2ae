#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for sale documents and their lines. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class InvoiceDao {
public:
    // Keeps the database; runs no statement.
    explicit InvoiceDao(AppDatabase& db) : db_(db) { }
    InvoiceDao(const InvoiceDao&) = delete;
    InvoiceDao& operator=(const InvoiceDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const InvoicesTableTable& invoicesTable() const { return db_.invoicesTable(); }
    const InvoiceItemsTableTable& invoiceItemsTable() const { return db_.invoiceItemsTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora
