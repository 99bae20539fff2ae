#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariantMap>

namespace kivora {

// A further unit in which a product is sold, such as a dozen or a carton.
class SellingUnit {
public:
    struct Fields {
        QString name {};
        int qty = 1; // base units in one such unit
        double price = 0.0;
        double costPrice = 0.0;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    SellingUnit() = default;
    explicit SellingUnit(Fields fields);

    // Throws DocumentFormatError for a value of the wrong kind.
    static SellingUnit fromJson(const QVariantMap& json);
    OrderedMap toJson() const;

    const QString& name() const { return f_.name; }
    int qty() const { return f_.qty; }
    double price() const { return f_.price; }
    double costPrice() const { return f_.costPrice; }

    friend bool operator==(const SellingUnit&, const SellingUnit&) = default;

private:
    Fields f_;
};

} // namespace kivora
