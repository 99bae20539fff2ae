#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <optional>

namespace kivora {

// How a customer buys and pays, from their invoice maps; nothing is stored.
struct CustomerInsights {
    double totalPaid = 0;
    double pendingAmount = 0;
    int invoiceCount = 0;
    int overdueCount = 0;
    std::optional<QDateTime> lastPurchase {};
    double avgPaidOrder = 0;
    int avgDaysBetween = -1; // -1 with fewer than two dated invoices
    int daysSinceLast = -1; // -1 without a last purchase; negative for a future date

    static CustomerInsights fromInvoices(const QList<QVariantMap>& invoices, const QDateTime& now);

    struct Sentence {
        QString icon;
        QString text;
        quint32 color; // ARGB
        friend bool operator==(const Sentence&, const Sentence&) = default;
    };
    // The card's sentences in their order; none means no card.
    QList<Sentence> sentences(bool swahili) const;
};

} // namespace kivora
