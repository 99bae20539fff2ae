#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace kivora {

// The text form of a sale's receipt for the receipt actions, in the current language, with
// WhatsApp emphasis marks.
struct SaleReceiptText {
    static QString build(
        const QVariantMap& sale, const QString& businessName, const QString& printedBy);
    // "sms:?body=" and the text without its "*" and "_" marks, percent-encoded.
    static QUrl smsLink(const QString& receiptText);
};

} // namespace kivora
