#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kivora {

class PermissionService;

// What the sale information sheet shows of one sale map, in the current language.
struct SaleInfoLogic {
    struct Line {
        QString name;
        QString detail; // "×2.0 · TZS 1,500 each"; empty when the unit price is 0
        QString total;
    };
    enum class Chip { overdue, paid, partial, draft, cancelled, quotation, sent };

    QString number;
    QString customer;
    bool quotation = false;
    QString status; // normalised
    bool overdue = false;
    Chip chip = Chip::sent;
    QString chipLabel;
    QString date; // empty when unknown
    QString due; // empty when unknown
    double total = 0;
    double paid = 0;
    double outstanding = 0;
    QString totalText;
    QString outstandingText; // empty when no outstanding box
    QList<Line> lines;
    QList<std::pair<QString, QString>> summary; // label, value; empty without discount and VAT
    QString method; // empty when none
    QString notes;
    bool canMarkPaid = false;

    static SaleInfoLogic of(const QVariantMap& sale, const PermissionService& rights,
        const QDateTime& now);
    // The method "Mark as Paid" settles with: the sale's, "cash" for none or credit.
    static QString settleMethod(const QVariantMap& sale);
};

} // namespace kivora
