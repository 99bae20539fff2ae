/*
 * Builds the sheet for a new customer and carries the typed values through to storage. The
 * constructor lays out the fields and lets setOrganisation() put them in their first state;
 * showEvent() offers the guided tour. A save runs through add(): validate() checks the input,
 * setSaving() locks the buttons, the repository is searched for the phone number, and
 * saveNewCustomer() stores the record. add() suspends twice on the way, so it checks after each
 * wait that the dialog still exists. A duplicate phone or a caught failure unlocks the form with
 * the input kept; success runs the callback, closes the sheet and shows a toast.
 */
#include "features/customer/presentation/widgets/add_customer_dialog.h"

#include "core/providers/business_context_providers.h"
#include "core/services/localization_service.h"
#include "core/services/sentry_metrics_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/customer/data/customer_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivora {

namespace {

// Each key is used twice, on the widget in the constructor and on the tour step in showEvent();
// the two must match for a step to find its widget.
const QString kNameTarget = QStringLiteral("add_customer_name");
const QString kPhoneTarget = QStringLiteral("add_customer_phone");
const QString kSaveTarget = QStringLiteral("add_customer_save");

QString fieldStyle()
{
    return QStringLiteral("QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px;"
                          " padding: 10px 12px; font-size: 14px; color: #0D1B3E; }"
                          "QLineEdit:focus { border: 2px solid #0D1B3E; }");
}

QLineEdit* field(const QString& objectName, const QString& hint, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setStyleSheet(fieldStyle());
    edit->setMinimumHeight(44);
    return edit;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), parent);
    l->setContentsMargins(0, 12, 0, 6);
    return l;
}

// Starts empty and hidden; validate() sets the text and shows it. The explicit hide() matters
// because Qt would otherwise show the label together with its parent.
QLabel* errorLabel(const QString& objectName, QWidget* parent)
{
    QLabel* l = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(AppColors::error), parent);
    l->setObjectName(objectName);
    l->hide();
    return l;
}

// The checked state alone marks the chosen type, so setOrganisation() needs no restyling when it
// switches tabs.
QString tabStyle()
{
    return QStringLiteral("QPushButton { background: transparent; color: #64748B; border: none; border-radius: 10px;"
                          " padding: 0 10px; margin: 0; min-height: 0; font-size: 14px; font-weight: 600; }"
                          "QPushButton:checked { background: #0D1B3E; color: white; }");
}

// Stores the new customer and its audit entry; the texts of a refusal travel with the failure.
QCoro::Task<Customer> saveNewCustomer(ProviderContainer& container, Customer::Fields f)
{
    // Both refusals come before anything is stored and leave as exceptions, which add() catches.
    const std::optional<QString> uid = container.read(currentUserIdProvider);
    if (!uid || uid->isEmpty())
        throw std::runtime_error(tr2("Please sign in before adding a customer.",
            "Tafadhali ingia kabla ya kuongeza mteja.")
                                     .toStdString());
    // A missing business id becomes an empty string and a blank one trims to it, so "  " and no
    // value end in the same refusal.
    const QString businessId = container.read(currentBusinessIdProvider).valueOr(QString()).trimmed();
    if (businessId.isEmpty())
        throw std::runtime_error(tr2("No active business found. Please finish business setup first.",
            "Hakuna biashara inayotumika. Tafadhali kamilisha usajili wa biashara kwanza.")
                                     .toStdString());
    // These fields are not the form's to decide: whatever the caller left in them is overwritten,
    // so a new record starts without an id, tags, assignee or credit limit, with balance "0" and
    // the signed-in user as its creator.
    f.id.clear();
    f.balance = QStringLiteral("0");
    f.lastTransactionDate.clear();
    f.tags.clear();
    f.creditLimit = 0;
    f.createdByUserId = *uid;
    f.assignedToUserId.reset();
    // Both services are read before the wait and held as shared pointers in the coroutine, so they
    // stay alive while the save is pending and the container is not touched afterwards.
    const std::shared_ptr<SyncCustomerRepository> repository = container.read(customerRepositoryProvider);
    const std::shared_ptr<CustomerAuditLogger> audit = container.read(customerAuditLoggerProvider);
    if (!repository)
        throw std::runtime_error("no customer repository");
    // From here on the code uses the record the repository returns, because the id in `f` was
    // cleared above.
    const Customer stored = co_await repository->save(Customer(std::move(f)));
    SentryMetricsService::customerAdded();
    // The audit entry is written only after a successful save. Without a logger it is skipped and
    // the customer is still returned.
    if (audit)
        audit->log(QStringLiteral("customer_created"), stored.id(), stored.name());
    co_return stored;
}

} // namespace

// Keeps a reference to the container, which must therefore outlive the dialog. An empty `onAdded`
// is allowed; add() tests it before calling.
AddCustomerDialog::AddCustomerDialog(
    ProviderContainer& container, const QString& initialName, OnAdded onAdded, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , onAdded_(std::move(onAdded))
{
    setObjectName(QStringLiteral("addCustomerDialog"));
    // A QWidget subclass paints a style sheet background only with this attribute set. The id
    // selector below keeps the white from cascading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#addCustomerDialog { background: white; }"));
    QWidget* content = this;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(content));
    QLabel* title = makeTextLabel(tr2("New Customer", "Mteja Mpya"), 18, QFont::Bold, QColor::fromRgba(AppColors::navy), content);
    title->setObjectName(QStringLiteral("addCustomerTitleLabel"));
    column->addWidget(title);
    column->addSpacing(12);

    auto* tabs = new QWidget(content);
    tabs->setObjectName(QStringLiteral("customerTypeTabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    tabs->setStyleSheet(QStringLiteral("#customerTypeTabs { background: #F1F5F9; border-radius: 12px; }"));
    // The height is the sum of the 40 px tabs and the row's margins of 4 px above and below.
    tabs->setFixedHeight(48);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    individualTab_ = new QPushButton(tr2("Individual", "Mtu Binafsi"), tabs);
    individualTab_->setObjectName(QStringLiteral("individualTabButton"));
    organisationTab_ = new QPushButton(tr2("Organisation", "Shirika"), tabs);
    organisationTab_->setObjectName(QStringLiteral("organisationTabButton"));
    for (QPushButton* tab : { individualTab_, organisationTab_ }) {
        tab->setCheckable(true);
        tab->setFixedHeight(40);
        tab->setStyleSheet(tabStyle());
        tab->setCursor(Qt::PointingHandCursor);
        tabRow->addWidget(tab, 1);
    }
    // A checkable button flips itself before clicked() arrives. Clicking the already checked
    // Individual tab unchecks it first, then setOrganisation(false) checks it again, so exactly
    // one tab stays selected without a button group.
    connect(individualTab_, &QPushButton::clicked, this, [this] { setOrganisation(false); });
    connect(organisationTab_, &QPushButton::clicked, this, [this] { setOrganisation(true); });
    column->addWidget(tabs);

    // Has no text yet; setOrganisation() supplies it at the end of the constructor and at each
    // change of type.
    nameLabel_ = caption({}, content);
    column->addWidget(nameLabel_);
    name_ = field(QStringLiteral("customerNameLineEdit"), {}, content);
    name_->setText(initialName);
    PageTour::setTarget(name_, kNameTarget);
    column->addWidget(name_);
    nameError_ = errorLabel(QStringLiteral("customerNameErrorLabel"), content);
    column->addWidget(nameError_);

    column->addWidget(caption(tr2("Phone Number *", "Namba ya Simu *"), content));
    phone_ = field(QStringLiteral("customerPhoneLineEdit"), QStringLiteral("+255 7XX XXX XXX"), content);
    PageTour::setTarget(phone_, kPhoneTarget);
    column->addWidget(phone_);
    phoneError_ = errorLabel(QStringLiteral("customerPhoneErrorLabel"), content);
    column->addWidget(phoneError_);

    column->addWidget(caption(tr2("Email (Optional)", "Barua pepe "), content));
    email_ = field(QStringLiteral("customerEmailLineEdit"), {}, content);
    column->addWidget(email_);

    // Caption and field share one box, so a single setVisible() call hides both.
    tinBox_ = new QWidget(content);
    auto* tinColumn = new QVBoxLayout(tinBox_);
    tinColumn->setContentsMargins(0, 0, 0, 0);
    tinColumn->setSpacing(0);
    tinColumn->addWidget(caption(tr2("TIN Number (Optional)", "Namba ya TIN (Hiari)"), tinBox_));
    tin_ = field(QStringLiteral("customerTinLineEdit"), tr2("e.g. 100-123-456", "e.g. 100-123-456"), tinBox_);
    tinColumn->addWidget(tin_);
    column->addWidget(tinBox_);

    column->addWidget(caption(tr2("Address (Optional)", "Anwani (Hiari)"), content));
    address_ = field(QStringLiteral("customerAddressLineEdit"), {}, content);
    column->addWidget(address_);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(tr2("Cancel", "Ghairi"), content);
    cancel_->setObjectName(QStringLiteral("cancelCustomerButton"));
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    cancel_->setMinimumHeight(48);
    connect(cancel_, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    save_ = new QPushButton(tr2("Add Customer", "Ongeza Mteja"), content);
    save_->setObjectName(QStringLiteral("saveCustomerButton"));
    save_->setMinimumHeight(48);
    save_->setCursor(Qt::PointingHandCursor);
    PageTour::setTarget(save_, kSaveTarget);
    connect(save_, &QPushButton::clicked, this, [this] { add(); });
    // Return in the phone field submits as the button does. This route stays open while the
    // buttons are disabled, which is why add() tests `saving_` itself.
    connect(phone_, &QLineEdit::returnPressed, this, [this] { add(); });
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 2);
    column->addLayout(buttons);
    column->addStretch(1);

    // Must come last: it uses the tabs, the name caption and the TIN box, which all have to exist
    // by now.
    setOrganisation(false);
}

// The name and callback are taken by value and copied into the factory, so they do not depend on
// the caller's variables while the sheet is open. The container is passed on by pointer and has to
// outlive the sheet.
QCoro::Task<void> AddCustomerDialog::open(
    QWidget* context, ProviderContainer& container, QString initialName, OnAdded onAdded)
{
    ProviderContainer* c = &container;
    co_await showAppSheet(context, [c, initialName, onAdded]() -> QWidget* {
        return new AddCustomerDialog(*c, initialName, onAdded, nullptr);
    });
}

void AddCustomerDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt can deliver several show events to one widget; the flag limits the tour request to the
    // first one.
    if (tourAsked_)
        return;
    tourAsked_ = true;
    TourStep name;
    name.target = kNameTarget;
    name.title = tr2("Name Them", "Wape Jina");
    name.description = tr2("Enter the customer's name here.", "Ingiza jina la mteja hapa.");
    name.inputController = name_;
    TourStep phone;
    phone.target = kPhoneTarget;
    phone.title = tr2("Add Their Phone", "Ongeza Namba Yao");
    phone.description = tr2("Their phone number here — everything else is optional.",
        "Namba yao ya simu hapa — mengine yote ni hiari.");
    phone.inputController = phone_;
    TourStep save;
    save.target = kSaveTarget;
    save.title = tr2("Save the Customer", "Hifadhi Mteja");
    save.description = tr2("Tap here once the details look right.", "Bonyeza hapa taarifa zikiwa sahihi.");
    PageTour::maybeAutoStart(this, TourKeys::addCustomer, { name, phone, save });
}

// The one place where the flag, both tabs, the name caption and the TIN box change together.
// setChecked() does not emit clicked(), so the tab handlers are not triggered again from here.
void AddCustomerDialog::setOrganisation(bool organisation)
{
    organisation_ = organisation;
    individualTab_->setChecked(!organisation);
    organisationTab_->setChecked(organisation);
    nameLabel_->setText(organisation ? tr2("Organisation Name *", "Jina la Shirika *")
                                     : tr2("Customer Name *", "Jina la Mteja *"));
    // The TIN typed stays when the type changes back; only its field hides.
    tinBox_->setVisible(organisation);
}

bool AddCustomerDialog::validate()
{
    // Both fields are judged before returning, so a name of "  " and an empty phone show both
    // errors at once. Only emptiness after trimming is tested, not the form of the number. A later
    // call hides the error of a field that has since been filled.
    const bool nameOk = !name_->text().trimmed().isEmpty();
    const bool phoneOk = !phone_->text().trimmed().isEmpty();
    nameError_->setText(tr2("Name is required", "Jina linahitajika"));
    nameError_->setVisible(!nameOk);
    phoneError_->setText(tr2("Phone number is required", "Namba ya simu inahitajika"));
    phoneError_->setVisible(!phoneOk);
    return nameOk && phoneOk;
}

// The text fields stay editable during a save; only the buttons and the flag that add() tests are
// switched.
void AddCustomerDialog::setSaving(bool saving)
{
    saving_ = saving;
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    save_->setText(saving ? tr2("Saving…", "Inahifadhi…") : tr2("Add Customer", "Ongeza Mteja"));
}

QCoro::Task<void> AddCustomerDialog::add()
{
    // The flag is tested first, so a second call during a save leaves the error labels as they
    // are.
    if (saving_ || !validate())
        co_return;
    // Turns null if the dialog is destroyed during a wait; members may be used after a co_await
    // only once this has been tested.
    QPointer<AddCustomerDialog> self(this);
    setSaving(true);
    // All input is copied before the first wait, so later typing cannot make the number searched
    // for differ from the number stored.
    const QString phone = phone_->text().trimmed();
    Customer::Fields f;
    f.name = name_->text().trimmed();
    f.phone = phone;
    f.email = email_->text().trimmed();
    f.isOrganisation = organisation_;
    f.tinNumber = tin_->text().trimmed(); // whatever type is selected now
    f.address = address_->text().trimmed();
    ProviderContainer& container = container_;
    try {
        const std::shared_ptr<SyncCustomerRepository> repository = container.read(customerRepositoryProvider);
        if (!repository)
            throw std::runtime_error("no customer repository");
        const std::optional<Customer> existing = co_await repository->findByPhone(phone);
        if (!self)
            co_return;
        if (existing) {
            // Nothing has been stored at this point. The form is unlocked with its contents
            // intact, so the user can correct the number and try again.
            AppNotification::error(self,
                tr2("A contact with this phone number already exists: ", "Mteja mwenye namba hii tayari yupo: ")
                    + existing->name());
            self->setSaving(false);
            co_return;
        }
        const Customer stored = co_await saveNewCustomer(container, std::move(f));
        // If the dialog has gone by now the customer remains stored, but neither the callback nor
        // the toast follows.
        if (!self)
            co_return;
        // The host is looked up while the dialog still exists, because the toast is shown after
        // the sheet has been told to close.
        OverlayHost* host = OverlayHost::root();
        if (!host)
            host = OverlayHost::of(self);
        // The callback is copied out of the dialog first: it may destroy the dialog, and the
        // function must not vanish while it runs. For the same reason `self` is tested again
        // before closing.
        const OnAdded onAdded = self->onAdded_;
        // The callback hears of the customer before the sheet's closing wakes whoever awaits it.
        if (onAdded)
            onAdded(stored);
        if (self)
            OverlayEntry::closeOf(self);
        ToastOptions success;
        success.type = AppNotificationType::success;
        AppNotification::showVia(host, tr2("Customer added successfully", "Mteja ameongezwa kwa mafanikio"), success);
        // Leaves without setSaving(false), so the buttons stay locked and no second save can start
        // while the sheet closes.
        co_return;
    } catch (const std::exception&) {
    }
    // Reached only after a caught exception, since the other paths have returned by now. The form
    // is unlocked for another attempt.
    if (!self)
        co_return;
    AppNotification::error(self,
        tr2("Could not add customer. Please try again.", "Imeshindwa kuongeza mteja. Tafadhali jaribu tena."));
    self->setSaving(false);
}

} // namespace kivora
