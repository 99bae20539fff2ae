/*
 * Shows a form for a new product or service, saves what was typed, and hands the saved product's
 * map back to the caller awaiting open(). The flags service_ and saving_ decide how the form
 * looks, and render() redraws the tabs, captions and button from them. save() takes one snapshot
 * through input(), validates it, and keeps the overlay from being dismissed while the write runs.
 * A failure leaves the form open with a message in the banner; a success closes the overlay with
 * the product.
 */
#include "features/sales/presentation/widgets/add_product_sheet.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/sales/presentation/widgets/sale_form_parts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// Each string is both the choice shown and the value input() passes on, so these are not
// translated. The first one, pcs, is what a fresh combo box has selected.
const QStringList kUnits { u"pcs"_s, u"kg"_s, u"liters"_s, u"boxes"_s, u"bottles"_s, u"bags"_s, u"meters"_s, u"sets"_s };

// The navy and white look hangs on the checked state, so render() only sets that state and never
// swaps style sheets. Icons are not coloured by this text and are redrawn separately.
QString tabStyle()
{
    return u"QPushButton { min-height: 32px; background: transparent; color: #64748B; border: none; border-radius: 10px;"
           " padding: 0 10px; font-size: 14px; font-weight: 600; }"
           "QPushButton:checked { background: #0D1B3E; color: white; }"_s;
}

// Capitalises the first letter of each word as it is typed.
void capitaliseWords(QLineEdit* edit)
{
    // textEdited fires for typing but not for setText(), so the rewrite below does not call this
    // handler again. For the same reason a name set by code keeps its letters as given.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString out = text;
        for (int i = 0; i < out.size(); ++i) {
            // A word starts at index 0 or after a space: "fresh milk" becomes "Fresh Milk", while
            // "coca-cola" becomes "Coca-cola" because a hyphen is not a space. Capitals typed
            // further inside a word are kept.
            if (out.at(i).isLetter() && (i == 0 || out.at(i - 1).isSpace()))
                out[i] = out.at(i).toUpper();
        }
        if (out != text) {
            // setText() moves the cursor to the end, which would disturb typing in the middle of a
            // name. Letters are replaced one for one, so the saved position still fits the new
            // text.
            const int pos = edit->cursorPosition();
            edit->setText(out);
            edit->setCursorPosition(pos);
        }
    });
}

} // namespace

// Title, name caption and button start with empty text, and the closing render() fills them. That
// call uses the widgets made here, so a widget that render() touches must be created before it.
AddProductSheet::AddProductSheet(ProviderContainer& container, const QString& initialName, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(u"addProductSheet"_s);
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#addProductSheet { background: white; }"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    // Made without a parent because setWidget() below gives the scroll area ownership of it.
    auto* content = new QWidget;
    content->setObjectName(u"addProductContent"_s);
    content->setStyleSheet(u"#addProductContent { background: white; }"_s);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 28);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(content));

    title_ = makeTextLabel({}, 18, QFont::Bold, QColor::fromRgba(AppColors::navy), content);
    title_->setObjectName(u"addProductTitleLabel"_s);
    title_->setContentsMargins(0, 4, 0, 12);
    column->addWidget(title_);

    auto* tabs = new QWidget(content);
    tabs->setObjectName(u"productTypeTabs"_s);
    tabs->setAttribute(Qt::WA_StyledBackground);
    tabs->setStyleSheet(u"#productTypeTabs { background: #F1F5F9; border-radius: 12px; }"_s);
    tabs->setFixedHeight(48);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    productTab_ = new QPushButton(tr2("Product", "Bidhaa"), tabs);
    productTab_->setObjectName(u"productTypeButton"_s);
    productTab_->setIcon(MaterialIcons::icon(u"inventory_2"_s, 18, QColor::fromRgba(AppColors::muted)));
    serviceTab_ = new QPushButton(tr2("Service", "Huduma"), tabs);
    serviceTab_->setObjectName(u"serviceTypeButton"_s);
    serviceTab_->setIcon(MaterialIcons::icon(u"design_services"_s, 18, QColor::fromRgba(AppColors::muted)));
    for (QPushButton* tab : { productTab_, serviceTab_ }) {
        tab->setCheckable(true);
        tab->setFixedHeight(40);
        tab->setStyleSheet(tabStyle());
        tab->setCursor(Qt::PointingHandCursor);
        tabRow->addWidget(tab, 1);
    }
    // A checkable button flips itself when clicked, so pressing the active tab would leave neither
    // checked. setService() ends in render(), which sets both tabs from service_ again.
    connect(productTab_, &QPushButton::clicked, this, [this] { setService(false); });
    connect(serviceTab_, &QPushButton::clicked, this, [this] { setService(true); });
    column->addWidget(tabs);

    nameLabel_ = saleCaption({}, content);
    column->addWidget(nameLabel_);
    name_ = saleField(u"productNameLineEdit"_s, {}, content);
    name_->setText(initialName.trimmed());
    capitaliseWords(name_);
    column->addWidget(name_);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* priceBox = new QVBoxLayout;
    priceBox->addWidget(saleCaption(tr2("Unit Price (TSh) *", "Bei ya Kitengo *"), content));
    price_ = saleField(u"productPriceLineEdit"_s, {}, content);
    price_->setValidator(new StripValidator(StripValidator::Kind::amount, price_));
    price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    priceBox->addWidget(price_);
    row->addLayout(priceBox, 2);
    // Caption and field share one widget so that render() can hide both at once for a service; the
    // price column then takes the whole row.
    stockBox_ = new QWidget(content);
    auto* stockColumn = new QVBoxLayout(stockBox_);
    stockColumn->setContentsMargins(0, 0, 0, 0);
    stockColumn->addWidget(saleCaption(tr2("Stock", "Stoku"), stockBox_));
    stock_ = saleField(u"productStockLineEdit"_s, {}, stockBox_);
    stock_->setText(u"1"_s);
    stock_->setValidator(new StripValidator(StripValidator::Kind::digits, stock_));
    stock_->setInputMethodHints(Qt::ImhDigitsOnly);
    stockColumn->addWidget(stock_);
    row->addWidget(stockBox_, 1);
    column->addLayout(row);

    auto* row2 = new QHBoxLayout;
    row2->setSpacing(12);
    auto* categoryBox = new QVBoxLayout;
    categoryBox->addWidget(saleCaption(tr2("Category", "Kategoria"), content));
    category_ = saleField(u"productCategoryLineEdit"_s, {}, content);
    capitaliseWords(category_);
    categoryBox->addWidget(category_);
    row2->addLayout(categoryBox, 1);
    auto* unitBox = new QVBoxLayout;
    unitBox->addWidget(saleCaption(tr2("Unit", "Kitengo"), content));
    unit_ = new QComboBox(content);
    unit_->setObjectName(u"productUnitComboBox"_s);
    unit_->addItems(kUnits);
    unit_->setMinimumHeight(42);
    unitBox->addWidget(unit_);
    row2->addLayout(unitBox, 1);
    column->addLayout(row2);

    column->addWidget(saleCaption(tr2("SKU (Optional)", "SKU (Hiari)"), content));
    sku_ = saleField(u"productSkuLineEdit"_s, {}, content);
    sku_->setValidator(new StripValidator(StripValidator::Kind::upper, sku_));
    column->addWidget(sku_);

    banner_ = new ValidationBanner(content);
    banner_->setObjectName(u"addProductBanner"_s);
    banner_->onClose = [this] { banner_->setMessage({}); };
    column->addSpacing(12);
    column->addWidget(banner_);
    column->addSpacing(12);

    button_ = amberButton(u"addProductSaveButton"_s, {}, content);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(button_, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(button_);
    column->addStretch();
    render();
}

// The name is taken by value so that it lives in the coroutine while the sheet is open. The
// container is only referred to, here and in the sheet, so it must outlive both.
QCoro::Task<std::optional<QVariantMap>> AddProductSheet::open(
    QWidget* context, ProviderContainer& container, QString initialName)
{
    ProviderContainer* c = &container;
    co_return co_await showAppSheet<QVariantMap>(
        context, [c, initialName] { return new AddProductSheet(*c, initialName); });
}

// Typed values survive a change of kind. The stock text is merely hidden, so it is there again on
// switching back, and input() still carries it beside isService.
void AddProductSheet::setService(bool service)
{
    service_ = service;
    render();
}

// Asks for the larger of the natural height and a share of the room. In a side panel 900 high the
// share is 1.0, so the hint is at least 900; elsewhere the overlay's height factor scales it down.
QSize AddProductSheet::sizeHint() const
{
    const QSizeF room = OverlayHost::contextSize(this);
    const double share = OverlayHost::isInSidePanel(this) ? 1.0 : OverlayHost::maxSheetHeightFactor;
    return { QWidget::sizeHint().width(), std::max(QWidget::sizeHint().height(), int(room.height() * share)) };
}

QString AddProductSheet::message() const
{
    return banner_->message();
}

// Texts are passed on exactly as typed, without trimming or number parsing. save() validates and
// stores the same snapshot, so the two cannot differ.
QuickProductInput AddProductSheet::input() const
{
    QuickProductInput in;
    in.name = name_->text();
    in.priceText = price_->text();
    in.stockText = stock_->text();
    in.category = category_->text();
    in.sku = sku_->text();
    in.unit = unit_->currentText();
    in.isService = service_;
    return in;
}

void AddProductSheet::showMessage(const QString& text)
{
    banner_->setMessage(text);
}

void AddProductSheet::render()
{
    productTab_->setChecked(!service_);
    serviceTab_->setChecked(service_);
    // The active tab has a dark background, so its icon turns white and the other one muted.
    productTab_->setIcon(MaterialIcons::icon(u"inventory_2"_s, 18, service_ ? QColor::fromRgba(AppColors::muted) : Qt::white));
    serviceTab_->setIcon(MaterialIcons::icon(u"design_services"_s, 18, service_ ? Qt::white : QColor::fromRgba(AppColors::muted)));
    title_->setText(service_ ? tr2("Add New Service", "Ongeza Huduma Mpya") : tr2("Add New Product", "Ongeza Bidhaa Mpya"));
    nameLabel_->setText(service_ ? tr2("Service Name *", "Jina la Huduma *") : tr2("Product Name *", "Jina la Bidhaa *"));
    stockBox_->setVisible(!service_);
    button_->setEnabled(!saving_);
    button_->setText(saving_ ? tr2("Saving…", "Inahifadhi…")
                             : (service_ ? tr2("Add Service to Sale", "Ongeza Huduma kwenye Mauzo")
                                         : tr2("Add Product to Sale", "Ongeza Bidhaa kwenye Mauzo")));
}

QCoro::Task<void> AddProductSheet::save()
{
    // A second press during a running save ends here, so one form does not start two writes at a
    // time.
    if (saving_)
        co_return;
    const QuickProductInput in = input();
    const QString invalid = QuickProductSave::validate(in);
    // Checked before anything is locked, so this exit has no flag or overlay state to undo.
    if (!invalid.isEmpty()) {
        showMessage(invalid);
        co_return;
    }
    saving_ = true;
    showMessage({});
    render();
    // The sheet can be destroyed during the wait below, and this pointer then turns null.
    QPointer<AddProductSheet> self(this);
    // The entry is tested for null, so the save also runs where there is no overlay around the
    // sheet.
    if (OverlayEntry* entry = OverlayEntry::of(this))
        entry->setDismissible(false);
    const QuickProductOutcome out = co_await save_.save(in, container_.read(productSaveContextProvider));
    // With the sheet gone no member may be touched, not even saving_, so this check comes before
    // everything else after the wait.
    if (!self)
        co_return;
    if (OverlayEntry* entry = OverlayEntry::of(this))
        entry->setDismissible(true);
    saving_ = false;
    // The fields are left as typed, so the user can correct them and press save again.
    if (out.kind != QuickProductOutcome::Kind::Saved) {
        showMessage(out.message);
        render();
        co_return;
    }
    OverlayEntry::closeOf(this, QVariant(out.product));
}

} // namespace kivora
