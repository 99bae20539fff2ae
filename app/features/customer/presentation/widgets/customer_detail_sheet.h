#pragma once

#include "features/customer/domain/models/customer.h"
#include "features/customer/presentation/widgets/customer_detail_logic.h"
#include "ledger/models/debt.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kivora {

class CustomerActivityTab;
class CustomerBalanceCard;
class CustomerTagsCard;
class LinksClient;
class ProviderContainer;

namespace detail_sheet {
class Header;
class ContactCard;
} // namespace detail_sheet

// Where one customer is worked on: who they are and what they owe, call and message them, remind
// them, tag them, set their credit limit, take a payment, edit them, and read their history. It
// follows the customer list by id (the list's copy wins); a customer gone from the list stays as
// last seen. Writes go through the core's operations; a refused or failed one leaves the sheet
// showing what is stored.
class CustomerDetailSheet : public QWidget {
    Q_OBJECT
public:
    CustomerDetailSheet(ProviderContainer& container, Customer customer, std::shared_ptr<LinksClient> links = {},
        QWidget* parent = nullptr);

    const Customer& current() const { return current_; }
    const QStringList& workingTags() const { return tags_; }
    const CustomerDetailLogic::Flags& flags() const { return flags_; }
    void showTab(int index); // 0 Overview, 1 Activity
    int currentTab() const;
    int headerHeight() const;

    void toggleTag(const QString& tag);
    void addCustomTag(const QString& text);
    void removeCustomTag(const QString& tag);
    QCoro::Task<void> updateCreditLimit(double limit);
    QCoro::Task<void> openEdit();
    // Nothing opens while the balance is 0 or less.
    QCoro::Task<void> showPayDebtSheet();

    QSize sizeHint() const override;

private:
    void buildPages();
    void buildActivity();
    void followList();
    void applyRecord(const Customer& previous);
    void changeTags(QStringList next);
    QCoro::Task<void> saveTags();
    void showSnack(const QString& message, int kind = 0); // kind: AppNotificationType
    void followScroll();
    QCoro::Task<void> launch(QUrl url);
    QCoro::Task<void> openDebt(Debt debt);

    ProviderContainer& container_;
    Customer current_;
    std::shared_ptr<LinksClient> links_;
    CustomerDetailLogic::Flags flags_;
    QStringList tags_;
    std::optional<QStringList> pendingTags_;
    bool tagSaveRunning_ = false;
    bool debtOpen_ = false;

    detail_sheet::Header* header_;
    QPushButton* overviewTab_;
    QPushButton* activityTab_;
    QWidget* body_;
    QStackedWidget* pages_;
    QPointer<QScrollArea> overview_;
    QPointer<CustomerActivityTab> activity_;
    QPointer<CustomerBalanceCard> balance_;
    QPointer<CustomerTagsCard> tagsCard_;
    QPointer<detail_sheet::ContactCard> contact_;
};

// Opens the detail sheet (a bottom sheet, or a side panel on a wide window); completes when it
// closes.
QCoro::Task<void> showCustomerDetailSheet(
    QWidget* context, ProviderContainer& container, Customer customer, std::shared_ptr<LinksClient> links = {});

} // namespace kivora
