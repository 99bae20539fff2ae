#pragma once

#include <QString>

namespace kivora {

// A ready-made category of the shared catalog.
struct MasterCategory {
    QString id;
    QString categoryName;
    QString categoryNameSw;
    QString categorySlug;

    // The Swahili name in Swahili when there is one.
    QString displayName(bool isSwahili) const
    {
        return isSwahili && !categoryNameSw.isEmpty() ? categoryNameSw : categoryName;
    }

    friend bool operator==(const MasterCategory&, const MasterCategory&) = default;
};

} // namespace kivora
