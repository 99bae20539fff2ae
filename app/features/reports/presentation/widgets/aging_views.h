#pragma once

#include "features/reports/domain/aging_report.h"
#include "features/reports/presentation/screens/report_lists_logic.h"

#include <QWidget>

#include <array>

class QLabel;

namespace kivora {

class ReportCard;
class ReportListView;

// What both aging pages show under their title bar: the total card, the distribution bar with
// its legend and one expandable card per bucket. Each card's expanded flag belongs to its place:
// it stays across new reports, also while its bucket is empty and the card hidden.
class AgingBody : public QWidget {
    Q_OBJECT
public:
    explicit AgingBody(AgingLogic::Side side, QWidget* parent = nullptr);
    void setReport(const AgingReport& report);
    bool isExpanded(int bucket) const { return expanded_.at(bucket); }
    ReportListView* rowsOf(int bucket) const { return lists_.at(bucket); }

private:
    void toggle(int bucket);
    void show(int bucket);

    AgingLogic::Side side_;
    AgingReport report_;
    QLabel* total_ = nullptr;
    QWidget* bar_ = nullptr;
    QList<QLabel*> legend_;
    std::array<ReportCard*, 4> cards_ {};
    std::array<QLabel*, 4> totals_ {};
    std::array<QLabel*, 4> counts_ {};
    std::array<QLabel*, 4> chevrons_ {};
    std::array<QWidget*, 4> dividers_ {};
    std::array<ReportListView*, 4> lists_ {};
    std::array<bool, 4> expanded_ { false, false, false, false };
};

} // namespace kivora
