#pragma once

#include "features/customer/domain/models/customer.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace kivora {

class PermissionService;

// What the customer detail sheet makes of one customer without widgets: the header, the rights
// it reads, the contact rows and links, and the balance card's states.
class CustomerDetailLogic {
public:
    struct Flags {
        bool maySeeDebts = false;
        bool mayManage = false;
        bool mayGrantCredit = false;
        bool mayRecordPayments = false;
        friend bool operator==(const Flags&, const Flags&) = default;
    };
    static Flags flags(const PermissionService& rights);

    // The name trimmed and split at single spaces; the first character of each of the first two
    // pieces that is not empty, upper-cased. "?" only for an empty name.
    static QString headerInitials(const QString& name);

    struct HeaderAmount {
        QString text;
        bool owes = false; // light red when owing, light green "All clear" otherwise
        bool overLimit = false;
    };
    static HeaderAmount headerAmount(const Customer& customer, bool swahili);

    enum class ContactKind { phone, email, address, tin };
    struct ContactRow {
        ContactKind kind;
        QString label;
        QString value;
        QString copiedMessage;
    };
    // The non-empty values in the order phone, e-mail, address, TIN; none means no card.
    static QList<ContactRow> contactRows(const Customer& customer, bool swahili);

    // Only the stored phone's ASCII digits and a leading "+"; empty (invalid) without a digit.
    static QUrl telLink(const QString& phone);
    static QUrl smsLink(const QString& phone);
    // https://wa.me/ and the phone's digits; no country code is added.
    static QUrl whatsAppLink(const QString& phone);

    // "TZS 1,250": whole shillings with grouped digits.
    static QString money(double amount);
};

// The balance and credit card of the detail sheet.
class CustomerBalanceLogic {
public:
    enum class Tone { owes, clear, credit };
    struct Card {
        Tone tone = Tone::clear;
        QString icon;
        QString caption;
        QString amount;
        bool hasLimit = false;
        bool overLimit = false;
        double usedShare = 0; // 0..1
        QString usedText, availableText, limitText;
        QString editRowText; // "Set credit limit" or "Edit credit limit"
        QString readOnlyText; // what a user who may not grant credit reads
        bool showPayDebt = false; // also needs the pay action to be offered
        bool showReminders = false;
    };
    static Card card(double balance, double creditLimit, bool swahili);
    // The field's text as a limit: digits only are typed, so anything else (or nothing) is 0.
    static double parseLimitField(const QString& text);
};

} // namespace kivora
