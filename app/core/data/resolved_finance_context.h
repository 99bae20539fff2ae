#pragma once

#include <QString>

namespace kivora {

// The business a user works in; the empty id means none.
struct ResolvedFinanceContext {
    QString businessId;
    friend bool operator==(const ResolvedFinanceContext&, const ResolvedFinanceContext&) = default;
};

} // namespace kivora
