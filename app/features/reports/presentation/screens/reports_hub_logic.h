#pragma once

#include <QList>
#include <QString>

namespace kivora {

// The hub's three sections of three report cards.
class ReportsHubLogic {
public:
    ReportsHubLogic() = delete;

    struct Card {
        QString title;
        QString subtitle;
        QString icon;     // a Material icon name
        unsigned accent;  // 0xAARRGGBB, decoration only
        QString path;     // pushed on a tap
        QString objectName;
    };
    struct Section {
        QString label;
        QList<Card> cards;
    };

    // In the current language.
    static QList<Section> sections();
    // "/reports/balance-sheet" -> "balanceSheetReportCardButton".
    static QString cardObjectName(const QString& path);
};

} // namespace kivora
