/*
 * Builds the sheet for editing a customer and runs its save. The constructor fills the fields from
 * EditCustomerLogic::start(), and save() gathers them into a Form, lets EditCustomerLogic::build()
 * check it and awaits the repository. The sheet can be destroyed during that wait, so save()
 * copies what it needs beforehand and tests a QPointer before touching the sheet again. The full
 * variant reports success through a callback and the list variant through a toast; a failed save
 * leaves the sheet open for another try.
 */
#include "features/customer/presentation/widgets/edit_customer_sheets.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/customer/data/customer_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivora {

namespace {

QLineEdit* field(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(objectName);
    edit->setMinimumHeight(44);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px;"
                                       " padding: 10px 12px; font-size: 14px; color: #0D1B3E; }"
                                       "QLineEdit:focus { border: 2px solid #0D1B3E; }"
                                       "QLineEdit:read-only { color: #64748B; }"));
    return edit;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), parent);
    l->setContentsMargins(0, 10, 0, 6);
    return l;
}

// Starts hidden and empty; save() sets the text and shows the label only when there is a message.
QLabel* errorLabel(const QString& objectName, QWidget* parent)
{
    QLabel* l = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(AppColors::error), parent);
    l->setObjectName(objectName);
    l->hide();
    return l;
}

} // namespace

// The right to grant credit is read once here, so a later change of rights does not affect a sheet
// that is already open. organisation_ is taken from customer_ because the parameter has been moved
// from by then.
EditCustomerSheet::EditCustomerSheet(ProviderContainer& container, Customer customer,
    EditCustomerLogic::Variant variant, Saved onSaved, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , customer_(std::move(customer))
    , variant_(variant)
    , onSaved_(std::move(onSaved))
    , mayGrantCredit_(container.read(permissionServiceProvider).canGrantCredit())
    , organisation_(customer_.isOrganisation())
{
    setObjectName(QStringLiteral("editCustomerSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#editCustomerSheet { background: white; }"));
    const EditCustomerLogic::Form form = EditCustomerLogic::start(customer_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(0);
    const bool full = variant_ == EditCustomerLogic::Variant::full;
    // Picks the wording for the variant first, then tr2() gets the English and Swahili pair.
    const auto text = [full](const char* listEn, const char* listSw, const char* fullEn, const char* fullSw) {
        return full ? tr2(fullEn, fullSw) : tr2(listEn, listSw);
    };
    if (full) {
        auto* bar = new QFrame(this);
        bar->setFixedSize(40, 4);
        bar->setStyleSheet(QStringLiteral("background: #CBD5E0; border-radius: 2px;"));
        column->addSpacing(10);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        column->addSpacing(14);
    } else {
        column->addWidget(new SheetHandle(this));
    }
    column->addWidget(makeTextLabel(text("Edit Customer", "Hariri Mteja", "Edit Profile", "Hariri Wasifu"), 20,
        QFont::Bold, QColor::fromRgba(AppColors::navy), this));
    column->addSpacing(12);

    auto* tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("editCustomerTypeTabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    tabs->setFixedHeight(48);
    tabs->setStyleSheet(QStringLiteral("#editCustomerTypeTabs { background: #F1F5F9; border-radius: 12px; }"));
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    individualTab_ = new QPushButton(tr2("Individual", "Mtu Binafsi"), tabs);
    individualTab_->setObjectName(QStringLiteral("editIndividualTabButton"));
    organisationTab_ = new QPushButton(tr2("Organisation", "Shirika"), tabs);
    organisationTab_->setObjectName(QStringLiteral("editOrganisationTabButton"));
    for (QPushButton* tab : { individualTab_, organisationTab_ }) {
        // The two tabs are not in an exclusive group. A click on the selected tab would uncheck
        // it, and setOrganisation() sets both states again after each click.
        tab->setCheckable(true);
        tab->setFixedHeight(40);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #64748B; border: none; border-radius: 10px;"
                                          " padding: 0 10px; margin: 0; min-height: 0; font-size: 14px; font-weight: 600; }"
                                          "QPushButton:checked { background: #0D1B3E; color: white; }"));
        tabRow->addWidget(tab, 1);
    }
    connect(individualTab_, &QPushButton::clicked, this, [this] { setOrganisation(false); });
    connect(organisationTab_, &QPushButton::clicked, this, [this] { setOrganisation(true); });
    column->addWidget(tabs);

    // The caption starts empty because it depends on the customer type; setOrganisation() fills it
    // in.
    nameLabel_ = caption({}, this);
    column->addWidget(nameLabel_);
    name_ = field(QStringLiteral("editCustomerNameLineEdit"), form.name, this);
    column->addWidget(name_);
    nameError_ = errorLabel(QStringLiteral("editCustomerNameErrorLabel"), this);
    column->addWidget(nameError_);
    column->addWidget(caption(text("Phone Number *", "Namba ya Simu *", "Phone *", "Simu *"), this));
    phone_ = field(QStringLiteral("editCustomerPhoneLineEdit"), form.phone, this);
    column->addWidget(phone_);
    phoneError_ = errorLabel(QStringLiteral("editCustomerPhoneErrorLabel"), this);
    column->addWidget(phoneError_);
    column->addWidget(caption(text("Email (Optional)", "Barua pepe ", "Email", "Barua pepe"), this));
    email_ = field(QStringLiteral("editCustomerEmailLineEdit"), form.email, this);
    column->addWidget(email_);
    // Caption and field share one box so that they hide together. Hiding keeps the text, and
    // save() still passes it on for an individual.
    tinBox_ = new QWidget(this);
    auto* tinColumn = new QVBoxLayout(tinBox_);
    tinColumn->setContentsMargins(0, 0, 0, 0);
    tinColumn->setSpacing(0);
    tinColumn->addWidget(caption(text("TIN Number (Optional)", "Namba ya TIN (Hiari)", "TIN Number", "Namba ya TIN"), tinBox_));
    tin_ = field(QStringLiteral("editCustomerTinLineEdit"), form.tin, tinBox_);
    tinColumn->addWidget(tin_);
    column->addWidget(tinBox_);
    column->addWidget(caption(text("Address (Optional)", "Anwani (Hiari)", "Address", "Anwani"), this));
    address_ = field(QStringLiteral("editCustomerAddressLineEdit"), form.address, this);
    column->addWidget(address_);
    column->addWidget(caption(text("Credit Limit (TZS, 0 = no limit)", "Kikomo cha Mkopo (TZS, 0 = bila kikomo)", "Credit Limit (TZS)",
                                  "Kikomo cha Mkopo (TZS)"), this));
    limit_ = field(QStringLiteral("editCustomerCreditLimitLineEdit"), form.limit, this);
    // Without the right to grant credit the limit is shown, never changed.
    limit_->setReadOnly(!mayGrantCredit_);
    // The list variant has no validator, so text such as "50,000" can be typed there and is left
    // to parseLimit() when saving.
    if (full) // digits only, pasted text too
        limit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), limit_));
    column->addWidget(limit_);
    limitError_ = errorLabel(QStringLiteral("editCustomerCreditLimitErrorLabel"), this);
    column->addWidget(limitError_);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(tr2("Cancel", "Ghairi"), this);
    cancel_->setObjectName(QStringLiteral("cancelEditCustomerButton"));
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    cancel_->setMinimumHeight(48);
    connect(cancel_, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    save_ = new QPushButton(tr2("Save Changes", "Hifadhi Mabadiliko"), this);
    save_->setObjectName(QStringLiteral("saveEditCustomerButton"));
    save_->setMinimumHeight(48);
    // The returned task is dropped: a QCoro task starts at once and runs on without being awaited.
    // No caller sees its outcome, so save() has to report failures itself.
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    // Needs the tabs, the name caption and the TIN box, so it runs after they exist.
    setOrganisation(organisation_);
}

// The container is captured by pointer, not copied, and has to outlive the sheet. The customer is
// copied, so later changes to the caller's object do not reach the form.
QCoro::Task<void> EditCustomerSheet::open(QWidget* context, ProviderContainer& container, Customer customer)
{
    ProviderContainer* c = &container;
    co_await showAppSheet(context, [c, customer]() -> QWidget* { return new EditCustomerSheet(*c, customer, nullptr); });
}

// onSaved is taken by value and copied into the sheet, so the caller's own function object need
// not outlive the call.
QCoro::Task<void> EditCustomerSheet::openFull(
    QWidget* context, ProviderContainer& container, Customer customer, Saved onSaved)
{
    ProviderContainer* c = &container;
    co_await showAppSheet(context, [c, customer, onSaved]() -> QWidget* {
        return new EditCustomerSheet(*c, customer, EditCustomerLogic::Variant::full, onSaved, nullptr);
    });
}

// The one place that changes the type, keeping the tabs, the name caption and the TIN box in step
// with organisation_.
void EditCustomerSheet::setOrganisation(bool organisation)
{
    organisation_ = organisation;
    individualTab_->setChecked(!organisation);
    organisationTab_->setChecked(organisation);
    nameLabel_->setText(organisation ? tr2("Organisation Name *", "Jina la Shirika *") : tr2("Customer Name *", "Jina la Mteja *"));
    tinBox_->setVisible(organisation);
}

// Both buttons are blocked while a save runs, so the sheet cannot be cancelled from here halfway.
// The fields stay editable, but the running save works on the texts it has already read.
void EditCustomerSheet::setSaving(bool saving)
{
    saving_ = saving;
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    save_->setText(saving ? tr2("Saving…", "Inahifadhi…") : tr2("Save Changes", "Hifadhi Mabadiliko"));
}

QCoro::Task<void> EditCustomerSheet::save()
{
    // Stops a second save from starting while the first is still waiting.
    if (saving_)
        co_return;
    const EditCustomerLogic::Form form { name_->text(), phone_->text(), email_->text(), tin_->text(), address_->text(),
        limit_->text(), organisation_ };
    const EditCustomerLogic::Outcome outcome = EditCustomerLogic::build(
        customer_, form, mayGrantCredit_, variant_, LocalizationService::isSwahili());
    // Set on every attempt, also when empty, so a message from an earlier try disappears once its
    // field is right.
    nameError_->setText(outcome.nameError);
    nameError_->setVisible(!outcome.nameError.isEmpty());
    phoneError_->setText(outcome.phoneError);
    phoneError_->setVisible(!outcome.phoneError.isEmpty());
    limitError_->setText(outcome.limitError);
    limitError_->setVisible(!outcome.limitError.isEmpty());
    // No customer means that at least one message is now showing; the sheet stays open and nothing
    // has been sent.
    if (!outcome.customer)
        co_return;
    // Becomes null if the sheet is destroyed during the wait below. After that wait, members may
    // be reached only through it, which is why the variant, the callback and the container are put
    // into locals first.
    QPointer<EditCustomerSheet> self(this);
    const bool full = variant_ == EditCustomerLogic::Variant::full;
    const Saved onSaved = onSaved_;
    setSaving(true);
    // The success toast appears after the sheet has closed, so the root host is preferred over the
    // one around this sheet. It is looked up now, while the sheet surely exists, and held weakly
    // because it may go away too.
    OverlayHost* host = OverlayHost::root();
    if (!host)
        host = OverlayHost::of(this);
    QPointer<OverlayHost> root(host);
    ProviderContainer& container = container_;
    try {
        const std::shared_ptr<SyncCustomerRepository> repository = container.read(customerRepositoryProvider);
        const std::shared_ptr<CustomerAuditLogger> audit = container.read(customerAuditLoggerProvider);
        // Throwing sends a missing repository down the same path as a failed save, so the buttons
        // come back and the user gets the error toast.
        if (!repository)
            throw std::runtime_error("no customer repository");
        // Control returns to the event loop here. The outcome lives in the coroutine's frame, so
        // the customer being saved stays valid even if the sheet does not. The steps below use the
        // customer the repository gives back, not the form.
        const Customer saved = co_await repository->save(*outcome.customer);
        // Logged only after the save has succeeded; without a logger the save still counts.
        if (audit)
            audit->log(QStringLiteral("customer_updated"), saved.id(), saved.name());
        // The full variant shows no toast of its own and leaves that to the callback's owner. The
        // callback runs before the sheet closes, and also when the sheet is already gone.
        if (full) {
            if (onSaved)
                onSaved(saved);
            if (self)
                OverlayEntry::closeOf(self);
            co_return;
        }
        if (self)
            OverlayEntry::closeOf(self);
        // Depends on the host alone, so the user is told of the save even if the sheet was
        // destroyed meanwhile.
        if (root) {
            ToastOptions success;
            success.type = AppNotificationType::success;
            AppNotification::showVia(root, tr2("Customer updated", "Mteja amesasishwa"), success);
        }
        co_return;
    } catch (const std::exception&) {
    }
    // Only a failure gets here, as both success paths have returned. With the sheet gone there is
    // nothing to re-enable, and no error toast is shown.
    if (!self)
        co_return;
    // Gives the buttons back and clears saving_, without which the guard at the top would refuse
    // every retry. The typed texts are left as they were.
    self->setSaving(false);
    ToastOptions failed;
    failed.type = AppNotificationType::error;
    if (root)
        AppNotification::showVia(root,
            tr2("Could not save changes. Please try again.", "Imeshindwa kuhifadhi mabadiliko. Jaribu tena."), failed);
}

} // namespace kivora
