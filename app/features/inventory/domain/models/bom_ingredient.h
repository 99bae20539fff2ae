#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariantMap>

namespace kivora {

// One input of a production batch.
class BomIngredient {
public:
    struct Fields {
        QString name {};
        QString matId {}; // the raw-material item drawn from; empty when not linked to stock
        double qty = 0.0;
        QString unit = QStringLiteral("pcs");
        double costPer = 0.0;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    BomIngredient() = default;
    explicit BomIngredient(Fields fields);

    // Throws DocumentFormatError for a value of the wrong kind.
    static BomIngredient fromJson(const QVariantMap& json);
    OrderedMap toJson() const;

    const QString& name() const { return f_.name; }
    const QString& matId() const { return f_.matId; }
    double qty() const { return f_.qty; }
    const QString& unit() const { return f_.unit; }
    double costPer() const { return f_.costPer; }

    friend bool operator==(const BomIngredient&, const BomIngredient&) = default;

private:
    Fields f_;
};

} // namespace kivora
