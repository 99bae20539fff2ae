#pragma once

#include "ledger/models/cash_account.h"

#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QListView;
class QStackedWidget;

namespace kivora {

class AccountRowsModel;
class ProviderContainer;

// One account over the whole window: its balance now, its last reconciliation and every
// transaction that touched it, with who recorded each. Records a transaction on it, opens its
// reconciliation and deletes it; it writes nothing itself.
class AccountDetailScreen : public QWidget {
    Q_OBJECT
public:
    AccountDetailScreen(ProviderContainer& container, CashAccount account, QWidget* parent = nullptr);
    // Opens the page over `context`; returns when it closes.
    static QCoro::Task<void> open(QWidget* context, ProviderContainer& container, CashAccount account);

    AccountRowsModel* model() const { return model_; }
    QString balanceText() const;
    QCoro::Task<void> deleteAccount();

private:
    void scheduleRender();
    void render();
    CashAccount live() const;

    ProviderContainer& container_;
    CashAccount opened_;
    QLabel* title_;
    QLabel* balance_;
    QWidget* reconciledRow_;
    QLabel* reconciled_;
    QStackedWidget* body_;
    QListView* list_;
    AccountRowsModel* model_;
    QSet<QString> creatorsFollowed_;
    bool renderQueued_ = false;
    bool deleting_ = false;
};

} // namespace kivora
