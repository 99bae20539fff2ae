#pragma once

#include "shared/routing/routed_screen.h"

// The logic's headers are more than the meta-object compiler parses; it needs none of them.
#ifndef Q_MOC_RUN
#include "features/finance/presentation/screens/cash_flow_logic.h"
#endif


#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kivora {

class AccountStripModel;
class CashFlowBodyModel;
class HeaderStatsPill;
class ProviderContainer;

// The page at "/cashflow": the month's money in and out, the money held in all accounts now,
// the accounts as a strip (the four payment methods first), and the month's transactions. It
// reads only the cash providers and follows them by itself; it writes nothing.
class CashFlowScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    explicit CashFlowScreen(ProviderContainer& container, QWidget* parent = nullptr);

    CashFlowBodyModel* bodyModel() const { return body_; }
    AccountStripModel* stripModel() const { return strip_; }
    QString monthText() const;

    // What a tap on a strip position does: the account's page, or the method's activation.
    void openSlot(int row);

private:
    void slotMenu(int row, const QPoint& globalAt);
    void openAccountsSheet();
    void maybeStartTour(bool hasAccounts);

    void scheduleRender();
    void render();

    ProviderContainer& container_;
    QLabel* month_;
    QToolButton* prev_;
    QToolButton* next_;
    HeaderStatsPill* pill_;
    QListView* list_;
    CashFlowBodyModel* body_;
    QStackedWidget* stripSlot_;
    QListView* stripView_;
    AccountStripModel* strip_;
    QPushButton* fab_;
    QWidget* cashCardTarget_;
    CashFlowLogic::TourTrigger tourTrigger_;
    bool renderQueued_ = false;
};

} // namespace kivora
