#pragma once

#include "ledger/models/debt.h"
#include "ledger/models/debt_payment.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kivora {

// What the debt detail sheet and its payment sheet make of one debt at one moment: pills, the
// interest line, the progress colour and chip, the information rows, which actions show, the
// payment rows and the amount rule of a payment.
class DebtDetailLogic {
public:
    using Argb = quint32;
    struct Colors {
        static constexpr Argb green = 0xFF059669;
        static constexpr Argb red = 0xFFDC2626;
        static constexpr Argb amber = 0xFFD97706;
        static constexpr Argb navy = 0xFF0D1B3E;
        static constexpr Argb grey = 0xFF64748B;
        static constexpr Argb darkGrey = 0xFF334155;
        static constexpr Argb orange = 0xFFE07010;
        static constexpr Argb redOrange = 0xFFDC4A26;
    };

    struct Figures {
        double original = 0;
        double interest = 0;
        double total = 0;
        double paid = 0;
        double remaining = 0;
        bool fullyPaid = false;
        double paidPercent = 0;
        int daysOverdue = 0;
        QString bucket;
    };
    static Figures figures(const Debt& debt, const QDateTime& now);

    struct Pill {
        QString label;
        double amount = 0;
        Argb color = 0;
        friend bool operator==(const Pill&, const Pill&) = default;
    };
    // Original, Interest (only with a rate), Paid, Remaining.
    static std::vector<Pill> pills(const Debt& debt, const Figures& f, bool swahili);
    // "5% / month · simple"; empty without a rate.
    static QString interestLine(const Debt& debt, bool swahili);
    static QString rateText(double rate); // 5 → "5", 2.5 → "2.5"
    static QString periodSuffix(const QString& period, bool swahili); // "/ day"
    static QString typeSuffix(const QString& type, bool swahili); // "compound"
    static Argb progressColor(const Figures& f);
    // "paid", "pending", "partial" or "overdue" for the status chip.
    static QString chipStatus(const Figures& f, const Debt& debt);
    static QString paidLine(const Figures& f, bool swahili); // "40% paid"

    struct InfoRow {
        QString icon;
        QString label;
        QString value;
        friend bool operator==(const InfoRow&, const InfoRow&) = default;
    };
    static std::vector<InfoRow> infoRows(
        const Debt& debt, const std::optional<QString>& issuedBy, bool swahili);

    enum class Action { recordPayment, reminders, writeOff, edit, remove };
    static std::vector<Action> actions(const Debt& debt, const Figures& f, bool manageDebt, bool writeOffDebt);

    // Payment rows.
    static Argb methodColor(const QString& method);
    static QString methodIcon(const QString& method);
    static QString fmtDateShort(const QString& date); // "5 Mar"; "" when it is no date
    static QString historyCount(int count, bool swahili); // "1 payments"

    static QString fmtAmt(double amount); // "TZS 1,250"
    static QString fmtDate(const QString& date); // "5 Mar 2024"
    static QString typeLabel(const Debt& debt, bool swahili);
    static QStringList writeOffReasons(bool swahili);

    // The remaining balance a payment may reach: what is still owed, rounded to the shilling
    // as the sheet shows it, so the figure shown is always accepted (an excess of less than a
    // shilling settles the debt).
    static double payableLimit(double remaining);
    // The message of the payment amount, "" when it passes: empty, not above 0, above the limit.
    static QString paymentAmountProblem(const QString& text, double remaining, bool swahili);
};

} // namespace kivora
