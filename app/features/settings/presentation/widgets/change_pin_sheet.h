#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class PinChangeService;

// The sheet that changes the sign-in PIN: the current PIN, the new one twice. Each field takes
// at most four ASCII digits, as sign-in does. Closes itself after a change and says so in a toast
// that outlives it.
class ChangePinSheet : public QWidget {
    Q_OBJECT
public:
    ChangePinSheet(std::shared_ptr<PinChangeService> service, QString phone, QWidget* parent = nullptr);
    ~ChangePinSheet() override;

    QCoro::Task<void> submit();
    bool isSaving() const { return saving_; }
    QString errorText() const;

private:
    QLineEdit* pinField(const QString& objectName, const QString& label, QLabel*& error);
    void setSaving(bool saving);

    std::shared_ptr<PinChangeService> service_;
    QString phone_;
    QLineEdit* current_;
    QLineEdit* newPin_;
    QLineEdit* confirm_;
    QLabel* currentError_;
    QLabel* newError_;
    QLabel* confirmError_;
    QLabel* error_;
    QPushButton* button_;
    bool saving_ = false;
};

} // namespace kivora
