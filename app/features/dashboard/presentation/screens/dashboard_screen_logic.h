#pragma once

#include "core/session/permission_service.h"
#include "features/dashboard/domain/dashboard_figures.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kivora {

// A heading or a row of the recent-activity list as shown.
struct ActivityDisplayRow {
    bool heading = false;
    QString label; // a heading's text
    DashActivityRow row;
};

// The figures of one low-stock card.
struct LowStockCard {
    QString name;
    int stock = 0;
    int reorderPoint = 5;
    QString unit;
    bool out = false;
    QString label; // "Out" / "Low"
    QString stockLine; // "3 / 5 pcs"
};

// How the bars of the seven days are coloured.
enum class BarTone { plain, peak, selected };

// Everything the home page decides without widgets: its greeting and date line, which cards a user sees and how they are arranged, the hero card's texts by right,
// the cards' texts, the recent-activity list and when the rating prompt may show.
class DashboardScreenLogic {
public:
    DashboardScreenLogic() = delete;

    static constexpr int wideFrom = 720;
    static constexpr int heroColumnWidth = 424;
    static constexpr int heroMaxWidth = 440;
    static constexpr double heroRatio = 85.60 / 53.98;

    // By the hour of the local clock.
    static QString greeting(int hour, bool swahili);
    // The profile's name, else the account's display name, else "there"; its first word.
    static QString firstName(const std::optional<QVariantMap>& profile, const QString& accountName);
    static QString greetingLine(int hour, const std::optional<QVariantMap>& profile,
        const QString& accountName, bool swahili);
    // "Mon, 3 Mar"; the month in English in both languages.
    static QString dateLine(const QDate& date, bool swahili);
    static QString weekdayName(int dayOfWeek, bool longForm, bool swahili);

    // Which cards stand on the page.
    struct Cards {
        bool revenue = false;
        bool insights = false;
        bool performance = false;
        bool lowStock = false;
        bool topPerformers = false;
        bool recentActivity = true;
        bool anySideCard() const { return revenue || insights; }
        friend bool operator==(const Cards&, const Cards&) = default;
    };
    static Cards cards(const DashboardRights& rights, const DashboardFigures& figures, const QStringList& insights);
    // The hero card and its side cards in a row from 720 of the hero area's width.
    static bool sideBySide(int heroAreaWidth, bool anySideCard) { return anySideCard && heroAreaWidth >= wideFrom; }

    // The hero card's texts for the user's rights and the eye's state.
    struct HeroTexts {
        QString businessName; // in capitals
        QString initial;
        QString balance;
        QString clients;
        QString expenses;
        QString netProfit;
        bool eyeButton = false;
        bool amountsShown = false;
        bool profitNegative = false;
    };
    static HeroTexts heroTexts(double totalBalance, double totalExpenses, double netProfit, int clientCount,
        const std::optional<QString>& businessName, bool valuesVisible, const DashboardRights& rights, bool swahili);

    // The rating prompt shows only over the dashboard itself, with no tour and no sheet on it.
    static bool mayShowRatePrompt(bool mounted, bool tourShowing, int sheetsOpen, const QString& location);

    // Revenue snapshot.
    static QString periodLabel(DashPeriod period, bool swahili);
    static QString comparisonLabel(DashPeriod period, bool swahili);
    static QString changeText(double percent); // "+12.5%", "-3.2%"
    static QString badgeText(double percent); // "12.5%" without a sign
    static QString amountText(double amount) { return Dashboard::compactAmount(amount); }

    // The seven days.
    static QList<double> dailyValues(const QMap<int, double>& daily);
    // The oldest index holding the largest of 0 and the values; none when none equals it.
    static std::optional<int> peakIndex(const QList<double>& values);
    static double chartTop(const QList<double>& values);
    static BarTone barTone(int index, int selectedDay, const QList<double>& values);
    static QDate dateForIndex(const QDate& today, int index) { return today.addDays(index - 6); }
    static QString dayLabel(const QDate& today, int index, bool longForm, bool swahili);
    static QString peakLine(const QDate& today, const QList<double>& values, bool swahili);
    static int sharePercent(double revenue, double total);
    static QString contributionLine(const QString& category, double revenue, bool swahili);
    static std::optional<int> selectedCategory(int stored, int shown);

    static LowStockCard lowStockCard(const QVariantMap& item, bool swahili);

    // The recent rows under their day headings, a heading before each change of day group.
    static QList<ActivityDisplayRow> displayList(
        const std::vector<DashActivityRow>& rows, const QDateTime& now, bool swahili);
};

} // namespace kivora
