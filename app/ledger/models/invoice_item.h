#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

// One line of a sale document.
class InvoiceItem {
public:
    struct Fields {
        QString id {}; // the stock item sold; empty for a free-text line
        QString name {};
        QString description {};
        double quantity = 0.0;
        double unitPrice = 0.0;
        double total = 0.0;
        double basePrice = 0.0; // catalogue price when sold; 0 when none was recorded
        // What one unit cost the business when sold; none on lines written before it was kept.
        std::optional<double> unitCost {};
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    InvoiceItem() = default;
    explicit InvoiceItem(Fields fields);

    // Reads the line maps of every writer: the sync push, the direct sale and the edit screen.
    static InvoiceItem fromFirestore(const QVariantMap& line);
    OrderedMap toFirestore() const;

    const Fields& fields() const { return f_; }
    const QString& id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    const QString& description() const { return f_.description; }
    double quantity() const { return f_.quantity; }
    double unitPrice() const { return f_.unitPrice; }
    double total() const { return f_.total; }
    double basePrice() const { return f_.basePrice; }
    const std::optional<double>& unitCost() const { return f_.unitCost; }

    friend bool operator==(const InvoiceItem&, const InvoiceItem&) = default;

private:
    Fields f_;
};

} // namespace kivora
