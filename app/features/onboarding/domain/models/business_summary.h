#pragma once

#include <QString>

#include <optional>

namespace kivora {

// One business of a returning owner. The empty summary stands in when the owner has none.
struct BusinessSummary {
    QString id;
    QString businessName;
    QString businessType;
    std::optional<QString> logoUrl;

    friend bool operator==(const BusinessSummary&, const BusinessSummary&) = default;
};

size_t qHash(const BusinessSummary& summary, size_t seed = 0);

} // namespace kivora
