/*
 * Runs the product form as a sheet. One ProductFormState holds the values: the handlers made in
 * build() write typed and picked values into it, and refresh() reads it back to set labels,
 * visibility and checked states. refresh() does not write the text fields, so fillFields() must
 * run whenever the state changes by some other way than typing. Ingredient, cost and selling unit
 * cards are remade from the state when rows come or go, since their handlers hold a row index.
 * Pickers and the save are coroutines that look again, after each wait, whether the sheet still
 * exists. The last part takes a production run from plan through confirmation to record, and shows
 * its result.
 */
#include "features/inventory/presentation/screens/product_form/product_form_sheet.h"

#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/utils/money.h"
#include "features/catalog/data/catalog_providers.h"
#include "features/catalog/presentation/category_picker_sheet.h"
#include "features/customer/presentation/widgets/customer_picker_services.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/presentation/screens/production/record_production_confirm_sheet.h"
#include "features/inventory/presentation/widgets/assignee_views.h"
#include "features/inventory/presentation/widgets/fitting_scroll_area.h"
#include "features/product/data/business_type_providers.h"
#include "features/product/domain/business_product_config.h"
#include "shared/theme/app_theme.h"
#include "core/routing/router.h"
#include "shared/routing/router_view.h"
#include "shared/widgets/kit/customer_picker_field.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/select_on_focus.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/scanner/scanner_screens.h"
#include "shared/widgets/toast/app_notification.h"

#include <QCheckBox>
#include <QStringListModel>
#include <QKeyEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kivora {

using S = InventoryStatus;

namespace {

// Drops what a number field does not take (a pasted "1,500" becomes "1500") instead of
// refusing the whole edit; the cursor stays after what was typed.
class StripValidator : public QValidator {
public:
    // The parent owns the validator; numberField() passes the line edit itself, so the two die
    // together.
    StripValidator(bool allowDot, QObject* parent)
        : QValidator(parent)
        , allowDot_(allowDot)
    {
    }
    // Rewrites the input in place and calls it Acceptable, so the line edit takes over the cleaned
    // text and textEdited carries that text. With "1,500" and the cursor at 5, the comma is
    // dropped and counted before the cursor, giving "1500" with the cursor at 4. It looks at
    // single characters, not at the whole number: empty text is accepted too, so whoever reads the
    // field must cope with it.
    State validate(QString& input, int& pos) const override
    {
        QString kept;
        int newPos = pos;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            // QChar::isDigit() is also true for digits of other scripts, so the bound of 128 keeps
            // just the ASCII 0 to 9.
            if (c.isDigit() && c.unicode() < 128)
                kept += c;
            else if (allowDot_ && c == QLatin1Char('.'))
                kept += c;
            else if (i < pos)
                --newPos;
        }
        input = kept;
        // Characters dropped after the cursor leave it where it was. The clamp keeps it inside the
        // shortened text even if the position handed in lay past the end.
        pos = std::clamp(newPos, 0, int(kept.size()));
        return Acceptable;
    }

private:
    bool allowDot_;
};

// A choice inside the scrolling form: the wheel scrolls the form and never changes the choice
// the pointer happens to pass over.
class FormComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // An ignored wheel event is offered to the parent widgets, which is how it reaches the scroll
    // area. The base class would step the current index instead.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

QLabel* label(const QString& text, QWidget* parent)
{
    return makeTextLabel(text, 13, QFont::DemiBold, QColor::fromRgba(AppColors::body), parent);
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    return makeTextLabel(text.toUpper(), 12, QFont::Bold, QColor::fromRgba(AppColors::muted), parent);
}

QLineEdit* field(const QString& name, const QString& hint, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(44);
    return e;
}

// Makes a field whose typed text is filtered by StripValidator. allowDot picks both the filter and
// the on-screen keyboard hint, so the two must stay in step: a keyboard with a dot on a field that
// drops dots would seem dead to the user.
QLineEdit* numberField(const QString& name, const QString& hint, bool allowDot, QWidget* parent)
{
    QLineEdit* e = field(name, hint, parent);
    e->setValidator(new StripValidator(allowDot, e));
    e->setInputMethodHints(allowDot ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
    selectAllOnFocus(e);
    return e;
}

// A labelled box holding one widget.
QWidget* box(QLabel* caption, QWidget* content, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    if (caption)
        c->addWidget(caption);
    c->addWidget(content);
    return w;
}

// A checkable button flips its own checked mark on a click, before the clicked handler runs. The
// handlers therefore write the choice into the state and call refresh(), which sets the marks from
// the state again. Without that, a tap on the chosen button would leave it unchecked with the
// state unchanged.
QPushButton* choice(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F8F9FC; color: #0D1B3E; border: 1px solid #E2E8F0; border-radius: 12px; padding: 0 10px; font-weight: 600; }"
        "QPushButton:checked { background: #0D1B3E; color: white; border-color: #0D1B3E; }"
        "QPushButton:focus { border: 2px solid #1A6E8A; }"));
    return b;
}

QString removeStyle()
{
    return QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 18px; min-height: 36px;"
                          " min-width: 36px; padding: 0; } QPushButton:hover, QPushButton:focus { background: #F1F5F9; }");
}

// A suggestion row's look; a style sheet is set only when the highlight changes, as setting
// one restyles the row.
void setRowLit(QPushButton* row, bool lit)
{
    // The property is invalid until the first call, so a new row gets its style even when lit is
    // false. After that, a call with the same value returns here.
    const QVariant was = row->property("lit");
    if (was.isValid() && was.toBool() == lit)
        return;
    row->setProperty("lit", lit);
    row->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; border: none; border-radius: 8px; text-align: left; padding: 0 10px; color: #0D1B3E; }"
        "QPushButton:hover { background: #F1F5F9; }")
                           .arg(lit ? QStringLiteral("#E0F2FE") : QStringLiteral("transparent")));
}

// Gives the text used to find the row of the unit lists. Just the shown choice falls back to
// "pcs"; the state's own unit is not changed by this.
QString unitLabelOf(const QString& unit)
{
    return ProductFormState::units().contains(unit) ? unit : QStringLiteral("pcs");
}

} // namespace

// The state is made first, because build() already reads it for the assignee field and the account
// chips. build() then makes the widgets, fillFields() puts the state's texts into them and
// refresh() settles what is shown. An item to edit wins over a product to restock when args holds
// both.
ProductFormSheet::ProductFormSheet(ProviderContainer& container, ProductFormArgs args, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , args_(std::move(args))
    , saver_(std::make_unique<ProductSave>())
{
    setObjectName(QStringLiteral("productFormSheet"));
    // White by palette, not a style sheet: a sheet on the root restyles every field and card
    // again when the form moves into its overlay.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    if (args_.item)
        state_ = ProductFormState::forEdit(*args_.item, args_.itemId);
    else if (args_.restockFrom)
        state_ = ProductFormState::forRestock(*args_.restockFrom);
    else
        state_ = ProductFormState::forNew();
    // Read once here. The handlers and refresh() go by these two flags: mayPay_ opens payment from
    // an account, mayCredit_ opens buying on credit.
    const PermissionService rights = container_.read(permissionServiceProvider);
    mayPay_ = rights.can(AppPermission::viewCashFlow);
    mayCredit_ = rights.can(AppPermission::manageDebt);
    // With the credit right alone, credit is the one way left to buy, and refresh() hides the pay
    // choice unless both rights are held. The user could not switch it on, so it is set here.
    if (!mayPay_ && mayCredit_)
        state_.onCredit = true;
    build();
    fillFields();
    refresh();
    // Later values only: the type already known was read above.
    if (!args_.item && !args_.restockFrom)
        QTimer::singleShot(0, name_, [n = QPointer<QLineEdit>(name_)] {
            // Runs on a later turn of the event loop, after the constructor has returned and the
            // caller could place the sheet. A form for editing or restocking does not take the
            // focus this way.
            if (n)
                n->setFocus();
        });
    // Drops the cached names so that itemNames() builds them from the new stock list at its next
    // call. The suggestions on screen are copies and stay as they are until the next refresh.
    container_.listen(inventoryProvider, this, [this](const auto&, const auto&) { itemNames_.reset(); });
    // The business type may arrive or change while the form is open. It steers labels, hints and
    // which sections show, so refresh() runs even when the new state carries no value.
    container_.listen(currentBusinessTypeProvider, this, [this](const auto&, const auto& next) {
        if (next.hasValue())
            state_.applyBusinessType(*next.value());
        refresh();
    });
}

// Starts the guided tour the first time the sheet is shown for a new product. Editing and
// restocking skip it.
void ProductFormSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourAsked_ || args_.item || args_.restockFrom)
        return;
    // Set before the tour is asked for, as a widget gets a show event again each time it is hidden
    // and shown.
    tourAsked_ = true;
    const auto step = [](const char* target, QString title, QString text, QList<QPointer<QLineEdit>> inputs,
                          QList<QPointer<QWidget>> focus = {}) {
        TourStep s;
        s.target = QString::fromLatin1(target);
        s.title = std::move(title);
        s.description = std::move(text);
        s.inputControllers = std::move(inputs);
        s.focusNodes = std::move(focus);
        return s;
    };
    // The target names must match those given to PageTour::setTarget() in build(): the name field,
    // the box around the prices, the box around quantity and reorder point, and the save button. A
    // name changed in one place has to change in the other.
    const QList<TourStep> steps {
        step("product_form_tour_name", tr2("Name It", "Ipe Jina"),
            tr2("Type the product or service name — search results will suggest one as you type.",
                "Andika jina la bidhaa au huduma — matokeo yataonyesha mapendekezo unapoandika."),
            { name_ }),
        step("product_form_tour_price", tr2("Set the Price", "Weka Bei"),
            tr2("Type how much you sell it for.", "Andika bei unayouzia."), { sell_ }),
        step("product_form_tour_stock", tr2("Set the Stock", "Weka Kiasi"),
            tr2("Adjust the quantity and reorder point if they're not right.",
                "Badilisha idadi na kikomo cha kuagiza kama si sahihi."),
            { quantity_, reorder_ }, { quantity_, reorder_ }),
        step("product_form_tour_save", tr2("Save It", "Hifadhi"),
            tr2("Once it looks right, tap here to add it.", "Ikiwa sahihi, bonyeza hapa kuongeza."), {}),
    };
    // The journey goes on from the stock page to sales once the whole tour was followed.
    OverlayHost* host = OverlayHost::of(this);
    // The page under the overlay may be something other than a RouterView, or there may be no host
    // at all. The router pointer is then null and the step to the next page does nothing. Both
    // router and sheet are held weakly, since either may be gone when the tour ends.
    auto* view = host ? qobject_cast<RouterView*>(host->page()) : nullptr;
    QPointer<Router> router(view ? &view->router() : nullptr);
    QPointer<ProductFormSheet> self(this);
    PageTour::maybeAutoStart(this, TourKeys::productForm, steps, [self, router] {
        if (self)
            OnboardingJourney::advanceFrom(self, QStringLiteral("/inventory"), QStringLiteral("/sales"),
                [router](const QString& path) {
                    if (router)
                        router->go(path);
                });
    });
}

// The builder holds a copy of args but just the address of the container, so the container must
// still exist when the sheet is built.
void ProductFormSheet::open(QWidget* context, ProviderContainer& container, ProductFormArgs args)
{
    ProviderContainer* c = &container;
    openAppSheet(context, [c, args]() -> QWidget* { return new ProductFormSheet(*c, args); });
}

// Empty while the type is not known yet. Callers pass that on to the layout rules and the business
// config as it is, and the listener set in the constructor refreshes the form once a type arrives.
QString ProductFormSheet::businessType() const
{
    const auto value = container_.read(currentBusinessTypeProvider);
    return value.hasValue() ? *value.value() : QString();
}

// Makes the widgets for every mode once; refresh() later hides those that do not fit. The handlers
// reach other widgets through members, some of which are made further down, which works because a
// handler first runs when the user acts. Text fields are connected to textEdited, which setText()
// does not emit, so filling the form from the state never writes back into it.
void ProductFormSheet::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new SheetHandle(this));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 8);
    title_ = makeTextLabel({}, 20, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
    title_->setObjectName(QStringLiteral("productFormTitleLabel"));
    title_->setWordWrap(true);
    header->addWidget(title_, 1);
    auto* close = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 20, QColor::fromRgba(AppColors::navy)), {}, this);
    close->setObjectName(QStringLiteral("productFormCloseButton"));
    close->setAccessibleName(tr2("Close", "Funga"));
    close->setFlat(true);
    close->setFixedSize(40, 40);
    close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 20px; }"
                                        "QPushButton:hover, QPushButton:focus { background: #F1F5F9; }"));
    // The cross closes the sheet directly and does not go through finish(), so args_.onDone is not
    // called for it.
    connect(close, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    header->addWidget(close);
    outer->addLayout(header);

    auto* scroll = new FittingScrollArea(this);
    scroll->setObjectName(QStringLiteral("productFormScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, as setWidget() below takes ownership of it.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("productFormBody"));
    body->setAutoFillBackground(true);
    auto* c = new QVBoxLayout(body);
    c->setContentsMargins(20, 4, 20, 32);
    c->setSpacing(12);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Type chips.
    typeChips_ = new QWidget(body);
    auto* chipRow = new QHBoxLayout(typeChips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    // refresh() walks typeButtons_ beside its own chipTypes array, so the order of types must be
    // the same in both. Perishable has no chip here: the stock chip and the check box further down
    // cover it.
    for (ProductType t : { ProductType::stock, ProductType::manufactured, ProductType::service }) {
        QPushButton* b = choice(S::typeName(t), QStringLiteral("typeChip%1Button").arg(int(t)), typeChips_);
        connect(b, &QPushButton::clicked, this, [this, t] {
            state_.tapType(t);
            refresh();
        });
        typeButtons_.push_back(b);
        chipRow->addWidget(b, 1);
    }
    c->addWidget(typeChips_);

    nameLabel_ = label({}, body);
    name_ = field(QStringLiteral("productNameLineEdit"), {}, body);
    PageTour::setTarget(name_, QStringLiteral("product_form_tour_name"));
    // The whole form is refreshed on each keystroke, because the suggestions under the name are
    // searched there.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_.name = t;
        refresh();
    });
    c->addWidget(box(nameLabel_, name_, body));

    // Suggestion rows take no focus: a click keeps the name field focused and the rows shown.
    const auto suggestionBox = [&](const QString& name, const QString& heading, QList<QPushButton*>& rows, int offset) {
        // The five rows are made once and reused: refresh() gives them text and hides those
        // without a match. A plain QWidget paints a style sheet background once
        // WA_StyledBackground is set, and the "#name" selector keeps the border off the labels and
        // buttons inside.
        auto* boxWidget = new QWidget(body);
        boxWidget->setObjectName(name);
        boxWidget->setAttribute(Qt::WA_StyledBackground);
        boxWidget->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }").arg(name));
        auto* col = new QVBoxLayout(boxWidget);
        col->setContentsMargins(8, 8, 8, 8);
        col->setSpacing(2);
        QLabel* head = makeTextLabel(heading, 12, QFont::Bold, QColor::fromRgba(AppColors::muted), boxWidget);
        head->setWordWrap(true);
        col->addWidget(head);
        for (int i = 0; i < 5; ++i) {
            auto* row = new QPushButton(boxWidget);
            row->setObjectName(name + QStringLiteral("Row%1Button").arg(i));
            row->setFocusPolicy(Qt::NoFocus);
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(40);
            // Both boxes share one numbering: 0 to 4 are stock items, 5 to 9 catalog products. The
            // third catalog row sends 5 + 2 = 7, which pickSuggestion() turns back into
            // catalogShown_[2].
            connect(row, &QPushButton::clicked, this, [this, i, offset] { pickSuggestion(offset + i); });
            rows.push_back(row);
            col->addWidget(row);
        }
        c->addWidget(boxWidget);
        return boxWidget;
    };
    existingBox_ = suggestionBox(QStringLiteral("existingMatchesBox"),
        tr2("Already in your inventory — restock?", "Tayari kwenye stoo yako — ongeza tena?"), existingRows_, 0);
    catalogBox_ = suggestionBox(QStringLiteral("catalogMatchesBox"),
        tr2("Found in product catalog — tap to fill in", "Imeonekana kwenye katalogi — gusa kujaza"), catalogRows_, 5);
    // eventFilter() follows the focus of this field and turns Up, Down and Enter into moves
    // through the rows above.
    name_->installEventFilter(this);

    restockBanner_ = new QWidget(body);
    restockBanner_->setObjectName(QStringLiteral("restockBanner"));
    restockBanner_->setAttribute(Qt::WA_StyledBackground);
    restockBanner_->setStyleSheet(QStringLiteral("#restockBanner { background: #E0F2FE; border-radius: 12px; }"));
    auto* bannerRow = new QHBoxLayout(restockBanner_);
    bannerRow->setContentsMargins(12, 8, 8, 8);
    restockText_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::tertiary), restockBanner_);
    restockText_->setWordWrap(true);
    bannerRow->addWidget(restockText_, 1);
    auto* leave = new QPushButton(tr2("New product", "Bidhaa mpya"), restockBanner_);
    leave->setObjectName(QStringLiteral("leaveRestockButton"));
    leave->setProperty("variant", QStringLiteral("text"));
    connect(leave, &QPushButton::clicked, this, [this] {
        // leaveRestock() changes values behind the text fields, so fillFields() must run before
        // refresh(), or the fields would go on showing the restocked item.
        state_.leaveRestock();
        fillFields();
        refresh();
    });
    bannerRow->addWidget(leave);
    c->addWidget(restockBanner_);

    assigneeField_ = new AssignedToField(container_, state_.assignee, [this] { pickAssignee(); }, body);
    assigneeBox_ = box(label(tr2("Assigned to (optional)", "Amepangiwa kwa (hiari)"), body), assigneeField_, body);
    c->addWidget(assigneeBox_);

    billingBox_ = new QWidget(body);
    auto* billingColumn = new QVBoxLayout(billingBox_);
    billingColumn->setContentsMargins(0, 0, 0, 0);
    billingColumn->addWidget(label(tr2("Billing", "Malipo"), billingBox_));
    auto* billingRow = new QHBoxLayout;
    const std::pair<const char*, QString> cycles[] = { { "once", tr2("One-time", "Mara moja") },
        { "weekly", tr2("Weekly", "Kila wiki") }, { "monthly", tr2("Monthly", "Kila mwezi") } };
    for (const auto& [value, text] : cycles) {
        const QString v = QString::fromLatin1(value);
        QPushButton* b = choice(text, QStringLiteral("billing_%1Button").arg(v), billingBox_);
        // refresh() compares this property with state_.billingCycle. The button's text is
        // translated, so it cannot serve as the value.
        b->setProperty("cycle", v);
        connect(b, &QPushButton::clicked, this, [this, v] {
            state_.billingCycle = v;
            refresh();
        });
        billingButtons_.push_back(b);
        billingRow->addWidget(b, 1);
    }
    billingColumn->addLayout(billingRow);
    billingNote_ = makeTextLabel(tr2("Recurring — Sales will suggest how many unpaid periods a customer owes.",
                                     "Ya kujirudia — Mauzo yataonyesha vipindi ambavyo mteja hajalipa."),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), billingBox_);
    billingNote_->setWordWrap(true);
    billingColumn->addWidget(billingNote_);
    c->addWidget(billingBox_);

    // Category and unit.
    auto* catRow = new QHBoxLayout;
    catRow->setSpacing(12);
    category_ = new QPushButton(body);
    category_->setObjectName(QStringLiteral("categoryButton"));
    category_->setMinimumHeight(44);
    category_->setProperty("variant", QStringLiteral("outlined"));
    category_->setCursor(Qt::PointingHandCursor);
    connect(category_, &QPushButton::clicked, this, [this] { pickCategory(); });
    catRow->addWidget(box(label(tr2("Category", "Kategoria"), body), category_, body), 1);
    unitLabel_ = label({}, body);
    unit_ = new FormComboBox(body);
    unit_->setObjectName(QStringLiteral("unitComboBox"));
    unit_->addItems(ProductFormState::units());
    unit_->setMinimumHeight(44);
    // activated comes from a choice by the user and not from setCurrentIndex(), so refresh() can
    // set the row without landing here. Row i is entry i of units(), because the list was filled
    // from it in order.
    connect(unit_, &QComboBox::activated, this, [this](int i) {
        state_.unit = ProductFormState::units().value(i);
        refresh();
    });
    unitBox_ = box(unitLabel_, unit_, body);
    catRow->addWidget(unitBox_, 1);
    c->addLayout(catRow);

    // SKU with its scan button.
    skuBox_ = new QWidget(body);
    auto* skuColumn = new QVBoxLayout(skuBox_);
    skuColumn->setContentsMargins(0, 0, 0, 0);
    skuColumn->addWidget(label(QStringLiteral("SKU / ") + tr2("Barcode", "Nambari") + tr2(" (optional)", " (hiari)"), skuBox_));
    auto* skuRow = new QHBoxLayout;
    sku_ = field(QStringLiteral("skuLineEdit"), QStringLiteral("e.g. ABC-001"), skuBox_);
    // A capitalisation hint only: typed text is kept as typed.
    sku_->setInputMethodHints(Qt::ImhPreferUppercase);
    connect(sku_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.sku = t; });
    skuRow->addWidget(sku_, 1);
    auto* scan = new QPushButton(MaterialIcons::icon(QStringLiteral("qr_code_scanner"), 20, QColor::fromRgba(AppColors::navy)), {}, skuBox_);
    scan->setObjectName(QStringLiteral("scanSkuButton"));
    scan->setAccessibleName(tr2("Scan Product Barcode", "Skani Nambari ya Bidhaa"));
    scan->setFixedSize(44, 44);
    scan->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E2E8F0; border-radius: 12px;"
                                       " min-height: 0; padding: 0; } QPushButton:focus { border: 2px solid #1A6E8A; }"));
    connect(scan, &QPushButton::clicked, this, [this] { scanSku(); });
    skuRow->addWidget(scan);
    skuColumn->addLayout(skuRow);
    c->addWidget(skuBox_);

    perishable_ = new QCheckBox(tr2("Perishable (has an expiry date)", "Inaharibika (ina tarehe ya mwisho)"), body);
    perishable_->setObjectName(QStringLiteral("perishableCheckBox"));
    // Unlike activated on the lists, toggled also fires for setChecked(). refresh() therefore
    // blocks this box's signals while it sets the mark, or it would call back into this handler.
    connect(perishable_, &QCheckBox::toggled, this, [this](bool on) {
        state_.setPerishable(on, BusinessProductConfig::forBusinessType(businessType()).showExpiryDate);
        refresh();
    });
    c->addWidget(perishable_);

    expiryBox_ = new QWidget(body);
    auto* expiryColumn = new QVBoxLayout(expiryBox_);
    expiryColumn->setContentsMargins(0, 0, 0, 0);
    expiryLabel_ = label({}, expiryBox_);
    expiryColumn->addWidget(expiryLabel_);
    auto* expiryRow = new QHBoxLayout;
    expiry_ = new QPushButton(expiryBox_);
    expiry_->setObjectName(QStringLiteral("expiryDateButton"));
    expiry_->setMinimumHeight(44);
    expiry_->setProperty("variant", QStringLiteral("outlined"));
    connect(expiry_, &QPushButton::clicked, this, [this] { pickExpiry(); });
    expiryRow->addWidget(expiry_, 1);
    expiryClear_ = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 18, QColor::fromRgba(AppColors::muted)), {}, expiryBox_);
    expiryClear_->setObjectName(QStringLiteral("expiryClearButton"));
    expiryClear_->setAccessibleName(tr2("Clear", "Futa"));
    expiryClear_->setFixedSize(44, 44);
    expiryClear_->setFlat(true);
    connect(expiryClear_, &QPushButton::clicked, this, [this] {
        state_.expiry.reset();
        refresh();
    });
    expiryRow->addWidget(expiryClear_);
    expiryColumn->addLayout(expiryRow);
    c->addWidget(expiryBox_);

    const auto textBox = [&](QLineEdit*& edit, QWidget*& holder, const QString& name, const QString& caption,
                             const QString& hint, QString ProductFormState::*member) {
        // edit and holder refer to the sheet's own member pointers, which are filled here. The
        // member pointer says which text of the state the typing goes to, and is captured by value
        // as the handler outlives build(). These four fields store their text without a refresh.
        edit = field(name, hint, body);
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& t) { state_.*member = t; });
        holder = box(label(caption, body), edit, body);
        c->addWidget(holder);
    };
    const QString optional = tr2(" (optional)", " (hiari)");
    textBox(batch_, batchBox_, QStringLiteral("batchLineEdit"), tr2("Batch Number", "Nambari ya Kundi") + optional,
        QStringLiteral("e.g. BN-2024-001"), &ProductFormState::batch);
    textBox(brand_, brandBox_, QStringLiteral("brandLineEdit"), tr2("Brand", "Chapa") + optional,
        QStringLiteral("e.g. Samsung, Dawa Ltd"), &ProductFormState::brand);
    textBox(warranty_, warrantyBox_, QStringLiteral("warrantyLineEdit"), tr2("Warranty Period", "Kipindi cha Dhamana") + optional,
        tr2("e.g. 12 months", "k.m. miezi 12"), &ProductFormState::warranty);
    textBox(reason_, reasonBox_, QStringLiteral("returnReasonLineEdit"),
        tr2("Return Reason (optional)", "Sababu ya Urejesho (hiari)"), tr2("e.g. Defective, Wrong item", "k.m. Kasoro, Bidhaa isiyofaa"),
        &ProductFormState::returnReason);

    // Bill of materials.
    bomBox_ = new QWidget(body);
    auto* bomColumn = new QVBoxLayout(bomBox_);
    bomColumn->setContentsMargins(0, 8, 0, 0);
    bomColumn->setSpacing(8);
    bomColumn->addWidget(sectionLabel(tr2("Bill of Materials", "Orodha ya Malighafi"), bomBox_));
    bomColumn->addWidget(makeTextLabel(tr2("What goes into making one batch?", "Ni nini kinachohitajika kutengeneza kundi moja?"),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), bomBox_));
    bomColumn->addWidget(label(tr2("Raw Materials / Ingredients", "Malighafi / Viungo"), bomBox_));
    ingredientCards_ = new QVBoxLayout;
    ingredientCards_->setSpacing(8);
    bomColumn->addLayout(ingredientCards_);
    auto* addIngredient = new QPushButton(tr2("Add ingredient", "Ongeza kiungo"), bomBox_);
    addIngredient->setObjectName(QStringLiteral("addIngredientButton"));
    addIngredient->setProperty("variant", QStringLiteral("outlined"));
    // A new entry goes to the end and the cards are remade to match. This can happen right inside
    // the click, as the button is not part of a card; the remove buttons on the cards have to put
    // it off.
    connect(addIngredient, &QPushButton::clicked, this, [this] {
        state_.ingredients.push_back({});
        rebuildBomCards();
        refresh();
    });
    bomColumn->addWidget(addIngredient);
    bomColumn->addWidget(label(tr2("Other Costs per Batch", "Gharama Nyingine kwa Kundi"), bomBox_));
    bomColumn->addWidget(makeTextLabel(tr2("e.g. electricity, labour, gas", "k.m. umeme, kazi, gesi"), 12, QFont::Normal,
        QColor::fromRgba(AppColors::muted), bomBox_));
    overheadCards_ = new QVBoxLayout;
    overheadCards_->setSpacing(8);
    bomColumn->addLayout(overheadCards_);
    auto* addCost = new QPushButton(tr2("Add cost", "Ongeza gharama"), bomBox_);
    addCost->setObjectName(QStringLiteral("addOverheadButton"));
    addCost->setProperty("variant", QStringLiteral("outlined"));
    connect(addCost, &QPushButton::clicked, this, [this] {
        state_.overheads.push_back({});
        rebuildBomCards();
        refresh();
    });
    bomColumn->addWidget(addCost);
    batchYield_ = numberField(QStringLiteral("batchYieldLineEdit"), QStringLiteral("100"), true, bomBox_);
    connect(batchYield_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_.batchYield.edit(t);
        refresh();
    });
    const QColor muted = QColor::fromRgba(AppColors::muted);
    // Inside this lambda the parameter named field hides the helper function field(). Adding the
    // passed widget to the layout moves it from bomBox_ into the new holder.
    const auto noted = [this, muted](const QString& caption, const QString& note, QWidget* field) {
        auto* w = new QWidget(bomBox_);
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        col->addWidget(label(caption, w));
        QLabel* n = makeTextLabel(note, 12, QFont::Normal, muted, w);
        n->setWordWrap(true);
        col->addWidget(n);
        col->addWidget(field);
        return w;
    };
    // The made good's unit: the same unit as the list above, chosen here beside its yield.
    batchUnit_ = new FormComboBox(bomBox_);
    batchUnit_->setObjectName(QStringLiteral("batchUnitComboBox"));
    batchUnit_->addItems(ProductFormState::units());
    batchUnit_->setMinimumHeight(44);
    connect(batchUnit_, &QComboBox::activated, this, [this](int i) {
        // Writes the same state_.unit as the other unit list; the refresh then moves both lists to
        // that row.
        state_.unit = ProductFormState::units().value(i);
        refresh();
    });
    auto* yieldRow = new QHBoxLayout;
    yieldRow->setSpacing(12);
    yieldRow->addWidget(noted(tr2("Batch yield *", "Matokeo ya kundi *"),
                            tr2("Units produced per batch", "Vipande vinavyotengenezwa kwa kundi"), batchYield_), 1);
    yieldRow->addWidget(noted(tr2("Unit", "Kitengo"),
                            tr2("Finished product unit", "Kitengo cha bidhaa iliyotengenezwa"), batchUnit_), 1);
    bomColumn->addLayout(yieldRow);
    batchReorder_ = numberField(QStringLiteral("batchReorderLineEdit"), QStringLiteral("5"), false, bomBox_);
    connect(batchReorder_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_.reorder = t;
        // The two reorder fields show one value, and each handler copies its text to the other.
        // setText() does not emit textEdited, so the copy does not bounce back: typing 12 here
        // sets the other field to 12 and ends there.
        if (reorder_->text() != t)
            reorder_->setText(t);
    });
    bomColumn->addWidget(noted(tr2("Reorder point", "Kikomo"),
        tr2("Alert me when finished stock drops to this level.",
            "Nitaarifiwe stoo ya bidhaa iliyokamilika inapofika kikomo hiki."),
        batchReorder_));
    bomStrip_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::tertiary), bomBox_);
    bomStrip_->setObjectName(QStringLiteral("bomCostStripLabel"));
    bomStrip_->setWordWrap(true);
    bomStrip_->setStyleSheet(QStringLiteral("background: #E0F2FE; border-radius: 10px; padding: 8px;"));
    bomColumn->addWidget(bomStrip_);
    c->addWidget(bomBox_);

    // Pricing.
    pricingLabel_ = sectionLabel({}, body);
    c->addWidget(pricingLabel_);
    auto* priceBox = new QWidget(body);
    auto* priceRow = new QHBoxLayout(priceBox);
    priceRow->setContentsMargins(0, 0, 0, 0);
    priceRow->setSpacing(12);
    PageTour::setTarget(priceBox, QStringLiteral("product_form_tour_price"));
    buy_ = numberField(QStringLiteral("buyingPriceLineEdit"), QStringLiteral("0"), true, body);
    // The text goes through edit() and not straight into shown, because forSave() returns the
    // stored value until edited is set. A price stored as 10.456 and shown as 10.46 is saved as
    // 10.456 while untouched; once the user types 11, "11" is saved.
    connect(buy_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_.buy.edit(t);
        refresh();
    });
    buyBox_ = box(label(tr2("Buying price", "Bei ya kununua"), body), buy_, body);
    priceRow->addWidget(buyBox_, 1);
    sellLabel_ = label({}, body);
    sell_ = numberField(QStringLiteral("sellingPriceLineEdit"), QStringLiteral("0"), true, body);
    connect(sell_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_.sell.edit(t);
        refresh();
    });
    priceRow->addWidget(box(sellLabel_, sell_, body), 1);
    c->addWidget(priceBox);
    serviceNote_ = makeTextLabel({}, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), body);
    serviceNote_->setObjectName(QStringLiteral("serviceNoteLabel"));
    serviceNote_->setWordWrap(true);
    c->addWidget(serviceNote_);
    profit_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::success), body);
    profit_->setObjectName(QStringLiteral("profitStripLabel"));
    c->addWidget(profit_);

    // Selling units (bulk or wholesale packs).
    unitsBox_ = new QWidget(body);
    auto* unitsColumn = new QVBoxLayout(unitsBox_);
    unitsColumn->setContentsMargins(0, 8, 0, 0);
    unitsColumn->setSpacing(8);
    unitsColumn->addWidget(sectionLabel(tr2("Selling Units", "Vitengo vya Mauzo"), unitsBox_));
    unitsColumn->addWidget(makeTextLabel(tr2("Define bulk / wholesale units (e.g. Dozen, Carton)",
                                             "Ongeza vitengo vikubwa (k.m. Dazani, Kartoni)"),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), unitsBox_));
    unitCards_ = new QVBoxLayout;
    unitCards_->setSpacing(8);
    unitsColumn->addLayout(unitCards_);
    auto* addUnit = new QPushButton(MaterialIcons::icon(QStringLiteral("add"), 18, QColor::fromRgba(AppColors::navy)),
        tr2("Add selling unit", "Ongeza kitengo"), unitsBox_);
    addUnit->setObjectName(QStringLiteral("addSellingUnitButton"));
    addUnit->setProperty("variant", QStringLiteral("outlined"));
    connect(addUnit, &QPushButton::clicked, this, [this] {
        state_.sellingUnits.push_back({ {}, QStringLiteral("1"), {}, 0 });
        rebuildUnitCards();
        refresh();
    });
    unitsColumn->addWidget(addUnit);
    c->addWidget(unitsBox_);

    // Stock.
    stockBox_ = new QWidget(body);
    auto* stockColumn = new QVBoxLayout(stockBox_);
    stockColumn->setContentsMargins(0, 8, 0, 0);
    stockColumn->setSpacing(10);
    stockSection_ = sectionLabel({}, stockBox_);
    stockColumn->addWidget(stockSection_);
    auto* qtyBox = new QWidget(stockBox_);
    auto* qtyRow = new QHBoxLayout(qtyBox);
    qtyRow->setContentsMargins(0, 0, 0, 0);
    qtyRow->setSpacing(12);
    PageTour::setTarget(qtyBox, QStringLiteral("product_form_tour_stock"));
    quantityLabel_ = label({}, stockBox_);
    // Stock is fractional: digits and "." as in prices.
    quantity_ = numberField(QStringLiteral("stockQuantityLineEdit"), QStringLiteral("1"), true, stockBox_);
    connect(quantity_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_.stock = t;
        refresh();
    });
    qtyRow->addWidget(box(quantityLabel_, quantity_, stockBox_), 1);
    reorder_ = numberField(QStringLiteral("reorderPointLineEdit"), QStringLiteral("5"), false, stockBox_);
    connect(reorder_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_.reorder = t;
        if (batchReorder_->text() != t)
            batchReorder_->setText(t);
    });
    qtyRow->addWidget(box(label(tr2("Reorder point", "Kikomo"), stockBox_), reorder_, stockBox_), 1);
    stockColumn->addWidget(qtyBox);
    stockColumn->addWidget(makeTextLabel(tr2("Alert me when stock drops to the reorder point.",
                                             "Nitaarifiwe stoo inapofika kikomo cha kuagiza."),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), stockBox_));

    originBox_ = new QWidget(stockBox_);
    auto* originColumn = new QVBoxLayout(originBox_);
    originColumn->setContentsMargins(0, 8, 0, 0);
    originColumn->setSpacing(8);
    originColumn->addWidget(sectionLabel(tr2("Stock origin", "Asili ya Stoo"), originBox_));
    QLabel* question = makeTextLabel(tr2("Is this stock you already own, or a new purchase?",
                                         "Je, hii ni stoo uliyonayo tayari, au umenunua sasa?"),
        13, QFont::Normal, QColor::fromRgba(AppColors::body), originBox_);
    question->setWordWrap(true);
    originColumn->addWidget(question);
    auto* originRow = new QHBoxLayout;
    opening_ = choice(tr2("Already own", "Ninayo tayari"), QStringLiteral("openingStockButton"), originBox_);
    purchase_ = choice(tr2("New purchase", "Nimenunua sasa"), QStringLiteral("purchaseOriginButton"), originBox_);
    connect(opening_, &QPushButton::clicked, this, [this] {
        state_.setStockOrigin(QStringLiteral("opening"));
        refresh();
    });
    connect(purchase_, &QPushButton::clicked, this, [this] {
        state_.setStockOrigin(QStringLiteral("purchase"));
        // The pay choice is hidden without the right to pay, so credit is set here for the user.
        // It comes after setStockOrigin() so that it has the last word.
        if (!mayPay_)
            state_.onCredit = true;
        refresh();
    });
    originRow->addWidget(opening_, 1);
    originRow->addWidget(purchase_, 1);
    originColumn->addLayout(originRow);

    payBox_ = new QWidget(originBox_);
    auto* payRow = new QHBoxLayout(payBox_);
    payRow->setContentsMargins(0, 0, 0, 0);
    paidInFull_ = choice(tr2("Paid in full", "Kulipwa kikamilifu"), QStringLiteral("paidInFullButton"), payBox_);
    paidInFull_->setToolTip(tr2("Deduct from account", "Toa kutoka akaunti"));
    onCredit_ = choice(tr2("On credit", "Kwa mkopo"), QStringLiteral("onCreditButton"), payBox_);
    onCredit_->setToolTip(tr2("Record as payable", "Rekodi kama deni"));
    connect(paidInFull_, &QPushButton::clicked, this, [this] {
        state_.onCredit = false;
        refresh();
    });
    connect(onCredit_, &QPushButton::clicked, this, [this] {
        state_.onCredit = true;
        refresh();
    });
    payRow->addWidget(paidInFull_, 1);
    payRow->addWidget(onCredit_, 1);
    originColumn->addWidget(payBox_);

    creditBox_ = new QWidget(originBox_);
    auto* creditColumn = new QVBoxLayout(creditBox_);
    creditColumn->setContentsMargins(0, 0, 0, 0);
    creditColumn->setSpacing(8);
    creditColumn->addWidget(sectionLabel(tr2("Supplier", "Msambazaji"), creditBox_));
    supplier_ = new CustomerPickerField(customerPickerServices(container_), creditBox_);
    supplier_->setObjectName(QStringLiteral("supplierPickerField"));
    supplier_->onChanged = [this](const std::optional<PickerCustomer>& picked) {
        // The field shows what its owner gives it.
        supplier_->setCustomer(picked);
        if (!picked) {
            state_.supplier.reset();
        } else {
            // Just id, name and phone are carried over from the picker. The other fields of this
            // Customer keep their defaults, so do not read more than these three from
            // state_.supplier.
            Customer::Fields f;
            f.id = picked->id;
            f.name = picked->name;
            f.phone = picked->phone;
            state_.supplier = Customer(f);
        }
        refresh();
    };
    creditColumn->addWidget(supplier_);
    paidNow_ = numberField(QStringLiteral("amountPaidNowLineEdit"), QStringLiteral("0"), false, creditBox_);
    // The amount decides whether the account chips show, as a part paid now needs an account to
    // come from. Hence the refresh on each keystroke.
    connect(paidNow_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_.supplierPaid = t;
        refresh();
    });
    creditColumn->addWidget(box(label(tr2("Amount paid now", "Kiasi kilicholipwa sasa"), creditBox_), paidNow_, creditBox_));
    creditColumn->addWidget(makeTextLabel(tr2("Leave as 0 if the whole purchase is on credit.",
                                              "Acha 0 kama ununuzi wote ni wa mkopo."),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), creditBox_));
    originColumn->addWidget(creditBox_);

    chipsBox_ = new QWidget(originBox_);
    auto* chipsColumn = new QVBoxLayout(chipsBox_);
    chipsColumn->setContentsMargins(0, 0, 0, 0);
    PaymentAccountChips::Options o;
    // The spec is handed to activate(), which takes it by value because it goes on after this
    // callback has returned.
    o.onActivateMethod = [this](const PaymentMethodSpec& spec) { activate(spec); };
    chips_ = new PaymentAccountChips(container_,
        state_.paymentAccountId.isEmpty() ? std::nullopt : std::optional<QString>(state_.paymentAccountId),
        [this](const CashAccount& a) {
            // The state keeps the account's id and the chips are told their selection from here,
            // as refresh() does not set it.
            state_.paymentAccountId = a.id();
            chips_->setSelection(a.id());
            refresh();
        },
        o, chipsBox_);
    chipsColumn->addWidget(chips_);
    originColumn->addWidget(chipsBox_);
    preview_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), originBox_);
    preview_->setObjectName(QStringLiteral("purchasePreviewLabel"));
    preview_->setWordWrap(true);
    originColumn->addWidget(preview_);
    stockColumn->addWidget(originBox_);
    c->addWidget(stockBox_);

    returnBox_ = new QWidget(body);
    auto* returnColumn = new QVBoxLayout(returnBox_);
    returnColumn->setContentsMargins(0, 8, 0, 0);
    returnColumn->addWidget(sectionLabel(tr2("Quantity Returned", "Kiasi Kilichorudishwa"), returnBox_));
    returned_ = numberField(QStringLiteral("quantityReturnedLineEdit"), QStringLiteral("1"), true, returnBox_);
    // Writes the same state_.stock as the quantity field of the stock section. fillFields() gives
    // both fields that one text.
    connect(returned_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.stock = t; });
    returnColumn->addWidget(returned_);
    c->addWidget(returnBox_);

    c->addSpacing(16);
    saveButton_ = new QPushButton(body);
    saveButton_->setObjectName(QStringLiteral("saveProductButton"));
    saveButton_->setFixedHeight(50);
    saveButton_->setCursor(Qt::PointingHandCursor);
    saveButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0D1B3E; color: white; border-radius: 12px; font-weight: 700; font-size: 15px; }"
        "QPushButton:disabled { background: rgba(13, 27, 62, 102); }"));
    PageTour::setTarget(saveButton_, QStringLiteral("product_form_tour_save"));
    // The task that save() returns is dropped here, as with the pickers. A QCoro coroutine starts
    // at once and runs on without its task object, so nothing waits for it and the sheet may be
    // gone when it resumes. That is why these coroutines guard the sheet with a QPointer.
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    c->addWidget(saveButton_);
    c->addStretch(1);
}

// The text fields from the state (a pre-fill, a restock switch); typing never comes back here.
void ProductFormSheet::fillFields()
{
    // Skips fields that already hold the text, since setText() moves the cursor to the end and
    // clears the undo history.
    const auto set = [](QLineEdit* e, const QString& t) {
        if (e->text() != t)
            e->setText(t);
    };
    set(name_, state_.name);
    set(sku_, state_.sku);
    set(batch_, state_.batch);
    set(brand_, state_.brand);
    set(warranty_, state_.warranty);
    set(reason_, state_.returnReason);
    set(buy_, state_.buy.shown);
    set(sell_, state_.sell.shown);
    set(quantity_, state_.stock);
    set(returned_, state_.stock);
    set(reorder_, state_.reorder);
    set(batchReorder_, state_.reorder);
    set(paidNow_, state_.supplierPaid);
    set(batchYield_, state_.batchYield.shown);
    // The cards' fields are not set one by one: the cards are remade and take their texts from the
    // state.
    rebuildBomCards();
    rebuildUnitCards();
    assigneeField_->setAssigneeId(state_.assignee);
}

// Brings the widgets in line with the state and may be called at any time after build(). It leaves
// the texts of the input fields alone, so the cursor does not jump while the user types. Besides
// the widgets it changes existingShown_ and catalogShown_, which the key handling and
// pickSuggestion() read afterwards.
void ProductFormSheet::refresh()
{
    const QString type = businessType();
    const BusinessProductConfig& config = BusinessProductConfig::forBusinessType(type);
    const ProductFormState& s = state_;
    title_->setText(ProductFormLayout::title(s));
    typeChips_->setVisible(!s.isReturn());
    // Must keep the order in which build() made the chips, as button i is checked against entry i.
    // A perishable product lights the first chip, the one for stock.
    const ProductType chipTypes[] = { ProductType::stock, ProductType::manufactured, ProductType::service };
    for (int i = 0; i < typeButtons_.size(); ++i)
        typeButtons_[i]->setChecked(chipTypes[i] == s.type || (chipTypes[i] == ProductType::stock && s.type == ProductType::perishable));
    nameLabel_->setText(ProductFormLayout::nameLabel(s, type));
    name_->setPlaceholderText(ProductFormLayout::nameHint(s, type));
    {
        const bool focused = name_->hasFocus();
        // itemNames() is called just when suggestions are due, so the stock list is not
        // lower-cased for other refreshes. The matches are kept as copies: a click then takes the
        // item the row showed, even if the stock list has changed since.
        existingShown_ = s.suggesting(focused) ? s.existingMatches(itemNames(), focused) : std::vector<InventoryItem> {};
        const auto products = container_.read(masterProductsProvider);
        catalogShown_ = s.catalogMatches(products.hasValue() ? *products.value() : QList<MasterProduct> {}, focused);
        // Trimmed and lower-cased to find a full match. Typing " sugar" tags an item named "Sugar"
        // as a match, while "Sugar brown" can be listed without the tag.
        const QString query = s.name.trimmed().toLower();
        for (int i = 0; i < 5; ++i) {
            QPushButton* row = existingRows_[i];
            const bool shown = i < int(existingShown_.size());
            row->setVisible(shown);
            if (shown) {
                const InventoryItem& item = existingShown_[size_t(i)];
                QString text = item.name() + QStringLiteral("  ·  ") + S::quantityText(item.currentStock()) + QLatin1Char(' ') + item.unit();
                if (item.name().toLower() == query)
                    text += QStringLiteral("  ") + tr2("MATCH", "INAFANANA");
                row->setText(text);
                setRowLit(row, highlight_ == i);
            }
            QPushButton* crow = catalogRows_[i];
            const bool cshown = i < catalogShown_.size();
            crow->setVisible(cshown);
            if (cshown) {
                const MasterProduct& p = catalogShown_[i];
                crow->setText(LocalizationService::isSwahili() && !p.productNameSw.isEmpty() ? p.productNameSw : p.productName);
                // Catalog rows follow the stock rows in the shared numbering, so catalog row 0 is
                // lit when highlight_ is 5.
                setRowLit(crow, highlight_ == 5 + i);
            }
        }
        existingBox_->setVisible(!existingShown_.empty());
        catalogBox_->setVisible(!catalogShown_.isEmpty());
    }
    restockBanner_->setVisible(s.isRestock());
    restockText_->setText(ProductFormLayout::restockBanner(s));
    assigneeBox_->setVisible(s.isService());
    billingBox_->setVisible(s.isService());
    for (QPushButton* b : billingButtons_)
        b->setChecked(b->property("cycle").toString() == s.billingCycle);
    billingNote_->setVisible(s.billingCycle != QLatin1String("once"));
    category_->setText(s.categoryName.isEmpty() ? tr2("Select category", "Chagua kategoria") : s.categoryName);
    unitBox_->setVisible(!s.isReturn());
    unitLabel_->setText(s.isService() ? tr2("Billing unit", "Kitengo cha malipo") : tr2("Unit", "Kitengo"));
    {
        const QSignalBlocker block(unit_);
        unit_->setCurrentIndex(int(ProductFormState::units().indexOf(unitLabelOf(s.unit))));
        const QSignalBlocker blockBatch(batchUnit_);
        // Copies the row just set on unit_, so this line must come after it. Both lists are filled
        // from units() and share row numbers.
        batchUnit_->setCurrentIndex(unit_->currentIndex());
    }
    skuBox_->setVisible(!s.isReturn() && !s.isService());
    perishable_->setVisible(s.type == ProductType::stock || s.type == ProductType::perishable);
    {
        // Without the block, setChecked() would emit toggled, whose handler changes the type and
        // calls refresh() again from inside this one.
        const QSignalBlocker block(perishable_);
        perishable_->setChecked(s.type == ProductType::perishable);
    }
    expiryBox_->setVisible(ProductFormLayout::expiryShown(s, type));
    expiryLabel_->setText(ProductFormLayout::expiryRequired(s, type) ? tr2("Expiry Date *", "Tarehe ya Mwisho *")
                                                                     : tr2("Expiry Date (optional)", "Tarehe ya Mwisho (hiari)"));
    expiry_->setText(s.expiry ? s.expiry->toString(QStringLiteral("d/M/yyyy")) : tr2("Select date", "Chagua tarehe"));
    expiryClear_->setVisible(s.expiry.has_value());
    batchBox_->setVisible(!s.isReturn() && config.showBatchNumber);
    brandBox_->setVisible(!s.isReturn() && config.showBrand);
    warrantyBox_->setVisible(!s.isReturn() && config.showWarranty);
    reasonBox_->setVisible(s.isReturn());

    bomBox_->setVisible(s.isManufactured());
    unitsBox_->setVisible(!s.isReturn() && !s.isService());
    if (s.isManufactured()) {
        // The sums come from the same input object that the save gets, so the strip agrees with
        // it. The batch total is worked back from the cost per unit: 25 per unit at a yield of 100
        // reads as 2500 ÷ 100 = 25. The yield is shown without decimals, and the strip is hidden
        // while the cost per unit is 0.
        const ProductFormInput in = s.toInput();
        const double perUnit = in.bomCostPerUnit();
        bomStrip_->setVisible(perUnit > 0);
        const QString y = Money::fixed(in.bomBatchYield(), 0);
        const QString total = S::fmtAmount(perUnit * in.bomBatchYield());
        bomStrip_->setText(LocalizationService::isSwahili()
                ? QStringLiteral("Gharama ya kundi: %1  ÷  %2 vipande  =  %3 / kipande").arg(total, y, S::fmtAmount(perUnit))
                : QStringLiteral("Total batch cost: %1  ÷  %2 units  =  %3 / unit").arg(total, y, S::fmtAmount(perUnit)));
    }
    pricingLabel_->setText(ProductFormLayout::pricingLabel(s).toUpper());
    buyBox_->setVisible(!s.isReturn() && !s.isService() && !s.isManufactured());
    if (s.isReturn())
        sellLabel_->setText(tr2("Original Price (optional)", "Bei ya Awali (hiari)"));
    else if (s.isService())
        sellLabel_->setText(tr2("Price per ", "Bei kwa ") + s.unit + QStringLiteral(" *"));
    else
        sellLabel_->setText(tr2("Selling price *", "Bei ya kuuza *"));
    serviceNote_->setVisible(s.isService());
    serviceNote_->setText(ProductFormLayout::serviceNote(s));
    const auto profit = ProductFormLayout::profit(s);
    profit_->setVisible(profit.has_value() && !s.isService());
    // With no profit to show, the label is hidden above and its old text stays behind. A profit of
    // exactly 0 counts as green; red starts below it.
    if (profit) {
        profit_->setText(tr2("Profit: ", "Faida: ") + S::fmtAmount(profit->first) + QStringLiteral(" · ")
            + Money::fixed(profit->second, 1) + QLatin1Char('%'));
        profit_->setToolTip(QStringLiteral("TSh ") + Money::grouped(profit->first));
        profit_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(profit->first >= 0 ? S::Colors::green : S::Colors::red).name()));
    }

    const bool stockShown = ProductFormLayout::stockSectionShown(s, type);
    stockBox_->setVisible(stockShown);
    stockSection_->setText((s.isRestock() ? tr2("Quantity to add", "Kiasi cha kuongeza") : tr2("Stock", "Stoo")).toUpper());
    quantityLabel_->setText(s.isRestock() ? tr2("Add quantity", "Ongeza kiasi") : tr2("Quantity", "Kiasi"));
    // Without either money right there is no purchase to record.
    originBox_->setVisible(ProductFormLayout::originShown(s, type, mayPay_, mayCredit_));
    opening_->setChecked(s.stockOrigin == QLatin1String("opening"));
    purchase_->setChecked(s.stockOrigin == QLatin1String("purchase"));
    const bool purchase = s.stockOrigin == QLatin1String("purchase");
    // There is a choice between paying and credit just when the user holds both rights. With one
    // right alone the box is hidden and state_.onCredit must already have the value that fits.
    payBox_->setVisible(purchase && mayPay_ && mayCredit_);
    paidInFull_->setVisible(mayPay_);
    onCredit_->setVisible(mayCredit_);
    paidInFull_->setChecked(!s.onCredit);
    onCredit_->setChecked(s.onCredit);
    creditBox_->setVisible(purchase && s.onCredit && mayCredit_);
    // Tells whether part of a credit purchase is paid at once. With 20000 paid now, the supplier
    // box and the account chips both show; with 0 just the supplier does. A purchase paid in full
    // shows the chips whatever this amount is.
    const bool paysNow = s.toInput().supplierPaidVal() > 0;
    chipsBox_->setVisible(purchase && mayPay_ && (!s.onCredit || paysNow));
    preview_->setText(ProductFormLayout::purchasePreview(s));
    // Reads the text set on the line above, so the order matters. A purchase with nothing to
    // preview shows no empty line.
    preview_->setVisible(purchase && !preview_->text().isEmpty());
    returnBox_->setVisible(s.isReturn());

    // saving_ is set by save() before its wait, so this greys out the button and puts "…" on it
    // for as long as the save runs.
    saveButton_->setEnabled(!saving_);
    saveButton_->setText(saving_ ? QStringLiteral("…") : ProductFormLayout::buttonText(s));
}

// Throws the ingredient and cost cards away and makes them again from the state. Their handlers
// hold the row index i, so after an entry is added or removed the old cards would write to the
// wrong row. Call it after any change to the number of entries, and refresh() after it for the
// cost strip.
void ProductFormSheet::rebuildBomCards()
{
    // One model serves the unit lists of all ingredient cards, so a long bill does not fill one
    // per card. The sheet owns it, and it survives the cards being remade.
    if (!unitsModel_)
        unitsModel_ = new QStringListModel(ProductFormState::units(), this);
    // Made at the first rebuild and then reused: a single box moves into whichever card has its
    // name focused.
    if (!ingredientSuggest_) {
        // Rows take no focus: a click keeps the ingredient's name focused until the pick.
        ingredientSuggest_ = new QWidget(bomBox_);
        ingredientSuggest_->setObjectName(QStringLiteral("ingredientMatchesBox"));
        ingredientSuggest_->setAttribute(Qt::WA_StyledBackground);
        ingredientSuggest_->setStyleSheet(
            QStringLiteral("#ingredientMatchesBox { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
        auto* col = new QVBoxLayout(ingredientSuggest_);
        col->setContentsMargins(6, 6, 6, 6);
        col->setSpacing(2);
        // Four rows, as many as ingredientMatches() gives at most.
        for (int i = 0; i < 4; ++i) {
            auto* row = new QPushButton(ingredientSuggest_);
            row->setObjectName(QStringLiteral("ingredientMatchesBoxRow%1Button").arg(i));
            row->setFocusPolicy(Qt::NoFocus);
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(36);
            // Taken on press: the click gives focus to the scroll area, and the name field's
            // focus-out closes the list before a release could land on the row.
            connect(row, &QPushButton::pressed, this, [this, i] { pickIngredient(i); });
            ingredientRows_.push_back(row);
            col->addWidget(row);
        }
        ingredientSuggest_->hide();
    }
    // Cards are made when rows come or go, never on a keystroke; the shared box outlives them.
    ingredientSuggest_->hide();
    // The box may sit inside a card, and Qt deletes a widget's children with it. It has to move
    // back to bomBox_ before the cards are deleted below.
    ingredientSuggest_->setParent(bomBox_);
    // Means that no card has the box, so the next match places it anew. The views are emptied with
    // it, as they hold plain pointers into cards about to go.
    ingredientFocus_ = -1;
    ingredientViews_.clear();
    for (QVBoxLayout* layout : { ingredientCards_, overheadCards_})
        while (QLayoutItem* item = layout->takeAt(0)) {
            // takeAt() hands over just the layout item, not its widget, so the two are freed
            // separately. deleteLater() keeps the card alive until control is back in the event
            // loop.
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
    QWidget* parent = bomBox_;
    // A long bill shows its first cards at once and the rest a few per turn, so the form's
    // first frame does not wait for fifty cards.
    const quint64 generation = ++cardGeneration_;
    // The generation counter above goes up with each rebuild. A timer still waiting from an
    // earlier rebuild holds an older number, and addIngredientCardsFrom() then returns without
    // adding its cards to the new ones.
    const int first = std::min(int(state_.ingredients.size()), 10);
    for (int i = 0; i < first; ++i)
        addIngredientCard(i);
    if (first < state_.ingredients.size())
        QTimer::singleShot(0, this, [this, generation] { addIngredientCardsFrom(generation); });
    for (int i = 0; i < state_.overheads.size(); ++i) {
        auto* card = new QWidget(parent);
        card->setObjectName(QStringLiteral("overhead%1Card").arg(i + 1));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(makeTextLabel(tr2("Cost ", "Gharama ") + QString::number(i + 1), 13, QFont::Bold,
            QColor::fromRgba(AppColors::navy), card));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        column->addLayout(row);
        const ProductFormInput::OverheadEntry& e = state_.overheads[i];
        QLineEdit* desc = field(QStringLiteral("overhead%1DescLineEdit").arg(i + 1),
            tr2("e.g. Electricity, Labour", "k.m. Umeme, Kazi"), card);
        desc->setText(e.desc);
        QLineEdit* amount = numberField(QStringLiteral("overhead%1AmountLineEdit").arg(i + 1), QStringLiteral("0"), true, card);
        amount->setText(e.amountText);
        auto* remove = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 16, QColor::fromRgba(AppColors::muted)), {}, card);
        remove->setObjectName(QStringLiteral("overhead%1RemoveButton").arg(i + 1));
        remove->setAccessibleName(tr2("Remove", "Ondoa"));
        remove->setStyleSheet(removeStyle());
        row->addWidget(desc, 2);
        row->addWidget(amount, 1);
        row->addWidget(remove);
        connect(desc, &QLineEdit::textEdited, this, [this, i](const QString& t) { state_.overheads[i].desc = t; });
        // The amount feeds the batch cost, so it needs a refresh; the description next to it does
        // not and just stores its text.
        connect(amount, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            state_.overheads[i].amountText = t;
            refresh();
        });
        // The entry leaves the state at once, but the cards are remade on a later turn. The
        // clicked button belongs to one of those cards, and this lets its click finish before the
        // card is taken down.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            state_.overheads.removeAt(i);
            QMetaObject::invokeMethod(this, [this] { rebuildBomCards(); refresh(); }, Qt::QueuedConnection);
        });
        overheadCards_->addWidget(card);
    }
}

// Adds up to eight cards and books itself again while entries remain. A bill of 25 ingredients
// gets 10 cards in rebuildBomCards(), then 8, then 7, with the event loop free to draw and take
// input in between.
void ProductFormSheet::addIngredientCardsFrom(quint64 generation)
{
    if (generation != cardGeneration_)
        return; // the cards were made again meanwhile
    // addIngredientCard() appends one view per card, so the number of views is also the index of
    // the next entry to show. No other counter is needed.
    const int from = int(ingredientViews_.size());
    const int to = std::min(int(state_.ingredients.size()), from + 8);
    for (int i = from; i < to; ++i)
        addIngredientCard(i);
    if (to < state_.ingredients.size())
        QTimer::singleShot(0, this, [this, generation] { addIngredientCardsFrom(generation); });
}

// Builds the card of ingredient i and appends its view. Views are looked up by ingredient index
// later, so the cards must be added in order, with i equal to the number of views so far.
void ProductFormSheet::addIngredientCard(int i)
{
    QWidget* parent = bomBox_;
    const QColor muted = QColor::fromRgba(AppColors::muted);
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("ingredient%1Card").arg(i + 1));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#ingredient%1Card { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }").arg(i + 1));
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(10, 8, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    const ProductFormInput::IngredientEntry& e = state_.ingredients[i];
    QLabel* heading = makeTextLabel(tr2("Ingredient ", "Kiungo ") + QString::number(i + 1), 13, QFont::Bold,
        QColor::fromRgba(AppColors::navy), card);
    auto* remove = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 16, muted), {}, card);
    remove->setObjectName(QStringLiteral("ingredient%1RemoveButton").arg(i + 1));
    remove->setAccessibleName(tr2("Remove", "Ondoa"));
    remove->setStyleSheet(removeStyle());
    QLineEdit* name = field(QStringLiteral("ingredient%1NameLineEdit").arg(i + 1),
        tr2("e.g. Flour, Cement, Milk", "k.m. Unga, Saruji, Maziwa"), card);
    name->setText(e.name);
    // eventFilter() knows an ingredient's name field by this property being set at all; it does
    // not read the number.
    name->setProperty("ingredient", i);
    name->installEventFilter(this);
    QLineEdit* qty = numberField(QStringLiteral("ingredient%1QtyLineEdit").arg(i + 1), QStringLiteral("1"), true, card);
    qty->setText(e.qtyText);
    auto* unit = new FormComboBox(card);
    unit->setObjectName(QStringLiteral("ingredient%1UnitComboBox").arg(i + 1));
    unit->setModel(unitsModel_);
    unit->setMinimumHeight(44);
    // A unit that is not in the list gives -1, which leaves the list with no choice shown. The
    // entry itself keeps its unit until the user picks another.
    unit->setCurrentIndex(int(ProductFormState::units().indexOf(e.unit)));
    QLineEdit* cost = numberField(QStringLiteral("ingredient%1CostLineEdit").arg(i + 1), QStringLiteral("0"), true, card);
    cost->setText(e.costText);
    // The currency label is a child of the field and lies over its left end. The left margin of 34
    // keeps the digits from running under it.
    cost->setTextMargins(34, 0, 0, 0);
    QLabel* currency = makeTextLabel(QStringLiteral("TSh"), 12, QFont::Normal, muted, cost);
    currency->move(10, 14);
    QLabel* total = makeTextLabel({}, 12, QFont::DemiBold, QColor::fromRgba(AppColors::tertiary), card);
    total->setObjectName(QStringLiteral("ingredient%1TotalLabel").arg(i + 1));
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(heading, 0, 0, 1, 2);
    grid->addWidget(remove, 0, 2, Qt::AlignRight);
    grid->addWidget(name, 1, 0, 1, 3);
    // Row 2 holds the suggestions while this card's name is focused.
    grid->addWidget(makeTextLabel(tr2("Qty", "Idadi"), 12, QFont::DemiBold, muted, card), 3, 0);
    grid->addWidget(makeTextLabel(tr2("Unit", "Kipimo"), 12, QFont::DemiBold, muted, card), 3, 1);
    grid->addWidget(makeTextLabel(tr2("Cost/unit *", "Gharama/kitengo *"), 12, QFont::DemiBold, muted, card), 3, 2);
    grid->addWidget(qty, 4, 0);
    grid->addWidget(unit, 4, 1);
    grid->addWidget(cost, 4, 2);
    grid->addWidget(total, 5, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // The values must stand in the order of the members of IngredientViews, since nothing here
    // names them.
    ingredientViews_.push_back({ card, grid, name, qty, cost, unit, total });
    connect(name, &QLineEdit::textEdited, this, [this, i](const QString& t) {
        // A new text gives new matches, so the highlight is dropped before they are searched. Just
        // the suggestions are redone, not the whole form.
        state_.ingredients[i].name = t;
        ingredientHighlight_ = -1;
        refreshIngredientSuggestions();
    });
    connect(unit, &QComboBox::activated, this, [this, i](int at) {
        // The second argument keeps the unit the entry had if the row is out of range.
        state_.ingredients[i].unit = ProductFormState::units().value(at, state_.ingredients[i].unit);
        refresh();
    });
    connect(qty, &QLineEdit::textEdited, this, [this, i](const QString& t) {
        state_.ingredients[i].qtyText = t;
        // refresh() updates the cost strip of the batch but not the totals on the cards, so this
        // card's total is redone here.
        refreshIngredientTotal(i);
        refresh();
    });
    connect(cost, &QLineEdit::textEdited, this, [this, i](const QString& t) {
        state_.ingredients[i].costText = t;
        refreshIngredientTotal(i);
        refresh();
    });
    connect(remove, &QPushButton::clicked, this, [this, i] {
        state_.ingredients.removeAt(i);
        QMetaObject::invokeMethod(this, [this] { rebuildBomCards(); refresh(); }, Qt::QueuedConnection);
    });
    ingredientCards_->addWidget(card);
    refreshIngredientTotal(i);
}

// Shows quantity times cost on one card: 2.5 at a cost of 400 gives 1000. A total of 0 hides the
// label. The index is checked against the views as well as the entries, because on a long bill
// some cards may not have been made yet.
void ProductFormSheet::refreshIngredientTotal(int index)
{
    if (index < 0 || index >= int(ingredientViews_.size()) || index >= state_.ingredients.size())
        return;
    const ProductFormInput::IngredientEntry& e = state_.ingredients[index];
    const double total = e.qty() * e.cost();
    QLabel* label = ingredientViews_[size_t(index)].total;
    label->setText(total > 0 ? QStringLiteral("= ") + S::fmtAmount(total) : QString());
    label->setVisible(total > 0);
}

// Builds the list at the first call and keeps it until the stock list changes and the listener
// resets it. The reference is good just until that reset, so do not hold it across a co_await.
const ItemNames& ProductFormSheet::itemNames()
{
    if (!itemNames_) {
        const auto items = container_.read(inventoryProvider);
        // While no stock list has arrived, an empty one is cached. The listener drops it when the
        // list comes, so the next search finds the items.
        itemNames_.emplace(items.hasValue() ? *items.value() : std::vector<InventoryItem> {});
    }
    return *itemNames_;
}

// Finds which ingredient name has the focus, searches the stock for its text and shows the result
// in that card. Without focus or without a match the box is hidden. It reads the focus itself, so
// any change of focus, text or highlight can simply call it.
void ProductFormSheet::refreshIngredientSuggestions()
{
    if (!ingredientSuggest_)
        return;
    int focused = -1;
    for (size_t i = 0; i < ingredientViews_.size(); ++i)
        if (ingredientViews_[i].name->hasFocus())
            focused = int(i);
    ingredientShown_.clear();
    if (focused >= 0 && focused < state_.ingredients.size()) {
        ingredientShown_ = ProductFormState::ingredientMatches(itemNames(), state_.ingredients[focused].name);
    }
    if (ingredientShown_.empty()) {
        // The box stays in the card it was in; just the focused index is noted. The test further
        // down therefore has to look at the box's parent as well.
        ingredientSuggest_->hide();
        ingredientFocus_ = focused;
        return;
    }
    // The index alone does not tell where the box is. If the third card's name is focused and
    // first matches nothing, ingredientFocus_ becomes 2 while the box is still elsewhere; when a
    // match comes, the index is unchanged but the parent differs, so the box moves. Adding it to
    // the grid also makes it a child of that card.
    if (focused != ingredientFocus_ || ingredientSuggest_->parentWidget() != ingredientViews_[size_t(focused)].card) {
        ingredientViews_[size_t(focused)].grid->addWidget(ingredientSuggest_, 2, 0, 1, 3);
        ingredientFocus_ = focused;
    }
    for (int i = 0; i < ingredientRows_.size(); ++i) {
        QPushButton* row = ingredientRows_[i];
        const bool shown = i < int(ingredientShown_.size());
        row->setVisible(shown);
        if (!shown)
            continue;
        const InventoryItem& item = ingredientShown_[size_t(i)];
        QString text = item.name();
        // An item without a cost is listed by name alone, not with a price of 0.
        if (item.costPrice() > 0)
            text += QStringLiteral("  ·  ") + S::fmtAmount(item.costPrice()) + QLatin1Char('/') + item.unit();
        row->setText(text);
        setRowLit(row, ingredientHighlight_ == i);
    }
    ingredientSuggest_->show();
}

// Takes the match in the given row for the focused ingredient. It comes from a press on a row or
// from Enter, and does nothing when the row or the card no longer exists.
void ProductFormSheet::pickIngredient(int row)
{
    const int index = ingredientFocus_;
    if (row < 0 || row >= int(ingredientShown_.size()) || index < 0 || index >= int(ingredientViews_.size()))
        return;
    state_.linkIngredient(index, ingredientShown_[size_t(row)]);
    // Just this card is brought up to date, with no rebuild, so the other cards stay as they are.
    // The quantity field is left out because linkIngredient() does not touch the quantity.
    // setText() does not emit textEdited, so the texts are not written back.
    const ProductFormInput::IngredientEntry& e = state_.ingredients[index];
    const IngredientViews& v = ingredientViews_[size_t(index)];
    v.name->setText(e.name);
    v.cost->setText(e.costText);
    {
        const QSignalBlocker block(v.unit);
        v.unit->setCurrentIndex(int(ProductFormState::units().indexOf(e.unit)));
    }
    refreshIngredientTotal(index);
    ingredientHighlight_ = -1;
    // Leaving the name closes the suggestions.
    v.name->clearFocus();
    // No name has the focus now, so this empties the list of matches and hides the box at once.
    // The focus-out event asks for the same again on a later turn, which changes nothing more.
    refreshIngredientSuggestions();
    refresh();
}

// Works like rebuildBomCards() for the selling units, with all cards made in one go. The handlers
// hold the row index, so call it after any change to the number of units.
void ProductFormSheet::rebuildUnitCards()
{
    while (QLayoutItem* item = unitCards_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < state_.sellingUnits.size(); ++i) {
        const ProductFormInput::UnitEntry& e = state_.sellingUnits[i];
        auto* card = new QWidget(unitsBox_);
        card->setObjectName(QStringLiteral("sellingUnit%1Card").arg(i + 1));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        QLineEdit* name = field(QStringLiteral("sellingUnit%1NameLineEdit").arg(i + 1), tr2("e.g. Dozen", "k.m. Dazani"), card);
        name->setText(e.name);
        QLineEdit* qty = numberField(QStringLiteral("sellingUnit%1QtyLineEdit").arg(i + 1), QStringLiteral("1"), false, card);
        qty->setText(e.qtyText);
        QLineEdit* price = numberField(QStringLiteral("sellingUnit%1PriceLineEdit").arg(i + 1), QStringLiteral("0"), true, card);
        price->setText(e.priceText);
        auto* remove = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 16, QColor::fromRgba(AppColors::muted)), {}, card);
        remove->setObjectName(QStringLiteral("sellingUnit%1RemoveButton").arg(i + 1));
        remove->setAccessibleName(tr2("Remove", "Ondoa"));
        remove->setStyleSheet(removeStyle());
        row->addWidget(name, 2);
        row->addWidget(qty, 1);
        row->addWidget(price, 1);
        row->addWidget(remove);
        connect(name, &QLineEdit::textEdited, this, [this, i](const QString& t) { state_.sellingUnits[i].name = t; });
        connect(qty, &QLineEdit::textEdited, this, [this, i](const QString& t) { state_.sellingUnits[i].qtyText = t; });
        connect(price, &QLineEdit::textEdited, this, [this, i](const QString& t) { state_.sellingUnits[i].priceText = t; });
        // Put off as on the other cards: the button must not lose its card inside its own click.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            state_.sellingUnits.removeAt(i);
            QMetaObject::invokeMethod(this, [this] { rebuildUnitCards(); refresh(); }, Qt::QueuedConnection);
        });
        unitCards_->addWidget(card);
    }
}

// Takes an index in the shared numbering of both suggestion boxes. Below 5 it turns the form into
// a restock of that stock item; from 5 on it fills the form from the catalog product. An index
// without a row behind it is ignored: with two stock matches shown, 3 does nothing.
void ProductFormSheet::pickSuggestion(int index)
{
    if (index >= 0 && index < int(existingShown_.size())) {
        state_.switchToRestock(existingShown_[size_t(index)]);
    } else if (index >= 5 && index - 5 < catalogShown_.size()) {
        // The category list may not have arrived yet; the product is then applied with an empty
        // one.
        const auto categories = container_.read(masterCategoriesProvider);
        state_.applyFromCatalog(catalogShown_[index - 5],
            categories.hasValue() ? *categories.value() : QList<MasterCategory> {}, LocalizationService::isSwahili());
    } else {
        return;
    }
    // The rows are about to change, so no old highlight may stay. After a restock the focus goes
    // on to the quantity, after a catalog pick to the selling price, as these are the next things
    // to type.
    highlight_ = -1;
    fillFields();
    // Leaving the name closes the suggestions.
    if (name_->hasFocus())
        (state_.isRestock() ? quantity_ : sell_)->setFocus();
    refresh();
}

// Watches the product name and the ingredient names. The suggestion rows take no focus, so the
// keys arrive at the fields, and this is where they move the highlight. Returning true keeps a
// handled key from the field; everything else goes on to the base class.
bool ProductFormSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != name_ && watched->property("ingredient").isValid()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            ingredientHighlight_ = -1;
            // Queued so that it runs once the focus has settled. Moving from one name to another
            // sends a focus-out and then a focus-in, and an immediate call could act on the state
            // between them.
            QMetaObject::invokeMethod(this, [this] { refreshIngredientSuggestions(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::KeyPress && !ingredientShown_.empty()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int last = int(ingredientShown_.size()) - 1;
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                // The highlight runs from -1, meaning none, to the last row and stops at both
                // ends. With three matches, Down goes 0, 1, 2 and stays at 2; Up from 0 gives -1,
                // after which Enter is no longer caught here.
                ingredientHighlight_ = key == Qt::Key_Down ? std::min(last, ingredientHighlight_ + 1)
                                                           : std::max(-1, ingredientHighlight_ - 1);
                refreshIngredientSuggestions();
                return true;
            }
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ingredientHighlight_ >= 0) {
                pickIngredient(ingredientHighlight_);
                return true;
            }
        }
    }
    if (watched == name_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            highlight_ = -1;
            // Queued for the same reason as above: refresh() asks name_->hasFocus() to decide
            // whether suggestions show.
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::KeyPress) {
            // Up and Down move through both boxes, Enter picks the highlighted row.
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Lists the indexes in use, as the numbering has a gap when fewer than five stock
            // items match. Two stock and three catalog matches give 0, 1, 5, 6, 7.
            QList<int> order;
            for (int i = 0; i < int(existingShown_.size()); ++i)
                order << i;
            for (int i = 0; i < catalogShown_.size(); ++i)
                order << 5 + i;
            if (!order.isEmpty() && (key == Qt::Key_Down || key == Qt::Key_Up)) {
                // Moves by place in that list, not by number: Down from 1 is place 1 to place 2,
                // which is index 5. No highlight, or one whose row has gone, gives place -1, so
                // Down starts at the first row.
                int at = int(order.indexOf(highlight_));
                at = key == Qt::Key_Down ? std::min(int(order.size()) - 1, at + 1) : std::max(-1, at - 1);
                highlight_ = at < 0 ? -1 : order[at];
                refresh();
                return true;
            }
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && highlight_ >= 0) {
                pickSuggestion(highlight_);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Ends the form after a successful save. A caller that gave onDone decides what happens next, and
// the sheet is then not closed from here.
void ProductFormSheet::finish()
{
    if (args_.onDone)
        args_.onDone();
    else
        OverlayEntry::closeOf(this);
}

// Hands a copy of the form's values to the saver and acts on the outcome. Outcomes that keep the
// form open clear saving_ and reach the refresh at the end. The successful ones leave saving_ set,
// so the button stays disabled until the sheet is gone.
QCoro::Task<void> ProductFormSheet::save()
{
    if (saving_)
        co_return;
    QPointer<ProductFormSheet> self(this);
    const ProductFormInput input = state_.toInput();
    const ProductSaveContext context = container_.read(productSaveContextProvider);
    // Set before the wait, so that a second click during the save returns at the top and does not
    // save twice.
    saving_ = true;
    refresh();
    const ProductSaveOutcome out = co_await saver_->save(input, context);
    // The user may have closed the sheet during the save. No member may be touched before this
    // check.
    if (!self)
        co_return;
    using K = ProductSaveOutcome::Kind;
    switch (out.kind) {
    case K::Invalid:
        saving_ = false;
        AppNotification::info(this, out.message);
        break;
    case K::SwitchToRestock:
        saving_ = false;
        // The form turns into a restock of the item found and stays open, so the user can check
        // the quantity and press save again. The fields need filling because the state was changed
        // from here, not by typing.
        if (out.restockMatch)
            state_.switchToRestock(*out.restockMatch);
        fillFields();
        AppNotification::info(this, out.message);
        break;
    case K::Refused:
    case K::Failed:
        saving_ = false;
        AppNotification::error(this, out.message);
        break;
    case K::Created:
    case K::Updated:
    case K::Merged:
    case K::Restocked: {
        if (out.showProductionRecorded) {
            // A new made good is stored with no stock: the panel says only that it was added.
            auto* panel = new QWidget(this);
            panel->setObjectName(QStringLiteral("productAddedPanel"));
            panel->setAttribute(Qt::WA_StyledBackground);
            panel->setStyleSheet(QStringLiteral("#productAddedPanel { background: white; }"));
            auto* column = new QVBoxLayout(panel);
            column->addStretch(1);
            auto* tick = new QLabel(panel);
            tick->setAlignment(Qt::AlignCenter);
            tick->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 96, QColor::fromRgba(AppColors::success),
                devicePixelRatioF()));
            column->addWidget(tick);
            QLabel* added = makeTextLabel(tr2("Product added", "Bidhaa imeongezwa"), 20, QFont::Bold,
                QColor::fromRgba(AppColors::navy), panel);
            added->setAlignment(Qt::AlignCenter);
            column->addWidget(added);
            column->addStretch(1);
            // The panel is in no layout. It is laid over the whole sheet at its present size and
            // raised above the form.
            panel->setGeometry(rect());
            panel->show();
            panel->raise();
            // Leaves the message up for two seconds. The timer belongs to the sheet, so it does
            // not fire if the sheet is closed before that.
            QTimer::singleShot(2000, this, [self] {
                if (self)
                    self->finish();
            });
            co_return;
        }
        // The toast outlives the sheet.
        OverlayHost* host = OverlayHost::of(this);
        // An outcome without a message ends the form with no toast. A restock is shown as a
        // success, the other outcomes as plain information.
        if (!out.message.isEmpty()) {
            ToastOptions options;
            options.type = out.kind == K::Restocked ? AppNotificationType::success : AppNotificationType::info;
            if (host)
                AppNotification::showVia(host, out.message, options);
            else
                AppNotification::info(this, out.message);
        }
        finish();
        // Returns without the refresh below, since finish() may have closed the sheet.
        co_return;
    }
    }
    refresh();
}

// Opens the calendar on a range that is sure to hold the date it starts with. Leaving the calendar
// without a pick keeps the expiry as it was.
QCoro::Task<void> ProductFormSheet::pickExpiry()
{
    QPointer<ProductFormSheet> self(this);
    const QDate today = QDate::currentDate();
    const std::optional<QDate> current = state_.expiry;
    // The range normally runs from today to 20 years on, and is widened for a stored date outside
    // it. An expiry 30 days ago moves the start back to that day; one 25 years ahead moves the
    // end. Without a stored date the calendar opens 90 days from today.
    const QDate first = current && *current < today ? *current : today;
    QDate last = today.addYears(20);
    if (current && *current > last)
        last = *current;
    const QDate initial = current.value_or(today.addDays(90));
    const std::optional<QDate> picked = co_await DatePickerDialog::pick(this, initial, first, last);
    if (!self || !picked)
        co_return;
    state_.expiry = *picked;
    refresh();
}

// Opens the category picker and first waits for the category list if it has not arrived.
// pickingCategory_ covers just that wait: further taps during it return, so a single picker opens
// when the list comes.
QCoro::Task<void> ProductFormSheet::pickCategory()
{
    QPointer<ProductFormSheet> self(this);
    const auto value = container_.read(masterCategoriesProvider);
    QList<MasterCategory> categories = value.hasValue() ? *value.value() : QList<MasterCategory> {};
    if (!value.hasValue() && !pickingCategory_) {
        // The first picker of a business: wait for the built-in list instead of showing none.
        pickingCategory_ = true;
        try {
            // If loading fails, the picker still opens, with an empty list.
            categories = co_await firstValue(container_, masterCategoriesProvider);
        } catch (const std::exception&) {
            categories.clear();
        }
        if (!self)
            co_return;
        // Cleared after the check on the sheet, as it is a member, and before the picker opens, so
        // a later tap is not turned away.
        pickingCategory_ = false;
    } else if (pickingCategory_) {
        co_return;
    }
    const std::optional<MasterCategory> picked
        = co_await CategoryPickerSheet::pick(this, container_, categories, state_.categoryId);
    if (!self || !picked)
        co_return;
    state_.categoryId = picked->id;
    // The name is kept as text in the language in use at the time of the pick; the id beside it
    // does not depend on the language.
    state_.categoryName = picked->displayName(LocalizationService::isSwahili());
    refresh();
}

// Leaving the picker gives no value and changes nothing. An empty text is a value and is stored
// like any other pick.
QCoro::Task<void> ProductFormSheet::pickAssignee()
{
    QPointer<ProductFormSheet> self(this);
    const std::optional<QString> picked = co_await AssigneePickerSheet::pick(this, container_, state_.assignee);
    if (!self || !picked)
        co_return;
    state_.assignee = *picked;
    // refresh() shows or hides this field but does not set its person, so it is told here.
    assigneeField_->setAssigneeId(*picked);
    refresh();
}

// Puts a scanned code into the form. On a new product it also looks for an item that already has
// this code and, if there is one, turns the form into a restock of it. While editing or restocking
// just the code is replaced, so a scan cannot change which item the form is about.
QCoro::Task<void> ProductFormSheet::scanSku()
{
    QPointer<ProductFormSheet> self(this);
    const std::optional<QString> code
        = co_await BarcodeScannerScreen::show(this, tr2("Scan Product Barcode", "Skani Nambari ya Bidhaa"));
    if (!self || !code || code->isEmpty())
        co_return;
    state_.sku = *code;
    if (!state_.isEdit() && !state_.isRestock()) {
        // The codes are compared exactly, upper and lower case included, and the first item that
        // fits is taken. Items without an id are passed over. If the stock list has not arrived,
        // the scan just fills in the code.
        const auto items = container_.read(inventoryProvider);
        if (items.hasValue())
            for (const InventoryItem& item : *items.value())
                if (!item.sku().isEmpty() && item.sku() == *code && !item.id().isEmpty()) {
                    state_.switchToRestock(item);
                    AppNotification::info(this, QLatin1Char('"') + item.name() + QLatin1Char('"')
                            + tr2(" already exists — enter how many to add", " tayari ipo — ingiza kiasi cha kuongeza"));
                    break;
                }
    }
    // The code did not come from typing, and a switch to restock changes more than the code, so
    // the text fields are filled from the state.
    fillFields();
    refresh();
}

// spec is taken by value so that the coroutine has its own copy, as a reference could be gone by
// the time it resumes. When the account was activated, it also becomes the one chosen to pay with.
QCoro::Task<void> ProductFormSheet::activate(PaymentMethodSpec spec)
{
    QPointer<ProductFormSheet> self(this);
    const bool done = co_await ActivateAccountSheet::open(this, container_, spec);
    if (!self || !done)
        co_return;
    state_.paymentAccountId = spec.methodAccountId;
    chips_->setSelection(state_.paymentAccountId);
    refresh();
}

// Plans a production run, asks the user to confirm it and records it. The result is the amount
// produced; nullopt covers a failure, which is shown to the user, a cancelled confirmation and a
// context widget that has gone. product is a copy for the coroutine's own use, while the container
// is a reference and must outlive the whole run.
QCoro::Task<std::optional<double>> ProductionRecorder::record(QWidget* context, ProviderContainer& container, QVariantMap product)
{
    QPointer<QWidget> self(context);
    // The shared pointer keeps the repository alive while the plan is being prepared.
    const std::shared_ptr<SyncInventoryRepository> inventory = container.read(inventoryRepositoryProvider);
    ProductionPlan plan;
    try {
        plan = co_await ProductionRun::prepare(product, inventory);
    } catch (const std::exception&) {
        if (self)
            AppNotification::error(self, tr2("Failed. Try again.", "Imeshindikana. Jaribu tena."));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    // No value means the user backed out. An empty text means confirmed without an account, and is
    // passed on below as nullopt, so the two cases must not be merged.
    const std::optional<QString> account = co_await RecordProductionConfirmSheet::confirm(self, container, plan);
    if (!self || !account)
        co_return std::nullopt;
    // One run per confirmation: a second confirmation is a second batch.
    ProductionRun run;
    const ProductionOutcome out = co_await run.record(
        plan, account->isEmpty() ? std::nullopt : std::optional<QString>(*account), container.read(productionContextProvider));
    // The run has been carried out by this point. When the widget is gone the outcome is dropped,
    // so nullopt tells the caller that there is nothing to show, not that nothing was recorded.
    if (!self)
        co_return std::nullopt;
    // Anything but Recorded counts as a failure. An outcome without a text of its own gets the
    // general message.
    if (out.kind != ProductionOutcome::Kind::Recorded) {
        AppNotification::error(self, out.message.isEmpty() ? tr2("Failed. Try again.", "Imeshindikana. Jaribu tena.") : out.message);
        co_return std::nullopt;
    }
    co_return out.producedYield;
}

// Shows the result of a run as fixed text: it holds no state, does not close itself and does not
// check the quantity given to it.
ProductionSuccessView::ProductionSuccessView(const QString& productName, double quantity, const QString& unit, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("productionSuccessView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#productionSuccessView { background: white; }"));
    setMinimumHeight(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(10);
    column->addStretch(1);
    auto* tick = new QLabel(this);
    tick->setAlignment(Qt::AlignCenter);
    tick->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 96, QColor::fromRgba(AppColors::success), devicePixelRatioF()));
    column->addWidget(tick);
    const auto centred = [&](const QString& text, int size, int weight, QRgb colour) {
        // Returns the label so that a caller can go on with it, as the line with the quantity does
        // to give it an object name.
        QLabel* l = makeTextLabel(text, size, weight, QColor::fromRgba(colour), this);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        column->addWidget(l);
        return l;
    };
    centred(tr2("Production recorded!", "Uzalishaji umerekodiwa!"), 20, QFont::Bold, AppColors::navy);
    const QString q = S::quantityText(quantity);
    // A quantity of 12, the unit pcs and the product Bread read "12 pcs of Bread added to stock".
    // All three texts go into a single arg() call, which replaces the markers in one pass; with
    // chained calls, a product name holding "%2" would be filled in as well.
    centred(LocalizationService::isSwahili() ? QStringLiteral("%1 %2 ya %3 imeongezwa kwenye stoo").arg(q, unit, productName)
                                             : QStringLiteral("%1 %2 of %3 added to stock").arg(q, unit, productName),
        14, QFont::Normal, AppColors::body)
        ->setObjectName(QStringLiteral("productionAddedLabel"));
    centred(tr2("Materials deducted automatically", "Malighafi yamekatwa kiotomatiki"), 13, QFont::DemiBold, AppColors::success);
    column->addStretch(1);
}

} // namespace kivora
