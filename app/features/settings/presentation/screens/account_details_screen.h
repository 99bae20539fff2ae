#pragma once

#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kivora {

class ProviderContainer;

// The signed-in user's name and e-mail on their user document, the phone read-only, and the
// change of the sign-in PIN. Works on the cloud directly. Save stays off until the document was
// read, so a failed read can never blank what is stored.
class AccountDetailsScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    AccountDetailsScreen(ProviderContainer& container, std::function<void()> onBack,
        QWidget* parent = nullptr);

    QCoro::Task<void> loadProfile();
    QCoro::Task<void> saveProfile();
    QCoro::Task<void> openChangePinSheet();

    bool isLoading() const { return loading_; }
    bool isLoaded() const { return loaded_; }
    bool isSaving() const { return saving_; }
    QString phone() const { return phone_; }

private:
    bool validate();
    void updateSaveButton();

    ProviderContainer& container_;
    QStackedWidget* stack_;
    QLineEdit* firstName_;
    QLineEdit* lastName_;
    QLineEdit* email_;
    QLabel* firstNameError_;
    QLabel* emailError_;
    QLabel* phoneLabel_;
    QPushButton* save_;
    bool loading_ = true;
    bool loaded_ = false;
    bool saving_ = false;
    QString phone_;
    QString savedEmail_;
};

} // namespace kivora
