#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace kivora {

// What the quick information sheet makes of one customer: the initials, the balance box and the
// contact links, which carry only the stored phone's digits (and a leading "+") so that a stored
// "?body=" or "&" cannot change where they lead.
class CustomerInfoLogic {
public:
    enum class BoxKind { outstanding, clear, youOweThem, reserve };
    struct BalanceBox {
        BoxKind kind;
        QString text;
        QString icon;
        quint32 color; // ARGB
        friend bool operator==(const BalanceBox&, const BalanceBox&) = default;
    };

    // From the net position n and what the business owes the party on payables p.
    static BalanceBox balanceBox(double netPosition, double payableOwed, bool swahili);
    // Digits and "+" only; a leading 0 becomes +255.
    static QString e164(const QString& phone);
    // Empty (invalid) links when the phone has no digit.
    static QUrl telLink(const QString& phone);
    static QUrl smsLink(const QString& phone);
    static QUrl whatsAppLink(const QString& phone);
    // The first characters of the first two words, upper-cased; "?" without a word.
    static QString initials(const QString& name);
};

} // namespace kivora
