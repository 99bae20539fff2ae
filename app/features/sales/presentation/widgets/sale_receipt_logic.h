#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace kivora {

// What the paper receipt of a sale just saved shows, read from its receipt map; missing keys
// fall back to 0, an empty number, the walk-in text, the paid stamp and the present time.
struct PaperReceipt {
    struct Item {
        QString name;
        QString detail; // "2 × TSh 1,500"
        QString amount; // "TSh 3,000"
    };
    struct Amount {
        QString label;
        QString value; // "-TSh 1,500" for a negative amount
        bool emphasised = false;
        bool warning = false;
    };
    QString number;
    QString date; // "05/03/2025  14:07"
    QString customer;
    QList<Item> items; // one "Sale item" line when the sale has none
    QList<Amount> totals;
    QString stamp;

    static PaperReceipt of(const QVariantMap& receipt, const QDateTime& now);
    // "-TSh 1,500", "TSh 0".
    static QString amountText(double amount);
    // Whole quantities without decimals, others with one.
    static QString quantityText(double quantity);
};

} // namespace kivora
