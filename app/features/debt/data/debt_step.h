#pragma once

#include "features/debt/domain/models/debt.h"

#include <QString>

namespace kivora {

class DebtDao;
class OutboxWriteScope;

// A debt written as a step of a caller's transaction.
struct DebtStep {
    // A new debt (empty id: a fresh one) is stored as "pending_create" at version 1 and queued
    // as "create"; an id already stored is a retry and writes nothing. Returns the id.
    static QString addNew(
        OutboxWriteScope& scope, const DebtDao& dao, const QString& businessId, const Debt& debt);
};

} // namespace kivora
