#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariantMap>

namespace kivora {

// Another cost of one production batch, such as fuel or labour.
class BomOverheadCost {
public:
    struct Fields {
        QString desc {};
        double amount = 0.0;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    BomOverheadCost() = default;
    explicit BomOverheadCost(Fields fields);

    // Throws DocumentFormatError for a value of the wrong kind.
    static BomOverheadCost fromJson(const QVariantMap& json);
    OrderedMap toJson() const;

    const QString& desc() const { return f_.desc; }
    double amount() const { return f_.amount; }

    friend bool operator==(const BomOverheadCost&, const BomOverheadCost&) = default;

private:
    Fields f_;
};

} // namespace kivora
