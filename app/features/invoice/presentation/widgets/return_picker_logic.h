#pragma once

#include "ledger/models/invoice.h"

#include <QString>
#include <QVariantMap>

#include <vector>

namespace kivora {

// The sales a return can start from: no quotations, drafts, cancelled sales or sales without
// lines; newest first. Search texts are lower-cased once per delivery.
class ReturnPickerLogic {
public:
    void setInvoices(std::vector<Invoice> invoices);
    // Indexes into invoices() of the sales shown for the query (lower-cased and trimmed here).
    std::vector<int> shown(const QString& query) const;
    const std::vector<Invoice>& invoices() const { return invoices_; }
    bool anyReturnable() const { return !eligible_.empty(); }

    // What the return screen is given.
    static QVariantMap saleMap(const Invoice& invoice);
    // "d/M/yyyy" of a readable createdAt, else the text itself.
    static QString dateText(const QString& createdAt);
    static QString subtitle(const Invoice& invoice);
    static QString customerLabel(const Invoice& invoice);

private:
    struct Keys {
        QString customer;
        QString number;
    };
    std::vector<Invoice> invoices_;
    std::vector<Keys> keys_;
    std::vector<int> eligible_; // newest createdAt first
};

} // namespace kivora
