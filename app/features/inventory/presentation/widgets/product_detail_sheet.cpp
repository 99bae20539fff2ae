/*
 * Shows one product in a sheet and swaps its whole content between the detail, the edit form, the
 * restock form and the result of a production run. rebuild() picks the content from the current
 * mode, and the detail is worked out afresh each time from the product map, the user's rights and
 * the clock. A change to the map or to a busy flag is therefore seen only after a rebuild.
 * Reassigning a member and recording production are coroutines: the sheet may be gone when they
 * resume, so they test a guarded pointer before touching it again.
 */
#include "features/inventory/presentation/widgets/product_detail_sheet.h"

#include "core/platform/cloud_timestamp.h"
#include "core/services/localization_service.h"
#include "core/sync/sync_clock.h"
#include "core/utils/money.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/presentation/barcode_view_sheet.h"
#include "features/inventory/presentation/screens/product_form/product_form_sheet.h"
#include "features/inventory/presentation/widgets/assignee_views.h"
#include "features/inventory/presentation/widgets/fitting_scroll_area.h"
#include "features/inventory/presentation/widgets/product_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

using S = InventoryStatus;
using F = ProductDetailFigures;

namespace {

// Keeps the alpha byte of the value. The QColor constructor that takes a QRgb would ignore it and
// make the colour opaque.
QColor rgb(QRgb c)
{
    return QColor::fromRgba(c);
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
    return line;
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    return makeTextLabel(text, 12, QFont::Bold, rgb(AppColors::muted), parent);
}

// Label at the left, value at the right.
QWidget* priceLine(const QString& label, const QString& value, QColor colour, bool bold, bool muted, const QString& name,
    QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 2, 0, 2);
    // The stretch of 1 gives the label the spare width, which pushes the value to the right edge.
    row->addWidget(makeTextLabel(label, 14, QFont::Normal, muted ? rgb(AppColors::muted) : rgb(AppColors::body), w), 1);
    // Muted wins over the colour passed in, so the buying price is drawn grey although its caller
    // hands over navy.
    QLabel* v = makeTextLabel(value, 14, bold ? QFont::Bold : QFont::Medium, muted ? rgb(AppColors::muted) : colour, w);
    v->setObjectName(name);
    row->addWidget(v);
    return w;
}

// A small caption above a bold value. The object name goes on the value label, not on the returned
// widget, so a lookup by that name finds the text itself.
QWidget* stat(const QString& label, const QString& value, QColor colour, const QString& name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(makeTextLabel(label, 12, QFont::Normal, rgb(AppColors::muted), w));
    QLabel* v = makeTextLabel(value, 16, QFont::Bold, colour, w);
    v->setObjectName(name);
    col->addWidget(v);
    return w;
}

QWidget* keyValue(const QString& label, const QString& value, QColor colour, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 2, 0, 2);
    QLabel* l = makeTextLabel(label, 13, QFont::Normal, rgb(AppColors::muted), w);
    // The same fixed width in each row lines the values up in one column, though every row has a
    // layout of its own.
    l->setFixedWidth(88);
    row->addWidget(l);
    QLabel* v = makeTextLabel(value, 13, QFont::DemiBold, colour, w);
    // Long values, such as a supplier's name, grow downwards instead of widening the sheet.
    v->setWordWrap(true);
    row->addWidget(v, 1);
    return w;
}

// A filled bar on a light grey track.
class StockBar : public QWidget {
public:
    // Expects a fill within 0..1, as stockBarFill gives it; painting does not clamp it again. The
    // dynamic property makes the number readable from outside, where the field is private.
    StockBar(double fill, QRgb colour, QWidget* parent)
        : QWidget(parent)
        , fill_(fill)
        , colour_(colour)
    {
        setObjectName(QStringLiteral("stockLevelBar"));
        setProperty("fill", fill);
        setFixedHeight(8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(AppColors::paleSurface));
        p.drawRoundedRect(rect(), 4, 4);
        // An empty bar shows just the track. Otherwise the fill is a share of the current width,
        // so it follows a resize: 0.125 of 200 pixels is 25.
        if (fill_ > 0) {
            p.setBrush(rgb(colour_));
            p.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 4, 4);
        }
    }

private:
    double fill_;
    QRgb colour_;
};

// An empty icon name gives a button with text alone, which the production button uses while it is
// busy. The variant property is set just for outlined buttons; a filled one is the default look.
QPushButton* actionButton(const QString& icon, const QString& label, const QString& name, bool filled, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    if (!icon.isEmpty())
        b->setIcon(MaterialIcons::icon(icon, 18, rgb(AppColors::navy)));
    b->setObjectName(name);
    if (!filled)
        b->setProperty("variant", QStringLiteral("outlined"));
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The switch has no default, so a compiler can warn when a product type is added without an icon.
// The return after it covers a value outside the enum.
QString typeIcon(ProductType t)
{
    switch (t) {
    case ProductType::stock: return QStringLiteral("inventory_2");
    case ProductType::perishable: return QStringLiteral("eco");
    case ProductType::service: return QStringLiteral("build");
    case ProductType::customerReturn: return QStringLiteral("assignment_return");
    case ProductType::manufactured: return QStringLiteral("precision_manufacturing");
    }
    return {};
}

} // namespace

// Hands out a reference to one timer shared by all sheets, so assigning to it replaces the delay
// for each sheet that uses it later. The default ties the shot to its owner: if the owner is
// destroyed first, the action does not run.
ProductDetailSheet::Timer& ProductDetailSheet::closeTimer()
{
    static Timer timer = [](QObject* owner, int ms, std::function<void()> action) {
        QTimer::singleShot(ms, owner, std::move(action));
    };
    return timer;
}

ProductDetailSheet::ProductDetailSheet(ProviderContainer& container, QVariantMap product, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , product_(std::move(product))
{
    setObjectName(QStringLiteral("productDetailSheet"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The id
    // selector below keeps the white from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#productDetailSheet { background: white; }"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // A right taken away while the sheet is open takes its control away too.
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) {
        // Rebuilding in another mode would replace an open form and lose what was typed. Nothing
        // is missed by skipping it, because the detail reads the rights again whenever it is
        // built.
        if (mode_ == Mode::detail)
            rebuild();
    });
    // The first build needs the column to exist already, and it finds no old content to remove.
    rebuild();
}

// The sheet is created inside the callback, which holds its own copy of the product but just a
// pointer to the container. The container must still be alive when the callback runs.
void ProductDetailSheet::open(QWidget* context, ProviderContainer& container, QVariantMap product)
{
    ProviderContainer* c = &container;
    openAppSheet(context, [c, product]() -> QWidget* { return new ProductDetailSheet(*c, product); });
}

// Rebuilds even when the mode stays the same, so a call also refreshes the content.
void ProductDetailSheet::setMode(Mode mode)
{
    mode_ = mode;
    rebuild();
}

// Closes the overlay entry that holds the sheet; hiding the widget alone would leave that entry in
// place.
void ProductDetailSheet::close()
{
    OverlayEntry::closeOf(this);
}

// Creates the new content first, then takes out the old one and puts the new one in the same
// place. Exactly one content widget is in the column afterwards.
void ProductDetailSheet::rebuild()
{
    QWidget* next = nullptr;
    // The forms keep the callback and may call it late, so it holds a guarded pointer and does
    // nothing once the sheet is gone.
    QPointer<ProductDetailSheet> self(this);
    const auto done = [self] {
        if (self)
            self->close();
    };
    switch (mode_) {
    case Mode::productionDone: {
        // Reads the map directly, so it needs the same "pcs" fallback for a missing unit that the
        // detail figures use.
        const QVariant unit = product_.value(QStringLiteral("unit"));
        next = new ProductionSuccessView(product_.value(QStringLiteral("name")).toString(), producedYield_,
            unit.isNull() ? QStringLiteral("pcs") : unit.toString(), this);
        break;
    }
    case Mode::editing: {
        ProductFormArgs args;
        // Editing hands over the product and its id, so the form works on that record. Restocking
        // sets restockFrom instead and leaves both of these at their defaults.
        args.item = product_;
        args.itemId = product_.value(QStringLiteral("id")).toString();
        args.onDone = done;
        next = new ProductFormSheet(container_, args, this);
        break;
    }
    case Mode::restocking: {
        ProductFormArgs args;
        args.restockFrom = product_;
        args.onDone = done;
        next = new ProductFormSheet(container_, args, this);
        break;
    }
    case Mode::detail: next = buildDetail(); break;
    }
    if (content_) {
        column_->removeWidget(content_);
        // A rebuild is often started by a click on a button inside the old content. Deleting it at
        // once would destroy the sender while its signal is still being handled, so deletion waits
        // for the event loop.
        content_->deleteLater();
    }
    content_ = next;
    column_->addWidget(content_, 1);
    // A child added to a parent that is already visible starts hidden, so it is shown explicitly.
    content_->show();
}

// Builds the detail from top to bottom, leaving out sections that have no data or do not suit the
// product type. The figures are local to this call, so whatever a click needs later must be copied
// into its lambda. The rights here decide which controls appear.
QWidget* ProductDetailSheet::buildDetail()
{
    const PermissionService rights = container_.read(permissionServiceProvider);
    const bool mayEdit = rights.can(AppPermission::editStock);
    const bool mayRestock = rights.can(AppPermission::addStock);
    const bool mayProduce = rights.can(AppPermission::adjustStock);
    // The provider yields a clock function, hence the second pair of brackets. It counts
    // microseconds, while the figures expect milliseconds.
    const qint64 nowMs = microsToMillis(container_.read(syncClockProvider)());
    const F f = F::of(product_, nowMs);
    // One colour for the expiry note, the quantity on hand and the expiry date, taken from the
    // same level as the bar and the pill, so they agree.
    const QColor status = rgb(S::levelColor(f.level));

    auto* outer = new QWidget(this);
    auto* outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(0, 0, 0, 0);
    outerColumn->setSpacing(0);
    outerColumn->addWidget(new SheetHandle(outer));
    auto* scroll = new FittingScrollArea(outer);
    scroll->setObjectName(QStringLiteral("productDetailScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body take the width of the viewport, which makes the wrapping labels wrap; with the
    // horizontal bar off, wider content could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below takes ownership. The scroll area's height
    // hint comes from this widget once it is set.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("productDetailBody"));
    body->setStyleSheet(QStringLiteral("#productDetailBody { background: white; }"));
    auto* c = new QVBoxLayout(body);
    c->setContentsMargins(20, 4, 20, 24);
    c->setSpacing(10);
    scroll->setWidget(body);
    outerColumn->addWidget(scroll, 1);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(body);
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    // The pixel ratio of the screen is passed along so that the icon stays sharp on high-density
    // displays.
    icon->setPixmap(MaterialIcons::pixmap(typeIcon(f.type), 26, rgb(AppColors::tertiary), devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("background: #E0F2FE; border-radius: 12px;"));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* name = makeTextLabel(f.name, 20, QFont::Bold, rgb(AppColors::navy), body);
    name->setObjectName(QStringLiteral("productDetailNameLabel"));
    name->setWordWrap(true);
    titles->addWidget(name);
    QString typeLine = S::typeName(f.type);
    if (!f.category.isEmpty())
        typeLine += QStringLiteral(" · ") + f.category;
    QLabel* typeLabel = makeTextLabel(typeLine, 13, QFont::Normal, rgb(AppColors::muted), body);
    typeLabel->setObjectName(QStringLiteral("productDetailTypeLabel"));
    titles->addWidget(typeLabel);
    header->addLayout(titles, 1);
    if (mayEdit) {
        auto* edit = new QPushButton(MaterialIcons::icon(QStringLiteral("edit"), 18, rgb(AppColors::navy)), {}, body);
        edit->setObjectName(QStringLiteral("detailEditIconButton"));
        // The button shows an icon and no text, so a screen reader needs this name.
        edit->setAccessibleName(tr2("Edit Product", "Hariri Bidhaa"));
        edit->setFixedSize(36, 36);
        edit->setProperty("variant", QStringLiteral("outlined"));
        edit->setCursor(Qt::PointingHandCursor);
        connect(edit, &QPushButton::clicked, this, [this] { setMode(Mode::editing); });
        header->addWidget(edit, 0, Qt::AlignTop);
    }
    c->addLayout(header);

    // Status line.
    const QString note = F::expiryNote(f.expiryText, f.days);
    // The pill and the note are independent: a product at level 0 can still show how many days are
    // left. With neither, the row is left out so that it takes up no spacing.
    if (f.level != 0 || !note.isEmpty()) {
        auto* statusRow = new QHBoxLayout;
        statusRow->setSpacing(8);
        if (f.level != 0)
            statusRow->addWidget(new StatusPill(f.level, body));
        if (!note.isEmpty()) {
            QLabel* n = makeTextLabel(note, 13, QFont::DemiBold, status, body);
            n->setObjectName(QStringLiteral("expiryNoteLabel"));
            statusRow->addWidget(n);
        }
        statusRow->addStretch(1);
        c->addLayout(statusRow);
    }

    // Pricing.
    c->addWidget(divider(body));
    c->addWidget(sectionLabel(tr2("Pricing", "Bei"), body));
    const QString dash = QStringLiteral("—");
    c->addWidget(priceLine(tr2("Buying price", "Bei ya kununua"), f.buying > 0 ? S::fmtAmount(f.buying) : dash,
        rgb(AppColors::navy), false, true, QStringLiteral("buyingPriceLabel"), body));
    c->addWidget(priceLine(tr2("Selling price", "Bei ya kuuza"), f.selling > 0 ? S::fmtAmount(f.selling) : dash,
        rgb(AppColors::navy), true, false, QStringLiteral("sellingPriceLabel"), body));
    // Both prices are required here because the figures compute profit from the selling price
    // alone. Without a buying price, the full selling price would appear as profit.
    if (f.buying > 0 && f.selling > 0) {
        c->addWidget(divider(body));
        c->addWidget(priceLine(tr2("Profit / unit", "Faida kwa kipande"), S::fmtAmount(f.profit),
            rgb(f.profit >= 0 ? S::Colors::green : S::Colors::red), true, false, QStringLiteral("profitLabel"), body));
        // The colour is chosen from the unrounded margin, the text shows one decimal.
        c->addWidget(priceLine(tr2("Margin", "Asilimia ya faida"), Money::fixed(f.margin, 1) + QLatin1Char('%'),
            rgb(F::marginColor(f.margin)), true, false, QStringLiteral("marginLabel"), body));
    }

    // A service's member.
    if (f.type == ProductType::service && !f.assignee.isEmpty()) {
        c->addWidget(divider(body));
        // Stays empty without the edit right or while a change is being written, so the section
        // then gets no action to offer. The coroutine started by the action runs on by itself; its
        // task is not kept.
        std::function<void()> change;
        if (mayEdit && !reassigning_)
            change = [this] { reassign(); };
        c->addWidget(new AssignedToSection(container_, f.assignee, change, reassigning_, body));
    }

    // Stock.
    if (f.type != ProductType::service) {
        c->addWidget(divider(body));
        c->addWidget(sectionLabel(tr2("Stock", "Stoo"), body));
        auto* stats = new QHBoxLayout;
        stats->setSpacing(16);
        // Shows the stored quantity with its fractions, while the level and the bar are worked out
        // from the whole-number stock.
        stats->addWidget(stat(tr2("On Hand", "Iliyopo"), S::stockText(f.quantity) + QLatin1Char(' ') + f.unit, status,
            QStringLiteral("onHandLabel"), body));
        stats->addWidget(stat(tr2("Reorder At", "Agiza tena ukifika"), QString::number(f.reorder) + QLatin1Char(' ') + f.unit,
            rgb(AppColors::navy), QStringLiteral("reorderAtLabel"), body));
        // Unset when there is no buying price; the stat is then left out instead of showing 0.
        if (f.stockValue)
            stats->addWidget(stat(tr2("Stock Value", "Thamani"), S::fmtAmount(*f.stockValue), rgb(AppColors::navy),
                QStringLiteral("stockValueLabel"), body));
        stats->addStretch(1);
        c->addLayout(stats);
        auto* levelRow = new QHBoxLayout;
        levelRow->addWidget(makeTextLabel(tr2("Stock level", "Kiwango cha stoo"), 12, QFont::Normal, rgb(AppColors::muted), body), 1);
        levelRow->addWidget(makeTextLabel(tr2("Reorder at ", "Agiza tena ukifika ") + QString::number(f.reorder), 12,
            QFont::Normal, rgb(AppColors::muted), body));
        c->addLayout(levelRow);
        c->addWidget(new StockBar(f.barFill, S::levelColor(f.level), body));
    }

    // Details.
    if (f.hasDetails()) {
        c->addWidget(divider(body));
        c->addWidget(sectionLabel(tr2("Details", "Maelezo"), body));
        if (!f.sku.isEmpty())
            c->addWidget(keyValue(QStringLiteral("SKU"), f.sku, rgb(AppColors::navy), body));
        if (!f.batch.isEmpty())
            c->addWidget(keyValue(tr2("Batch", "Kundi"), f.batch, rgb(AppColors::navy), body));
        if (!f.supplier.isEmpty())
            c->addWidget(keyValue(tr2("Supplier", "Msambazaji"), f.supplier, rgb(AppColors::navy), body));
        if (!f.expiryText.isEmpty())
            c->addWidget(keyValue(tr2("Expiry", "Mwisho"), f.expiryText, status, body));
        // The barcode is made from the SKU, so without one there is no button, even if other
        // details are present.
        if (!f.sku.isEmpty()) {
            QPushButton* barcode = actionButton(QStringLiteral("qr_code_scanner"),
                tr2("View / Print Barcode", "Ona / Chapa Nambari"), QStringLiteral("viewBarcodeButton"), false, body);
            // Copied by value, as the figures are gone by the time the button is clicked.
            const QString n = f.name, sku = f.sku;
            const double price = f.selling;
            connect(barcode, &QPushButton::clicked, this, [this, n, sku, price] { BarcodeViewSheet::show(this, n, sku, price); });
            c->addWidget(barcode);
        }
    }

    // Bill of materials.
    if (f.type == ProductType::manufactured) {
        c->addWidget(divider(body));
        c->addWidget(sectionLabel(tr2("Bill of Materials", "Orodha ya Malighafi"), body));
        // Captures by reference, which is sound because it is called just within this function. An
        // empty right side adds no label, as for an ingredient without a line cost.
        const auto bullet = [&](const QString& left, const QString& right) {
            auto* row = new QHBoxLayout;
            row->addWidget(makeTextLabel(QStringLiteral("•  ") + left, 13, QFont::Normal, rgb(AppColors::body), body), 1);
            if (!right.isEmpty())
                row->addWidget(makeTextLabel(right, 13, QFont::DemiBold, rgb(AppColors::navy), body));
            c->addLayout(row);
        };
        if (!f.ingredients.isEmpty()) {
            c->addWidget(makeTextLabel(tr2("Ingredients (per batch)", "Malighafi (kwa kundi)"), 13, QFont::DemiBold,
                rgb(AppColors::navy), body));
            for (const F::Ingredient& in : f.ingredients)
                bullet(in.name + QStringLiteral("  ×  ") + S::quantityText(in.qty) + QLatin1Char(' ') + in.unit,
                    in.lineCost ? S::fmtAmount(*in.lineCost) : QString());
        }
        if (!f.overheads.isEmpty()) {
            c->addWidget(makeTextLabel(tr2("Other Costs (per batch)", "Gharama Nyingine (kwa kundi)"), 13, QFont::DemiBold,
                rgb(AppColors::navy), body));
            for (const F::Overhead& o : f.overheads)
                bullet(o.desc, S::fmtAmount(o.amount));
        }
        // Shown for every manufactured product, even one with no ingredients or overheads, where
        // the cost per unit is then 0.
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("bomSummaryBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#bomSummaryBox { background: #E0F2FE; border-radius: 12px; }"));
        auto* boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(14, 10, 14, 10);
        boxRow->addWidget(stat(tr2("Batch yield", "Matokeo ya kundi"), S::quantityText(f.yield) + QLatin1Char(' ') + f.unit,
            rgb(AppColors::navy), QStringLiteral("batchYieldLabel"), box));
        boxRow->addStretch(1);
        auto* cost = stat(tr2("Cost per unit", "Gharama kwa kipande"), S::fmtAmount(f.costPerUnit), rgb(AppColors::navy),
            QStringLiteral("costPerUnitLabel"), box);
        boxRow->addWidget(cost);
        c->addWidget(box);
    }

    // Actions.
    c->addSpacing(6);
    // The second half of the condition keeps the button in place during a recording, even if the
    // right is withdrawn meanwhile. It is then disabled and shows "…", so progress stays visible.
    if (f.type == ProductType::manufactured && (mayProduce || recordingProduction_)) {
        QPushButton* produce = actionButton(recordingProduction_ ? QString() : QStringLiteral("factory"),
            recordingProduction_ ? QStringLiteral("…") : tr2("Record Production", "Rekodi Uzalishaji"),
            QStringLiteral("recordProductionButton"), true, body);
        produce->setEnabled(!recordingProduction_ && mayProduce);
        connect(produce, &QPushButton::clicked, this, [this] { recordProduction(); });
        c->addWidget(produce);
    }
    // Services hold no stock and customer returns are not restocked from here, so neither gets the
    // button.
    if (f.type != ProductType::service && f.type != ProductType::customerReturn && mayRestock) {
        QPushButton* restock = actionButton(QStringLiteral("add_shopping_cart"), tr2("Restock", "Ongeza Stoo"),
            QStringLiteral("restockButton"), true, body);
        connect(restock, &QPushButton::clicked, this, [this] { setMode(Mode::restocking); });
        c->addWidget(restock);
    }
    if (mayEdit) {
        QPushButton* edit = actionButton(QStringLiteral("edit"), tr2("Edit Product", "Hariri Bidhaa"),
            QStringLiteral("editProductButton"), false, body);
        connect(edit, &QPushButton::clicked, this, [this] { setMode(Mode::editing); });
        c->addWidget(edit);
    }
    c->addStretch(1);
    return outer;
}

// Picks a member, writes the change and shows the outcome. The busy flag goes up after the picker
// has answered, so cancelling it needs no rebuild. A product without an id is left alone, since
// the write needs one.
QCoro::Task<void> ProductDetailSheet::reassign()
{
    if (reassigning_)
        co_return;
    const QString id = product_.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        co_return;
    const QString current = product_.value(QStringLiteral("assignedToUserId")).toString();
    QPointer<ProductDetailSheet> self(this);
    const std::optional<QString> picked = co_await AssigneePickerSheet::pick(this, container_, current);
    // The guard is tested first, because the sheet may have been closed while the picker was open.
    // Cancelling, or picking the current member again, writes nothing.
    if (!self || !picked || *picked == current)
        co_return;
    reassigning_ = true;
    rebuild();
    // The stamp comes from the sync clock, not straight from the device, and is written as ISO
    // text in local time.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)()));
    // Read at the time of the write: a right revoked while the sheet was open is refused there.
    const ProductActions actions = container_.read(productActionsProvider);
    const ProductActionOutcome out = co_await actions.reassign(id, *picked, CloudTime::isoText(now.toLocalTime()));
    if (!self)
        co_return;
    // Lowered before the rebuild below on success and failure alike; otherwise the section would
    // stay busy.
    reassigning_ = false;
    // The sheet shows its own copy of the product, so the new member has to be put into it. An
    // ignored outcome changes nothing and says nothing; other failures show their message and keep
    // the old member.
    if (out.kind == ProductActionOutcome::Kind::Done)
        product_.insert(QStringLiteral("assignedToUserId"), *picked);
    else if (out.kind != ProductActionOutcome::Kind::Ignored)
        AppNotification::error(this, out.message);
    rebuild();
}

// The flag is raised before the first wait, so the rebuilt button is already disabled while the
// recorder runs and a second call returns at once.
QCoro::Task<void> ProductDetailSheet::recordProduction()
{
    if (recordingProduction_)
        co_return;
    QPointer<ProductDetailSheet> self(this);
    recordingProduction_ = true;
    rebuild();
    const std::optional<double> produced = co_await ProductionRecorder::record(this, container_, product_);
    if (!self)
        co_return;
    recordingProduction_ = false;
    // No amount came back, so the sheet stays on the detail and just frees the button again.
    if (!produced) {
        rebuild();
        co_return;
    }
    // Must be stored before the mode changes, because setMode() builds the success view at once
    // and that view reads it.
    producedYield_ = *produced;
    setMode(Mode::productionDone);
    // The success view closes by itself after the delay. The guard inside the action matters when
    // a replaced timer does not tie itself to the owner, as the user may close the sheet earlier.
    closeTimer()(this, closeAfterProductionMs, [self] {
        if (self)
            self->close();
    });
}

} // namespace kivora
