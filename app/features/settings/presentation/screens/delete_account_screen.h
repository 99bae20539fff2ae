#pragma once

#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;

namespace kivora {

class AccountDeletion;
class ProviderContainer;
class Router;

// Deletes the account: what goes, a tick that the user understands, one more question, then the
// cloud and the device are wiped and the user signs out to the start of onboarding.
class DeleteAccountScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    DeleteAccountScreen(ProviderContainer& container, Router& router, std::function<void()> onBack,
        std::shared_ptr<AccountDeletion> deletion = {}, QWidget* parent = nullptr);

    QCoro::Task<void> initiateDelete();
    bool isDeleting() const { return deleting_; }
    AccountDeletion* deletion() const { return deletion_.get(); }

private:
    void updateControls();

    ProviderContainer& container_;
    QPointer<Router> router_;
    std::shared_ptr<AccountDeletion> deletion_;
    QCheckBox* understand_;
    QPushButton* delete_;
    bool confirmed_ = false;
    bool deleting_ = false;
};

} // namespace kivora
