#pragma once

#include "ledger/models/cash_account.h"
#include "ledger/models/cash_transaction.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// The texts and checks of the delete-account questions.
class DeleteAccountLogic {
public:
    // Only an account at exactly 0 may go (a value that is no number is not 0).
    static bool isEmpty(double balance) { return balance == 0; }
    static QString noticeTitle(bool swahili);
    // "This account still holds TZS 12,500. Withdraw or transfer ..."
    static QString noticeText(double balance, bool swahili);
    static QString confirmTitle(bool swahili);
    static QString confirmText(const QString& name, bool swahili);
};

// The add-account sheet: its three types, texts and checks.
class AddAccountLogic {
public:
    struct TypeChoice {
        QString type; // stored, English
        QString labelSw;
        QString icon;
        QString hintEn;
        QString hintSw;
        QString label(bool swahili) const { return swahili ? labelSw : type; }
        QString hint(bool swahili) const { return swahili ? hintSw : hintEn; }
    };
    static const QList<TypeChoice>& types();
    static const TypeChoice& choice(const QString& type);
    // The number field's label; none for "Cash", which has no number field.
    static std::optional<QString> numberLabel(const QString& type, bool swahili);

    struct Errors {
        QString name;
        QString balance;
        bool ok() const { return name.isEmpty() && balance.isEmpty(); }
    };
    // Empty balance: 0; otherwise a finite decimal number, negative allowed, no separators.
    static Errors check(const QString& name, const QString& balanceText, bool swahili);
    // The new account, none while a field is refused. The number is taken from its text
    // whatever type is chosen now.
    static std::optional<CashAccount> build(
        const QString& type, const QString& name, const QString& number, const QString& balanceText);
};

// The add-transaction sheet: pickers by type, checks and the transaction it saves.
class AddTransactionLogic {
public:
    struct Category {
        QString key;
        QString en;
        QString sw;
    };
    static const QList<Category>& categories();

    enum class Side { from, to };
    struct Picker {
        Side side = Side::to;
        QString caption;
        QString leaveOut; // an account id not offered, or empty
    };
    struct State {
        QString type = CashTransactionType::deposit;
        QString category = QStringLiteral("operating");
        QString fromId; // empty: none chosen
        QString toId;
        bool hasStartAccount = false;
    };
    static std::vector<Picker> pickers(const State& state, bool swahili);
    // The accounts a picker lists, in list order.
    static std::vector<CashAccount> offered(const std::vector<CashAccount>& accounts, const Picker& picker);
    // The bound id when the picker lists it, else empty.
    static QString shownChoice(const std::vector<CashAccount>& accounts, const Picker& picker, const State& state);

    struct Form {
        QString amount;
        QString description;
        QString date;
        QString reference;
    };
    struct Errors {
        QString amount;
        QString from;
        QString to;
        QString description;
        QString date;
        bool ok() const
        {
            return amount.isEmpty() && from.isEmpty() && to.isEmpty() && description.isEmpty() && date.isEmpty();
        }
    };
    static Errors check(const State& state, const Form& form, const std::vector<CashAccount>& accounts, bool swahili);

    // The transaction to save, for a form that passed check. Throws std::runtime_error with
    // "Exception: Transfer accounts must differ" (in the current language) for a transfer
    // from an account to itself.
    static CashTransaction build(const State& state, const Form& form, const QString& uid, bool swahili);

    // The last day the picker offers: the same moment tomorrow.
    static QDate lastPickableDay(const QDateTime& now);
};

} // namespace kivora
