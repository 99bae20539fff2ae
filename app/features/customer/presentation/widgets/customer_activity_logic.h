#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kivora {

// One line of a customer's timeline: an invoice (purchase) or a payment document.
struct ActivityEntry {
    enum class Kind { purchase, payment };
    Kind kind = Kind::purchase;
    QDateTime at;
    double amount = 0;
    QString title;
    std::optional<QString> subtitle {};
    QString status; // purchases only
    friend bool operator==(const ActivityEntry&, const ActivityEntry&) = default;
};

class CustomerActivityLogic {
public:
    // Purchases then payments, each in its list's order, then stable-sorted newest first;
    // undated entries sit at 1 January 2000.
    static std::vector<ActivityEntry> entries(
        const QList<QVariantMap>& invoices, const QList<QVariantMap>& payments, bool swahili);
    static QString payMethodLabel(const QString& method, bool swahili);
    // The second line: the subtitle, " · " and the date as dd/MM/yyyy; the date alone without one.
    static QString detailLine(const ActivityEntry& entry);
    static quint32 iconColor(const ActivityEntry& entry); // ARGB
    static QDateTime undated();
};

} // namespace kivora
