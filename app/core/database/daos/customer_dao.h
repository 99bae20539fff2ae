#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for customers. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class CustomerDao {
public:
    // Keeps the database; runs no statement.
    explicit CustomerDao(AppDatabase& db) : db_(db) { }
    CustomerDao(const CustomerDao&) = delete;
    CustomerDao& operator=(const CustomerDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const CustomersTableTable& customersTable() const { return db_.customersTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora
