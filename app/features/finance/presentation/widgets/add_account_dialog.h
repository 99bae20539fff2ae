#pragma once

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class BusyButton;
class ProviderContainer;

// Creates a custom account (a cash drawer, a mobile-money wallet, a bank account) with its
// opening balance. Closes with true once stored; a failure keeps what was typed.
class AddAccountDialog : public QWidget {
    Q_OBJECT
public:
    explicit AddAccountDialog(ProviderContainer& container, QWidget* parent = nullptr);
    static QCoro::Task<bool> open(QWidget* context, ProviderContainer& container);

    void setType(const QString& type);
    QCoro::Task<void> submit();
    bool isBusy() const { return busy_; }

private:
    void setBusy(bool busy);
    // The field messages for what is typed now, in the current language.
    void showErrors();

    ProviderContainer& container_;
    QString type_ = QStringLiteral("Cash");
    bool busy_ = false;
    bool checked_ = false; // a save was tried: the messages follow the language
    QList<QPushButton*> typeChips_;
    QLineEdit* name_;
    QLabel* nameError_;
    QWidget* numberBox_;
    QLabel* numberLabel_;
    QLineEdit* number_;
    QLineEdit* balance_;
    QLabel* balanceError_;
    QPushButton* cancel_;
    BusyButton* add_;
};

} // namespace kivora
