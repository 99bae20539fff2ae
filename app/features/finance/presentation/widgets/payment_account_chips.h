#pragma once

#include "features/finance/presentation/widgets/payment_account_chips_logic.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace kivora {

class ProviderContainer;
class ValidationBanner;

// One chip: its icon and label, painted; a locked chip with an activate action waits out the
// double-click interval before its single tap, so a double tap never also runs it.
class PaymentChipButton : public QWidget {
    Q_OBJECT
public:
    explicit PaymentChipButton(QWidget* parent = nullptr);

    void setChip(const PaymentAccountChipsLogic::Chip& chip);
    const PaymentAccountChipsLogic::Chip& chip() const { return chip_; }
    QSize sizeHint() const override;

    std::function<void()> onTap;
    std::function<void()> onDoubleTap;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tapped();

    PaymentAccountChipsLogic::Chip chip_;
    QVariantAnimation* look_; // 0 = not selected, 1 = selected
    QTimer tapTimer_;
    bool pressed_ = false;
};

// What a form hands the chips besides its choice.
struct PaymentAccountChipsOptions {
    bool allowCredit = false;
    // A method whose account does not exist cannot be chosen.
    bool lockUnactivated = true;
    // A double tap on a locked method; the form opens the activation sheet.
    std::function<void(const PaymentMethodSpec&)> onActivateMethod;
    // Receives the activation message; without it the chips show it in their own banner.
    std::function<void(const QString&)> onActivationRequired;
    std::function<void()> onSelectCredit;
    // Off: a sole account is never chosen by itself (an edit keeps how it was paid).
    bool autoSelectSole = true;
};

// The account picker of every money form: one chip per payment method (locked until its
// account is activated), one per custom account, then optionally "On Account". It owns no data:
// the form keeps the choice and sets it back in with setSelection after each callback.
class PaymentAccountChips : public QWidget {
    Q_OBJECT
public:
    using Options = PaymentAccountChipsOptions;

    PaymentAccountChips(ProviderContainer& container, std::optional<QString> selectedAccountId,
        std::function<void(const CashAccount&)> onSelected, Options options = {},
        QWidget* parent = nullptr);

    // The form's choice: an account id (none or empty: nothing), or credit.
    void setSelection(std::optional<QString> accountId, bool isCredit = false);
    const std::optional<QString>& selectedAccountId() const { return selected_; }
    bool selectedIsCredit() const { return credit_; }

    const std::vector<PaymentAccountChipsLogic::Chip>& chips() const { return chips_; }
    QString bannerMessage() const;
    PaymentChipButton* chipButton(const QString& accountIdOrCredit) const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void maybeAutoSelect();
    void onChipTap(int index);
    void setBanner(const QString& message);

    ProviderContainer& container_;
    std::function<void(const CashAccount&)> onSelected_;
    Options options_;
    std::optional<QString> selected_;
    bool credit_ = false;
    std::vector<CashAccount> accounts_;
    std::vector<PaymentAccountChipsLogic::Chip> chips_;
    QWidget* flow_;
    std::vector<PaymentChipButton*> buttons_;
    PaymentAccountChipsLogic::AutoChoice autoChoice_;
    ValidationBanner* banner_;
};

} // namespace kivora
