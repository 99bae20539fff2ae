#pragma once

#include "features/sales/data/sale_recorder.h"
#include "features/sales/domain/sale_ticket.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kivora {

class PaymentAccountChips;
struct PaymentMethodSpec;
class ProviderContainer;
class TicketLinesView;
class ValidationBanner;

// One sale being put together: its lines, payment, customer, due date, discount and VAT, and
// the save that records it. Opened as a sheet it closes with the receipt map of the sale it
// saved; embedded beside the catalogue it hands each receipt to `onSaleComplete` and clears
// itself for the next sale.
class NewSaleSheet : public QWidget {
    Q_OBJECT
public:
    using OnSaleComplete = std::function<void(QVariantMap receipt)>;
    NewSaleSheet(ProviderContainer& container, bool embedded, QList<PosCartLine> lines = {},
        OnSaleComplete onSaleComplete = {}, QWidget* parent = nullptr);
    ~NewSaleSheet() override;

    // Opens as a bottom sheet or side panel over `context`; the receipt of the sale saved, or
    // none when the sheet was closed without one.
    static QCoro::Task<std::optional<QVariantMap>> open(
        QWidget* context, ProviderContainer& container, QList<PosCartLine> lines = {});

    // One unit of a product from the catalogue beside the sheet.
    void addProduct(const QVariantMap& product);
    QCoro::Task<void> save();
    void resetForNextSale();
    QCoro::Task<void> openScanner();
    QCoro::Task<void> openAdjustments();
    QCoro::Task<void> pickDueDate();

    const SaleTicket& ticket() const { return ticket_; }
    void setPayStatus(SalePayStatus status);
    void setPayAccount(const std::optional<SaleAccount>& account);
    void selectCustomer(const std::optional<TicketCustomer>& customer);
    bool isSaving() const { return saving_; }
    bool isEmbedded() const { return embedded_; }
    TicketLinesView* linesView() const { return lines_; }
    QString bannerText(SaleField field) const;
    // The local time the header shows and a sale is stamped with; tests fix it.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); render(); }

    // As tall as it may be: a bottom sheet at most 80 % of the window, a panel its height.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildPayment(QVBoxLayout* body);
    void buildCustomer(QVBoxLayout* body);
    void buildFooter(QVBoxLayout* column);
    void render();
    void readProducts();
    QCoro::Task<void> addToInventory(int key);
    QCoro::Task<void> prefillPeriods(int key);
    void prefillAllPeriods();
    QList<TicketCustomer> customers() const;
    void syncCustomerSuggestions();
    QCoro::Task<void> addNewCustomer();
    void bindPaymentChips();
    QCoro::Task<void> activateMethod(PaymentMethodSpec spec);
    void finishSale(const SaleOutcome& outcome);

    ProviderContainer& container_;
    bool embedded_;
    OnSaleComplete onSaleComplete_;
    SaleTicket ticket_;
    std::shared_ptr<SaleRecorder> recorder_;
    std::function<QDateTime()> clock_;
    QList<QVariantMap> recent_;
    bool saving_ = false;
    bool busyOverlay_ = false;
    bool tourAsked_ = false;
    QString shownMessage_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* closeOrClear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TicketLinesView* lines_ = nullptr;
    ValidationBanner* banners_[4] = {};
    QPushButton* payButtons_[3] = {};
    QWidget* methodBox_ = nullptr;
    QVBoxLayout* chipsSlot_ = nullptr;
    PaymentAccountChips* chips_ = nullptr;
    QLineEdit* mpesa_ = nullptr;
    QWidget* amountPaidBox_ = nullptr;
    QLineEdit* amountPaid_ = nullptr;
    QWidget* customerCard_ = nullptr;
    QPushButton* customerHeader_ = nullptr;
    QLabel* customerTag_ = nullptr;
    QWidget* customerBody_ = nullptr;
    QLabel* requiredBadge_ = nullptr;
    QLabel* customerCaption_ = nullptr;
    QLineEdit* customerSearch_ = nullptr;
    QAction* customerIcon_ = nullptr;
    QAction* customerCheck_ = nullptr;
    QAction* customerClear_ = nullptr;
    QWidget* customerSuggestions_ = nullptr;
    QStringList shownCustomerSuggestions_;
    int customerIconName_ = 0;
    QWidget* dueRow_ = nullptr;
    QPushButton* dueButton_ = nullptr;
    QPushButton* dueClear_ = nullptr;
    QWidget* breakdown_ = nullptr;
    QLabel* subtotalValue_ = nullptr;
    QWidget* discountRow_ = nullptr;
    QLabel* discountValue_ = nullptr;
    QWidget* vatRow_ = nullptr;
    QLabel* vatValue_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* adjustments_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace kivora
