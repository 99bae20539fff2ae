/*
 * Shows the create-or-edit form of a business as a sheet and carries out what follows from its
 * answer. BusinessFormFlow::open() prepares the values, shows the form and waits. The form writes
 * edits, picks and outcomes into a BusinessFormState held by both through a shared pointer, so the
 * flow can read it after the sheet is gone. refresh() redraws the logo and selectors from that
 * state. The sheet starts the save itself but only marks a deletion, which the flow passes to a
 * hook. Waiting coroutines check QPointer guards before going on, because their object may be gone
 * by then.
 */
#include "features/business/presentation/business_form_sheet.h"

#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "features/business/data/business_form_saver.h"
#include "features/business/data/business_switch_providers.h"
#include "features/business/presentation/business_form_views.h"
#include "features/business/presentation/picked_logo.h"
#include "features/onboarding/presentation/screens/picker_sheet_frame.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcBusinessFormSheet, "kivora.business.form")

QLabel* label(const QString& text, int pixelSize, int weight, const char* color, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, pixelSize, weight, QColor(QLatin1String(color)), parent);
    // The colour also as a rule: the application's style sheet would otherwise win.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    return l;
}

// Border and padding add up to the same in both states, so the text doesn't move on focus: 1 + 11
// = 1.5 + 10.5 vertically, and 1 + 12 = 1.5 + 11.5 at the sides.
const QString kFieldSheet = QStringLiteral(
    "QLineEdit { background: #F8F9FC; color: #0D1B3E; border: 1px solid #E2E8F0;"
    " border-radius: 12px; padding: 11px 12px; font-size: 14px; }"
    " QLineEdit:focus { border: 1.5px solid #0D1B3E; padding: 10.5px 11.5px; }");

} // namespace

// Builds the widgets from top to bottom, fills them from the shared state and ends with refresh().
// Start values are set before the change signals are connected, so filling a field doesn't count
// as an edit.
BusinessFormSheet::BusinessFormSheet(ProviderContainer& container,
    std::shared_ptr<BusinessFormState> state, BusinessLookups lookups,
    std::optional<ManagedBusiness> editing, std::optional<QVariantMap> profile, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , state_(std::move(state))
    , lookups_(std::move(lookups))
    , editing_(std::move(editing))
    , profile_(std::move(profile))
{
    setObjectName(QStringLiteral("businessFormSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("businessFormBody"));
    body_->setAutoFillBackground(false);
    body_->setStyleSheet(QStringLiteral("#businessFormBody { background: transparent; }"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(0);
    scroll_->setWidget(body_);
    outer->addWidget(scroll_);

    column->addWidget(new SheetHandle(body_), 0, Qt::AlignHCenter);
    column->addSpacing(12);

    // Heading: icon square, title and subtitle.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    auto* square = new QLabel(body_);
    square->setFixedSize(44, 44);
    square->setAlignment(Qt::AlignCenter);
    square->setStyleSheet(QStringLiteral("background: #0D1B3E; border-radius: 12px;"));
    square->setPixmap(MaterialIcons::pixmap(
        isEditing() ? QStringLiteral("edit") : QStringLiteral("add_business"), 22,
        QColor::fromRgba(AppColors::primary)));
    heading->addWidget(square, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = label(isEditing() ? tr2("Edit business", "Hariri biashara")
                                      : tr2("Add new business", "Ongeza biashara mpya"),
        19, QFont::ExtraBold, "#0D1B3E", body_);
    title->setObjectName(QStringLiteral("businessFormTitle"));
    titles->addWidget(title);
    QLabel* subtitle = label(isEditing()
            ? tr2("Update your business profile.", "Sasisha wasifu wa biashara yako.")
            : tr2("Fill in the details below to get started.", "Jaza maelezo hapa chini kuanza."),
        13, QFont::Normal, "#64748B", body_);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    heading->addLayout(titles, 1);
    column->addLayout(heading);
    column->addSpacing(20);

    logo_ = new LogoPickerButton(body_);
    logo_->setObjectName(QStringLiteral("businessLogoButton"));
    logo_->setAccessibleName(tr2("Business logo", "Nembo ya biashara"));
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    // The click handler drops the task that pickLogo() returns. A QCoro task runs on without its
    // handle, which is why the coroutine guards itself against the sheet's end.
    connect(logo_, &QAbstractButton::clicked, this, [this] { pickLogo(); });
    column->addSpacing(20);

    auto fieldLabel = [this](const QString& text) {
        return label(text, 13, QFont::Medium, "#64748B", body_);
    };
    column->addWidget(fieldLabel(tr2("Business name *", "Jina la biashara *")));
    column->addSpacing(6);
    name_ = textField(QStringLiteral("storefront"),
        tr2("e.g. Mama Neema Shop", "mf. Duka la Mama Neema"));
    name_->setObjectName(QStringLiteral("businessNameField"));
    name_->setAccessibleName(tr2("Business name", "Jina la biashara"));
    // This must come before the connect below: the handler calls refresh(), which uses the type,
    // city and district selectors, and those are made further down.
    name_->setText(state_->values.name);
    // The name goes through refresh() because the logo button is given the name too. The website
    // handler below only stores its text.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_->values.name = text;
        refresh();
    });
    column->addWidget(name_);
    column->addSpacing(20);

    // A group's caption, with its help line under it when it has one.
    auto section = [this, column](const QString& title, const QString& help) {
        column->addWidget(formSectionLabel(title, body_));
        if (!help.isEmpty()) {
            column->addSpacing(2);
            QLabel* line = label(help, 12, QFont::Normal, "#64748B", body_);
            line->setWordWrap(true);
            column->addWidget(line);
        }
        column->addSpacing(8);
    };
    // Takes the picker as a member function pointer, so the three selectors share one way of being
    // made and connected. The caption, icon and hint come later from refresh().
    auto selector = [this, column](const QString& name, QCoro::Task<void> (BusinessFormSheet::*pick)()) {
        auto* s = new FormTapSelector(body_);
        s->setObjectName(name);
        connect(s, &QAbstractButton::clicked, this, [this, pick] { (this->*pick)(); });
        column->addWidget(s);
        return s;
    };
    section(tr2("Business type", "Aina ya biashara"), QString());
    type_ = selector(QStringLiteral("businessTypeSelector"), &BusinessFormSheet::pickType);
    column->addSpacing(20);

    section(tr2("Business location", "Mahali pa biashara"),
        tr2("Helps customers and reports stay accurate.", "Husaidia wateja na ripoti kuwa sahihi."));
    city_ = selector(QStringLiteral("businessCitySelector"), &BusinessFormSheet::pickCity);
    column->addSpacing(10);
    district_ = selector(QStringLiteral("businessDistrictSelector"), &BusinessFormSheet::pickDistrict);
    column->addSpacing(20);

    section(tr2("Online presence", "Uwepo wa mtandao"),
        tr2("Add your website if you have one (optional).",
            "Ongeza tovuti yako kama una moja (si lazima)."));
    column->addWidget(fieldLabel(tr2("Business website (optional)", "Tovuti ya biashara (hiari)")));
    column->addSpacing(6);
    website_ = textField(QStringLiteral("language"), QStringLiteral("https://www.dukalangu.co.tz"));
    website_->setObjectName(QStringLiteral("businessWebsiteField"));
    website_->setAccessibleName(tr2("Business website", "Tovuti ya biashara"));
    website_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText);
    website_->setText(state_->values.website);
    connect(website_, &QLineEdit::textChanged, this,
        [this](const QString& text) { state_->values.website = text; });
    column->addWidget(website_);
    column->addSpacing(12);

    // A tap on the box or its text turns the wish over.
    interest_ = new QCheckBox(tr2("Build me my website", "Nitengenezee Tovuti Yangu"), body_);
    interest_->setObjectName(QStringLiteral("websiteInterestBox"));
    // Set before the connect, so the handler below runs only for later changes.
    interest_->setChecked(state_->values.websiteInterest);
    interest_->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #0D1B3E; font-size: 14px; font-weight: 600; spacing: 10px; }"
        " QCheckBox::indicator { width: 20px; height: 20px; border-radius: 5px;"
        " border: 1.5px solid #94A3B8; background: white; }"
        " QCheckBox::indicator:checked { background: #0D1B3E; border-color: #0D1B3E; }"));
    connect(interest_, &QCheckBox::toggled, this,
        [this](bool on) { state_->values.websiteInterest = on; });
    column->addWidget(interest_);
    column->addSpacing(24);

    // Only an existing business can be deleted, so a form for a new one has no such button.
    if (isEditing()) {
        delete_ = new QPushButton(
            MaterialIcons::icon(QStringLiteral("delete"), 20, QColor::fromRgba(AppColors::error)),
            tr2("Delete business", "Futa biashara"), body_);
        delete_->setObjectName(QStringLiteral("formDeleteBusinessButton"));
        delete_->setProperty("variant", QStringLiteral("outlined"));
        delete_->setStyleSheet(QStringLiteral(
            "QPushButton { color: #DC2626; background: white; border: 1.5px solid #DC2626;"
            " border-radius: 12px; min-height: 48px; font-size: 15px; font-weight: 600; }"
            " QPushButton:hover { background: #FEF2F2; }"
            " QPushButton:focus { border: 2px solid #DC2626; }"));
        connect(delete_, &QPushButton::clicked, this, [this] { requestDelete(); });
        column->addWidget(delete_);
        column->addSpacing(16);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(tr2("Cancel", "Ghairi"), body_);
    cancel_->setObjectName(QStringLiteral("businessFormCancelButton"));
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    // The false answer makes open() stop without a reload. The edits are lost with the state,
    // since each open() makes a new one.
    connect(cancel_, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this, false); });
    save_ = new QPushButton(body_);
    save_->setObjectName(QStringLiteral("businessFormSaveButton"));
    const QString saveText = isEditing() ? tr2("Save changes", "Hifadhi mabadiliko")
                                         : tr2("Add business", "Ongeza biashara");
    // The button has no text of its own, only a label laid over it, so assistive tools need the
    // name set here.
    save_->setAccessibleName(saveText);
    // The text and the progress ring take turns in the button.
    saveFace_ = new QStackedLayout(save_);
    saveFace_->setContentsMargins(0, 0, 0, 0);
    QLabel* saveLabel = label(saveText, 15, QFont::Bold, "#0D1B3E", save_);
    saveLabel->setAlignment(Qt::AlignCenter);
    // Lets clicks on the label through to the button beneath it; the ring's holder needs the same.
    saveLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    saveFace_->addWidget(saveLabel);
    auto* ringHolder = new QWidget(save_);
    ringHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* ringLine = new QHBoxLayout(ringHolder);
    ringLine->setContentsMargins(0, 0, 0, 0);
    ring_ = new ProgressRing(ringHolder);
    ringLine->addWidget(ring_, 0, Qt::AlignCenter);
    // The order of adding matters: the label is page 0 and the ring page 1, and setSaving()
    // switches by these numbers.
    saveFace_->addWidget(ringHolder);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 2);
    column->addLayout(buttons);
    column->addStretch(1);

    // Only now do the logo button and all three selectors exist, which refresh() needs.
    refresh();
}

QLineEdit* BusinessFormSheet::textField(const QString& icon, const QString& hint)
{
    auto* field = new QLineEdit(body_);
    field->setPlaceholderText(hint);
    field->setStyleSheet(kFieldSheet);
    field->addAction(MaterialIcons::icon(icon, 20, QColor::fromRgba(AppColors::muted)),
        QLineEdit::LeadingPosition);
    return field;
}

QString BusinessFormSheet::deleteConfirmTitle()
{
    return tr2("Confirm deletion", "Thibitisha kufuta");
}

// Brings the logo button and the selectors in line with the state. Pickers change the state first
// and then call this, so no selector keeps a value of its own to be matched up. The text fields
// aren't written here, which keeps the cursor in place while the user types.
void BusinessFormSheet::refresh()
{
    const bool sw = LocalizationService::isSwahili();
    const BusinessFormValues& v = state_->values;
    logo_->setBusiness(v.name, v.logoUrl);
    logo_->setPicture(state_->pickedPreview);

    // Looked up again each time, because the state holds only the type's "value" and the name and
    // icon come from the list.
    const std::optional<QVariantMap> type = BusinessForm::shownType(lookups_.types, v.type);
    type_->setView(BusinessForm::typeIcon(type), BusinessForm::typeName(type, sw),
        tr2("Select business type", "Chagua aina ya biashara"), true);

    // The city decides about two selectors: without one, the district selector is disabled and its
    // hint asks for the city first.
    const bool hasCity = !v.city.isEmpty();
    city_->setView(QStringLiteral("location_on"),
        BusinessForm::cityLabel(lookups_.cities, v.city, sw),
        tr2("Select city / region *", "Chagua mji / mkoa *"), hasCity);
    district_->setView(QStringLiteral("location_city"), v.district,
        hasCity ? tr2("Select district (optional)", "Chagua wilaya (hiari)")
                : tr2("Select city first", "Chagua mji kwanza"),
        !v.district.isEmpty());
    district_->setEnabled(hasCity);
}

// The single switch between the editable and the saving state. It keeps the flag, both buttons,
// the button's face and the overlay in step, so a change to one belongs here too.
void BusinessFormSheet::setSaving(bool saving)
{
    saving_ = saving;
    save_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    saveFace_->setCurrentIndex(saving ? 1 : 0);
    // Neither a tap beside the sheet nor a drag ends it while a save runs: what follows the
    // save (make active, reload) needs the sheet's answer.
    if (OverlayEntry* entry = OverlayEntry::of(this))
        entry->setDismissible(!saving);
}

// Taken from the form's content, because a scroll area's own hint is capped and would make a long
// form look short. The width is at least 360: a body of 300 gives 360, one of 420 stays 420.
QSize BusinessFormSheet::sizeHint() const
{
    const QSize body = body_->sizeHint();
    return { std::max(360, body.width()), body.height() };
}

void BusinessFormSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Escape waits for a save under way, as "Cancel" does.
    if (OverlayEntry* entry = OverlayEntry::of(this)) {
        // The handler may be called after the sheet is destroyed; the guarded pointer then makes
        // it answer false instead of reading a dead object.
        QPointer<BusinessFormSheet> self(this);
        entry->setBackHandler([self] { return self && self->isSaving(); });
    }
}

// As a side panel the sheet fills its whole rectangle; otherwise it paints the card shape shared
// with the picker sheets. The scroll area and the body are transparent so that this background
// shows.
void BusinessFormSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (AppSheetScope::isSidePanelOf(this)) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    p.fillPath(PickerSheetFrame::cardPath(rect(), 28), Qt::white);
}

// Sends a copy of the form's values to the saver and closes the sheet with true once there is an
// id. Without an id the form becomes editable again with its entries in place, so the user can
// retry.
QCoro::Task<void> BusinessFormSheet::save()
{
    // A second call while a save runs must not send the business twice.
    if (saving_)
        co_return;
    QPointer<BusinessFormSheet> self(this);
    setSaving(true);
    // The request owns copies, so the running save doesn't depend on the sheet staying alive.
    BusinessSaveRequest request;
    // Set for an edit only; for a new business the id comes back in the result.
    if (editing_)
        request.businessId = editing_->id;
    request.values = state_->values;
    request.values.name = name_->text().trimmed();
    request.values.website = website_->text().trimmed();
    request.profile = profile_;
    request.pickedLogo = state_->pickedLogo;
    const BusinessFormSaver saver(container_, &PickedLogo::upload);
    const BusinessSaveResult result = co_await saver.save(std::move(request));
    // After the wait the sheet may be gone, and no member may be touched before this check.
    if (!self)
        co_return;
    // An error text and an id are handled separately: a result with both shows the error and still
    // goes on to close the sheet.
    if (result.errorText)
        AppNotification::error(this, *result.errorText);
    if (!result.id) {
        // Called on this path only. After a success the form stays locked until it closes, so no
        // second save can start in between.
        setSaving(false);
        co_return;
    }
    state_->logoUploadFailed = result.logoUploadFailed;
    // A new business becomes the active one. An edited one does so only when the profile has no
    // selected business yet, so editing doesn't change an existing selection.
    if (!editing_ || !BusinessEntries::selectedBusinessId(profile_))
        state_->makeActiveId = *result.id;
    // After this frame, so the click that started the save has finished.
    QTimer::singleShot(0, this, [this] { OverlayEntry::closeOf(this, true); });
}

// Offers the loaded types and stores the chosen "value". The list and the current value are copied
// before the wait, and the sheet's builder captures only these copies. Closing the picker without
// a choice leaves the state unchanged.
QCoro::Task<void> BusinessFormSheet::pickType()
{
    QPointer<BusinessFormSheet> self(this);
    const bool sw = LocalizationService::isSwahili();
    QList<FormPickItem> items;
    for (const QVariantMap& type : lookups_.types) {
        const QVariant value = type.value(QStringLiteral("value"));
        // Each item carries the name in the current language and also the English and the Swahili
        // one.
        items.append({ value.isNull() ? QString() : value.toString(),
            BusinessForm::typeName(type, sw),
            { BusinessForm::typeName(type, false), BusinessForm::typeName(type, true) },
            BusinessForm::typeIcon(type) });
    }
    const QString current = state_->values.type;
    const std::optional<QString> chosen = co_await showAppSheet<QString>(this, [items, current] {
        return new FormPickerSheet(QStringLiteral("businessType"),
            tr2("Business Type", "Aina ya Biashara"),
            tr2("Search business type…", "Tafuta aina ya biashara…"), items, current);
    });
    if (!self || !chosen)
        co_return;
    state_->values.type = *chosen;
    refresh();
}

QCoro::Task<void> BusinessFormSheet::pickCity()
{
    QPointer<BusinessFormSheet> self(this);
    const bool sw = LocalizationService::isSwahili();
    QList<FormPickItem> items;
    for (const CityNames& city : lookups_.cities) {
        // The English name is the item's value in either language, because the state, the district
        // table and the saved document use it as the key.
        items.append({ city.value(QStringLiteral("en")), BusinessForm::cityName(city, sw),
            { city.value(QStringLiteral("en")), city.value(QStringLiteral("sw")) }, QString() });
    }
    const QString current = state_->values.city;
    const std::optional<QString> chosen = co_await showAppSheet<QString>(this, [items, current] {
        return new FormPickerSheet(QStringLiteral("businessCity"), tr2("City / Region", "Mji / Mkoa"),
            tr2("Search…", "Tafuta…"), items, current);
    });
    if (!self || !chosen)
        co_return;
    state_->values.city = *chosen;
    // The old district belongs to the list of the previous city. It is cleared on each pick, even
    // when the same city is chosen again.
    state_->values.district.clear();
    refresh();
}

// Needs a chosen city, and opens no sheet when the table lists no districts for it. A district has
// one name only, so it serves as value, shown text and search text alike.
QCoro::Task<void> BusinessFormSheet::pickDistrict()
{
    QPointer<BusinessFormSheet> self(this);
    if (state_->values.city.isEmpty())
        co_return;
    const QStringList districts = BusinessForm::districtsOf(lookups_.districts, state_->values.city);
    if (districts.isEmpty())
        co_return;
    QList<FormPickItem> items;
    for (const QString& d : districts)
        items.append({ d, d, { d }, QString() });
    const QString current = state_->values.district;
    const std::optional<QString> chosen = co_await showAppSheet<QString>(this, [items, current] {
        auto* sheet = new FormPickerSheet(QStringLiteral("businessDistrict"),
            tr2("District", "Wilaya"), tr2("Search…", "Tafuta…"), items, current);
        sheet->setMaxHeightShare(0.7);
        return sheet;
    });
    if (!self || !chosen)
        co_return;
    state_->values.district = *chosen;
    refresh();
}

// Only remembers the file and a preview of it. Nothing is uploaded here: save() passes the path on
// together with the upload function.
QCoro::Task<void> BusinessFormSheet::pickLogo()
{
    QPointer<BusinessFormSheet> self(this);
    const FileDialogsClient dialogs = container_.read(fileDialogsProvider);
    QStringList paths;
    try {
        // A failing dialog is logged and otherwise treated like a cancelled one, so the exception
        // doesn't leave the coroutine and an earlier pick stays.
        paths = co_await dialogs.openFiles(tr2("Choose a logo", "Chagua nembo"),
            { FileTypeFilter { tr2("Pictures", "Picha"),
                { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                    QStringLiteral("webp") } } },
            false);
    } catch (const std::exception& e) {
        qCInfo(lcBusinessFormSheet, "Logo picker failed: %s", e.what());
        co_return;
    }
    // A cancelled pick, or one that returns after the sheet closed, changes nothing.
    if (!self || paths.isEmpty() || isSaving())
        co_return;
    // The path is what a save uses, the decoded picture is only for the logo button; both are set
    // together so that they show the same file.
    state_->pickedLogo = paths.first();
    state_->pickedPreview = PickedLogo::decode(paths.first());
    refresh();
}

// Asks for the business name and, once it is confirmed, closes the form with a mark for open().
// The deletion itself is left to the flow, which outlives this sheet.
QCoro::Task<void> BusinessFormSheet::requestDelete()
{
    if (!editing_)
        co_return;
    QPointer<BusinessFormSheet> self(this);
    // The hook is optional: without one the dialog opens at once, and with one a false answer
    // stops here before anything is shown.
    if (ensureCanDelete && !ensureCanDelete())
        co_return;
    // The stored name counts, not what has been typed into the form since. If "Duka A" was changed
    // to "Duka B" but not saved, "Duka A" must be typed.
    const QString name = editing_->name.trimmed();
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("confirmBusinessNameDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(
        QStringLiteral("#confirmBusinessNameDialog { background: white; border-radius: 16px; }"));
    dialog->setMinimumWidth(320);
    dialog->setMaximumWidth(420);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(label(deleteConfirmTitle(), 18, QFont::Bold, "#0D1B3E", dialog));
    QLabel* text = label(tr2("Type the business name to confirm permanent deletion.",
                             "Andika jina la biashara kuthibitisha ufutaji."),
        14, QFont::Normal, "#334155", dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* typed = new QLineEdit(dialog);
    typed->setObjectName(QStringLiteral("confirmBusinessNameField"));
    typed->setPlaceholderText(name);
    typed->setStyleSheet(kFieldSheet);
    column->addWidget(typed);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr2("Cancel", "Ghairi"), dialog);
    cancel->setObjectName(QStringLiteral("cancelConfirmNameButton"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* confirm = new QPushButton(tr2("Delete permanently", "Futa kudumu"), dialog);
    confirm->setObjectName(QStringLiteral("deletePermanentlyButton"));
    confirm->setProperty("variant", QStringLiteral("text"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; font-weight: bold; }"
                                          " QPushButton:disabled { color: #FCA5A5; }"));
    // Starts disabled and is enabled only by the text handler below. Blanks around the typed text
    // don't matter, but a business with an empty name can't be confirmed at all.
    confirm->setEnabled(false);
    // Exactly the name, letter case included.
    connect(typed, &QLineEdit::textChanged, confirm,
        [confirm, name](const QString& t) { confirm->setEnabled(!name.isEmpty() && t.trimmed() == name); });
    // Closes without a value, while the other button sends true; the check after the wait accepts
    // only true.
    connect(cancel, &QPushButton::clicked, cancel, [cancel] { OverlayEntry::closeOf(cancel); });
    connect(confirm, &QPushButton::clicked, confirm, [confirm] { OverlayEntry::closeOf(confirm, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    OverlayOptions options;
    // A tap beside the dialog must not end it.
    options.barrierDismissible = false;
    const std::optional<QVariant> confirmed
        = co_await showOverlay(this, OverlayKind::dialog, dialog, options);
    if (!self || !confirmed || !confirmed->toBool())
        co_return;
    // The mark must be set before closing, since open() reads it after the sheet has ended. The
    // answer is false because nothing was saved.
    state_->deleteRequested = true;
    OverlayEntry::closeOf(this, false);
}

// Starts with the built-in lists, so the form can be opened before loadLookups() has finished. The
// screen is also the QObject parent, which ends the flow together with it.
BusinessFormFlow::BusinessFormFlow(ProviderContainer& container, QWidget* screen, BusinessFormHooks hooks)
    : QObject(screen)
    , container_(container)
    , screen_(screen)
    , hooks_(std::move(hooks))
    , lookups_(BusinessLookups::builtIn())
{
}

QString BusinessFormFlow::addedText()
{
    return tr2("Business added.", "Biashara imeongezwa.");
}

QString BusinessFormFlow::updatedText()
{
    return tr2("Business updated.", "Biashara imesasishwa.");
}

// Replaces the lists in one step when all three fetches are done, so the flow doesn't mix built-in
// and fetched ones. A form that is already open keeps the copy it was given.
void BusinessFormFlow::loadLookups()
{
    QPointer<BusinessFormFlow> self(this);
    // The flow is a parameter and not a capture: parameters are copied into the coroutine's frame,
    // while captures live in the lambda object, which is gone once loadLookups() returns.
    auto run = [](QPointer<BusinessFormFlow> flow) -> QCoro::Task<void> {
        // All three are called before the first wait, so no call has to wait for another's result.
        auto districts = LookupService::fetchDistricts();
        auto cities = LookupService::fetchCities();
        auto types = LookupService::fetchBusinessTypes();
        BusinessLookups fetched;
        fetched.districts = co_await std::move(districts);
        fetched.cities = co_await std::move(cities);
        fetched.types = co_await std::move(types);
        if (flow)
            flow->lookups_ = std::move(fetched);
    };
    run(self);
}

// Runs one visit to the form from the online check to the closing message. After the sheet, a
// marked deletion comes first, then a cancelled form ends the visit; only a save goes on to
// switch, reload and notify, in that order.
QCoro::Task<void> BusinessFormFlow::open(
    std::optional<QVariantMap> profile, std::optional<ManagedBusiness> business)
{
    QPointer<BusinessFormFlow> self(this);
    if (!screen_)
        co_return;
    const bool online = co_await OnlineGuard::ensureOnline(QPointer<QObject>(screen_.data()));
    // Being offline ends the visit here. The flow and the screen are checked again because the
    // wait gave them time to go.
    if (!self || !screen_ || !online)
        co_return;
    auto state = std::make_shared<BusinessFormState>();
    // The start values and the copy of the lists below are taken without a wait between them, so
    // both rest on the same lists even if a fetch ends soon after.
    state->values = BusinessForm::startValues(business, lookups_);
    // Local copies are what the sheet's builder captures, so it needs no access to the flow
    // itself.
    ProviderContainer* container = &container_;
    const BusinessLookups lookups = lookups_;
    const std::function<bool()> canDelete = hooks_.ensureCanDelete;
    const std::optional<bool> saved = co_await showAppSheet<bool>(screen_, [=] {
        auto* sheet = new BusinessFormSheet(*container, state, lookups, business, profile);
        sheet->ensureCanDelete = canDelete;
        return sheet;
    });
    if (!self || !screen_)
        co_return;
    // Checked before the answer, because a deletion also closes the form with false and would
    // otherwise look like a cancel.
    if (state->deleteRequested && business) {
        co_await hooks_.deleteBusiness(business->id);
        co_return;
    }
    // No answer, as after a dismissed sheet, counts the same as false.
    if (!saved || !*saved)
        co_return;
    bool switchFailed = false;
    // A switch needs both a business marked by save() and a signed-in user; without either, the
    // visit goes straight on to the reload.
    if (state->makeActiveId && container_.read(currentUserIdProvider)) {
        // The one path of every selection change; a failure puts the override back itself.
        BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
        // The selection from the profile given to open(), passed along as the one being left;
        // empty when there was none.
        const std::optional<QString> shown = BusinessEntries::selectedBusinessId(profile);
        auto change = switches->switchTo(*state->makeActiveId, shown.value_or(QString()), std::nullopt);
        const BusinessChange outcome = co_await std::move(change);
        if (!self || !screen_)
            co_return;
        // A switch that was refused as busy counts as failed too, since the saved business didn't
        // become active.
        switchFailed = outcome == BusinessChange::failed || outcome == BusinessChange::timedOut
            || outcome == BusinessChange::busy;
    }
    // Runs even after a failed switch, because the business itself has been saved and the screen
    // should show it.
    if (hooks_.reload)
        co_await hooks_.reload();
    if (!self || !screen_)
        co_return;
    // One message only, the gravest first: a failed switch hides a failed logo upload, and either
    // replaces the success text.
    if (switchFailed)
        AppNotification::error(screen_, BusinessSwitchService::switchFailureText(BusinessChange::failed));
    else if (state->logoUploadFailed)
        AppNotification::warning(screen_, BusinessFormSaver::logoFailedText());
    else
        AppNotification::success(screen_, business ? updatedText() : addedText());
}

} // namespace kivora
