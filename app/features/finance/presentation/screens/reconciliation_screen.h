#pragma once

#include "ledger/models/cash_account.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QStackedWidget;

namespace kivora {

class AccountRowsModel;
class BusyButton;
class ProviderContainer;

// The daily reconciliation of one account: the opening balance, the day's transactions and
// totals, the closing balance and notes, saved as the day's one record. It confirms figures
// only: it moves no money.
class ReconciliationScreen : public QWidget {
    Q_OBJECT
public:
    ReconciliationScreen(ProviderContainer& container, CashAccount account, QWidget* parent = nullptr);
    static QCoro::Task<void> open(QWidget* context, ProviderContainer& container, CashAccount account);

    void setDate(const QString& day);
    const QString& selectedDate() const { return selectedDate_; }
    double opening() const { return opening_; }
    double closing() const { return closing_; }
    AccountRowsModel* model() const { return model_; }
    QCoro::Task<void> pickDate();
    QCoro::Task<void> save();

private:
    void scheduleRender();
    void render();
    void showFigures();

    ProviderContainer& container_;
    CashAccount account_;
    QString selectedDate_;
    std::optional<QString> lastPrefill_;
    double opening_ = 0;
    double deposits_ = 0;
    double withdrawals_ = 0;
    double closing_ = 0;
    bool saving_ = false;
    bool renderQueued_ = false;
    QLabel* badge_;
    QLabel* dateLabel_;
    QLineEdit* openingField_;
    QLabel* dayCaption_;
    QStackedWidget* dayBody_;
    QListView* dayList_;
    AccountRowsModel* model_;
    QLabel* openingLine_;
    QLabel* depositsLine_;
    QLabel* withdrawalsLine_;
    QLabel* closingLine_;
    QPlainTextEdit* notes_;
    BusyButton* mark_;
};

} // namespace kivora
