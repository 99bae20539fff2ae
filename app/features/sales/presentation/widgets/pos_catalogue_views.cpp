/*
 * Supplies the product list of the selling screen and the controls around it. A list model holds
 * the products picked from a catalogue and the cart quantities, matched to each other by product
 * id. The same model feeds ready-made tile specs and the row delegate, which paints a product with
 * its price, stock label and plus and minus buttons. The category bar, cart bar and mode toggle
 * keep no business state beyond what their setters receive; they report clicks through callbacks,
 * which may be left unset. The owner is expected to answer a callback by calling the setters
 * again, since a click alone changes neither the chosen category nor the mode.
 */
#include "features/sales/presentation/widgets/pos_catalogue_views.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/kit/responsive_card_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a tone added
// later. Healthy breaks out to the final return, which keeps a return on every path.
QColor toneColour(StockTone tone)
{
    switch (tone) {
    case StockTone::service: return QColor::fromRgba(AppColors::tertiary);
    case StockTone::out: return QColor::fromRgba(AppColors::error);
    case StockTone::low: return QColor::fromRgba(AppColors::warning);
    case StockTone::healthy: break;
    }
    return QColor::fromRgba(AppColors::success);
}

// Price, stock label, stock colour and the disabled flag are all derived from the one product map,
// so a tile cannot show a label from one state and a colour from another.
PosTile::Spec tileOf(const QVariantMap& p)
{
    PosTile::Spec s;
    s.name = PosProduct::name(p);
    s.imageUrl = PosProduct::imageUrl(p);
    s.amount = posMoney(PosProduct::price(p));
    s.amountColor = QColor::fromRgba(AppColors::tertiary);
    s.monoAmount = true;
    s.footer = posStockLabel(p);
    s.footerColor = toneColour(posStockTone(p));
    s.disabled = PosProduct::isOutOfStock(p);
    return s;
}

// The save and restore pair keeps pen, brush and opacity from leaking into the caller's painting.
// setOpacity replaces the current value instead of multiplying it, so a disabled button inside a
// row already at 0.5 stays at 0.5 and does not drop to 0.25.
void paintRound(QPainter& p, const QRectF& box, bool filled, const QString& icon, bool enabled)
{
    p.save();
    if (!enabled)
        p.setOpacity(0.5);
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::primary));
    } else {
        p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p.setBrush(Qt::white);
    }
    // Half a pixel is taken off each side so the 1 px outline, which straddles the path, stays
    // inside the box: a 30 px box gives a 29 px ellipse whose stroke reaches exactly 30.
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    MaterialIcons::paint(p, box, icon, QColor::fromRgba(AppColors::navy), 18);
    p.restore();
}

} // namespace

// --- model --------------------------------------------------------------------------------

PosCatalogueModel::PosCatalogueModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Each place is a position in the catalogue's product list and must be in range. Rows and ids are
// built side by side, so the same index in both lists means the same product; other methods rely
// on that.
void PosCatalogueModel::setShown(const PosCatalogue& catalogue, const QList<qsizetype>& places)
{
    QList<QVariantMap> rows;
    QStringList ids;
    rows.reserve(places.size());
    ids.reserve(places.size());
    for (qsizetype place : places) {
        rows.append(catalogue.products().at(place));
        ids.append(catalogue.idAt(place));
    }
    // The same ids in the same order mean only product details can have changed, so the rows are
    // swapped in place and announced as data changes. A view then keeps its scroll position and
    // selection, which a model reset would drop.
    if (ids == ids_) {
        rows_ = std::move(rows);
        // An empty list has no last row to name in the signal, so nothing is emitted.
        if (!rows_.isEmpty())
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    ids_ = std::move(ids);
    endResetModel();
}

// The hash replaces the previous one as a whole, so a product missing from it counts as no longer
// in the cart. An equal hash returns early and causes no repaint; otherwise only the quantity role
// is announced, because nothing else in a row depends on it.
void PosCatalogueModel::setCartQuantities(QHash<QString, int> quantities)
{
    if (quantities == cart_)
        return;
    cart_ = std::move(quantities);
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1), { cartQtyRole });
}

int PosCatalogueModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows exist only under the invalid root index, and a valid parent has no
    // children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PosCatalogueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const QVariantMap& p = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return PosProduct::name(p) + u", "_s + posMoney(PosProduct::price(p)) + u", "_s + posStockLabel(p);
    case ListRoles::key: return ids_.at(index.row());
    case ListRoles::tileSpec: return QVariant::fromValue(tileOf(p));
    case productRole: return p;
    // An id absent from the cart yields 0, which the row delegate reads as not in the cart.
    case cartQtyRole: return cart_.value(ids_.at(index.row()));
    default: return {};
    }
}

// A product out of stock stays selectable but is not enabled, so views treat its row as disabled.
// The answer comes from the current row data, and is therefore fresh after each setShown.
Qt::ItemFlags PosCatalogueModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable;
    if (!PosProduct::isOutOfStock(rows_.at(index.row())))
        f |= Qt::ItemIsEnabled;
    return f;
}

// --- row delegate -------------------------------------------------------------------------

QRectF PosProductRowDelegate::plusRect(const QRectF& row)
{
    // Measured from the right edge: in a row from 0 to 400 the button spans 354 to 384, leaving a
    // 16 px margin, and is centred vertically.
    return QRectF(row.right() - 16 - 30, row.center().y() - 15, 30, 30);
}

QRectF PosProductRowDelegate::minusRect(const QRectF& row)
{
    // Sits left of the plus button with a 34 px gap for the quantity. In a row from 0 to 400 it
    // spans 290 to 320, and the number is drawn between 320 and 354. The 34 here must match the
    // width used for the number in paint.
    return QRectF(row.right() - 16 - 30 - 34 - 30, row.center().y() - 15, 30, 30);
}

QSize PosProductRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), rowHeight };
}

// Works from the right edge inwards: buttons first, then the price, and the name gets what is
// left. Quantity decides whether the minus button and the number take up room, so the text area
// narrows once a product is in the cart.
void PosProductRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariantMap product = index.data(PosCatalogueModel::productRole).toMap();
    const int qty = index.data(PosCatalogueModel::cartQtyRole).toInt();
    const QRectF r = option.rect;
    const bool out = PosProduct::isOutOfStock(product);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // In a grid the row paints no white background and no divider of its own.
    if (!ResponsiveCardList::isInGrid(option))
        p->fillRect(r, Qt::white);
    if (qty > 0) {
        QColor teal = QColor::fromRgba(AppColors::tertiary);
        teal.setAlphaF(0.05);
        p->fillRect(r, teal);
    }
    // Set after the backgrounds, so white and teal keep full strength while picture, text and
    // buttons fade.
    if (out)
        p->setOpacity(0.5);
    const QRectF picture(r.left() + 16, r.center().y() - 23, 46, 46);
    QPainterPath circle;
    circle.addEllipse(picture);
    // The inner save and restore limits the circular clip to the picture; without it the text and
    // buttons that follow would be cut away.
    p->save();
    p->setClipPath(circle);
    PosTileImage::paint(*p, picture, PosProduct::name(product), {}, 16);
    p->restore();

    const double textLeft = picture.right() + 14;
    // With a row from 0 to 400 and a price 60 px wide, text starts at 76. Not in the cart, the
    // price spans 284 to 344 and the name gets 198 px; in the cart, the price spans 220 to 280 and
    // the name gets 134 px.
    const double right = (qty > 0 ? minusRect(r).left() : plusRect(r).left()) - 10;
    QFont price = AppTheme::monoFont(TextStyle::bodyMedium);
    price.setWeight(QFont::DemiBold);
    const QString priceText = posMoney(PosProduct::price(product));
    const double priceWidth = QFontMetricsF(price).horizontalAdvance(priceText);
    const QRectF priceBox(right - priceWidth, r.top(), priceWidth, r.height());
    // The floor of 20 keeps the width positive when a long price or a narrow row leaves no room.
    const double textWidth = std::max(20.0, priceBox.left() - 10 - textLeft);

    QFont name = AppTheme::font(TextStyle::bodyLarge);
    name.setWeight(QFont::Bold);
    p->setFont(name);
    p->setPen(QColor::fromRgba(AppColors::navy));
    const QString shownName = QFontMetricsF(name).elidedText(PosProduct::name(product), Qt::ElideRight, textWidth);
    p->drawText(QRectF(textLeft, r.top() + 14, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, shownName);
    QFont small = AppTheme::font(TextStyle::bodySmall);
    p->setFont(small);
    p->setPen(toneColour(posStockTone(product)));
    p->drawText(QRectF(textLeft, r.top() + 38, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, posStockLabel(product));
    p->setFont(price);
    p->setPen(QColor::fromRgba(AppColors::navy));
    p->drawText(priceBox, Qt::AlignRight | Qt::AlignVCenter, priceText);

    if (qty > 0) {
        paintRound(*p, minusRect(r), false, u"remove"_s, true);
        QFont bold = AppTheme::font(TextStyle::bodyLarge);
        bold.setWeight(QFont::Bold);
        p->setFont(bold);
        p->setPen(QColor::fromRgba(AppColors::navy));
        p->drawText(QRectF(minusRect(r).right(), r.top(), 34, r.height()), Qt::AlignCenter, QString::number(qty));
    }
    paintRound(*p, plusRect(r), true, u"add"_s, !out);
    // Opacity returns to full so the divider looks the same under a faded row as under a normal
    // one.
    p->setOpacity(1);
    // The last row has no divider. The others start it at 76 px, in line with the text and clear
    // of the picture.
    if (!ResponsiveCardList::isInGrid(option) && index.row() < index.model()->rowCount() - 1) {
        p->setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p->drawLine(QPointF(r.left() + 76, r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
    }
    p->restore();
}

// --- category bar -------------------------------------------------------------------------

PosCategoryBar::PosCategoryBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"posCategoryBar"_s);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row widget grow to the width of the viewport, which gives the trailing stretch room
    // to push the chips left.
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(40);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; border: none; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    row_ = new QWidget;
    row_->setObjectName(u"posCategoryRow"_s);
    row_->setAutoFillBackground(false);
    row_->setStyleSheet(u"#posCategoryRow { background: transparent; }"_s);
    chips_ = new QHBoxLayout(row_);
    chips_->setContentsMargins(16, 2, 16, 2);
    chips_->setSpacing(8);
    scroll->setWidget(row_);
    outer->addWidget(scroll);
    // Stays hidden until setCategories brings at least one category.
    hide();
}

void PosCategoryBar::setCategories(const QStringList& categories, const std::optional<QString>& selected)
{
    setVisible(!categories.isEmpty());
    // The count check lets the first call build the chips even when its arguments equal the
    // initial empty state. The comparison includes the selection, since the highlighted chip is
    // styled only during a rebuild.
    if (categories == shown_ && selected == selected_ && chips_->count() > 0)
        return;
    shown_ = categories;
    selected_ = selected;
    while (QLayoutItem* item = chips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // No value stands for all categories and comes first, so index 0 is the All chip and the
    // object names of the categories count from 1, as in category1Button.
    QList<std::optional<QString>> values { std::nullopt };
    for (const QString& c : categories)
        values.append(c);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const std::optional<QString> value = values.at(i);
        auto* chip = new QPushButton(value ? *value : tr2("All", "Zote"), row_);
        chip->setObjectName(i == 0 ? u"categoryAllButton"_s : u"category%1Button"_s.arg(i));
        chip->setCursor(Qt::PointingHandCursor);
        // Two empty optionals compare equal, so no selection highlights All. A selected category
        // that is not in the list highlights nothing.
        const bool on = value == selected;
        chip->setStyleSheet(on ? u"QPushButton { min-height: 32px; max-height: 32px; padding: 0 14px; background: #0D1B3E; color: white;"
                                 " border: none; border-radius: 16px; font-size: 13px; font-weight: 600; }"_s
                               : u"QPushButton { min-height: 32px; max-height: 32px; padding: 0 14px; background: white; color: #374151;"
                                 " border: 1px solid #E2E8F0; border-radius: 16px; font-size: 13px; font-weight: 600; }"
                                 "QPushButton:hover { background: #F1F5F9; }"_s);
        // The value is captured by copy, as the loop variable is gone by the time of a click. The
        // callback is checked at the click, so it may be assigned after the chips are built.
        connect(chip, &QPushButton::clicked, this, [this, value] {
            if (onSelect)
                onSelect(value);
        });
        chips_->addWidget(chip);
    }
    chips_->addStretch();
}

// --- cart bar -----------------------------------------------------------------------------

PosCartBar::PosCartBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"posCartBar"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(60);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 14, 8);
    row->setSpacing(10);
    auto* clear = new QPushButton(this);
    clear->setObjectName(u"clearCartButton"_s);
    clear->setIcon(MaterialIcons::icon(u"close"_s, 20, Qt::white));
    clear->setToolTip(tr2("Clear cart", "Futa kikapu"));
    clear->setAccessibleName(clear->toolTip());
    clear->setFixedSize(36, 36);
    clear->setStyleSheet(u"QPushButton { min-height: 36px; max-height: 36px; padding: 0; background: rgba(255,255,255,0.1);"
                         " border: none; border-radius: 18px; }"_s);
    connect(clear, &QPushButton::clicked, this, [this] {
        if (onClear)
            onClear();
    });
    row->addWidget(clear);
    count_ = makeTextLabel({}, 13, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
    count_->setObjectName(u"cartCountLabel"_s);
    count_->setStyleSheet(u"QLabel { background: #FFC107; border-radius: 11px; padding: 2px 9px; }"_s);
    row->addWidget(count_);
    total_ = makeTextLabel({}, 16, QFont::Bold, Qt::white, this);
    total_->setObjectName(u"cartTotalLabel"_s);
    QFont mono = AppTheme::monoFont(TextStyle::titleMedium);
    mono.setWeight(QFont::Bold);
    total_->setFont(mono);
    row->addWidget(total_, 1);
    auto* checkout = new QPushButton(tr2("Checkout", "Lipia"), this);
    checkout->setObjectName(u"checkoutButton"_s);
    checkout->setIcon(MaterialIcons::icon(u"arrow_forward"_s, 18, QColor::fromRgba(AppColors::primary)));
    // Right-to-left layout puts the arrow after the text, where a button would otherwise show its
    // icon first.
    checkout->setLayoutDirection(Qt::RightToLeft);
    checkout->setCursor(Qt::PointingHandCursor);
    checkout->setStyleSheet(u"QPushButton { min-height: 36px; padding: 0 6px; background: transparent; border: none;"
                            " color: #FFC107; font-size: 15px; font-weight: 800; }"_s);
    connect(checkout, &QPushButton::clicked, this, [this] {
        if (onOpen)
            onOpen();
    });
    row->addWidget(checkout);
}

// Count and total are shown as given; the bar does not work out one from the other.
void PosCartBar::setCart(int count, double total)
{
    count_->setText(QString::number(count));
    total_->setText(posMoney(total));
}

// A click on the bar outside its buttons opens the cart just as the checkout button does. Dragging
// off the bar before letting go does nothing, because the release point must lie inside it.
void PosCartBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
        onOpen();
}

void PosCartBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The body stops 2 px short of the bottom to leave room for the shadow, which is the same
    // shape moved down 2 px. At the fixed height of 60 the body covers 0 to 58 and the shadow 2 to
    // 60, drawn first so the body lies over it.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 18, 18);
    p.fillPath(path.translated(0, 2), QColor(0, 0, 0, 40));
    p.fillPath(path, QColor::fromRgba(AppColors::navy));
}

// --- mode toggle --------------------------------------------------------------------------

PosModeToggle::PosModeToggle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"posModeToggle"_s);
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#posModeToggle { background: rgba(255,255,255,0.12); border-radius: 20px; }"_s);
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    sell_ = new QPushButton(this);
    sell_->setObjectName(u"sellModeButton"_s);
    history_ = new QPushButton(this);
    history_->setObjectName(u"historyModeButton"_s);
    for (QPushButton* b : { sell_, history_ }) {
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
    }
    // A checkable button flips its own checked state on a click. Rendering at once puts it back to
    // match history_shown_, so the highlight moves only when the owner calls setHistoryShown in
    // reply.
    connect(sell_, &QPushButton::clicked, this, [this] {
        render();
        if (onChange)
            onChange(false);
    });
    connect(history_, &QPushButton::clicked, this, [this] {
        render();
        if (onChange)
            onChange(true);
    });
    render();
}

void PosModeToggle::setHistoryShown(bool shown)
{
    history_shown_ = shown;
    render();
}

void PosModeToggle::setShowsLabels(bool labels)
{
    labels_ = labels;
    render();
}

// Sets the whole look of both buttons from history_shown_ and labels_, so each setter only has to
// store its value and call this. Exactly one of the two is on.
void PosModeToggle::render()
{
    const struct {
        QPushButton* button;
        QString label;
        QString icon;
        bool on;
    } parts[] = { { sell_, tr2("Sell", "Uza"), u"point_of_sale"_s, !history_shown_ },
        { history_, tr2("History", "Historia"), u"receipt_long"_s, history_shown_ } };
    for (const auto& s : parts) {
        s.button->setChecked(s.on);
        s.button->setText(labels_ ? s.label : QString());
        // The tooltip carries the label only while the text is hidden; the accessible name is set
        // in both cases, so an icon-only button still has a name.
        s.button->setToolTip(labels_ ? QString() : s.label);
        s.button->setAccessibleName(s.label);
        s.button->setIcon(MaterialIcons::icon(s.icon, 18, s.on ? QColor::fromRgba(AppColors::navy) : QColor(255, 255, 255, 200)));
        s.button->setStyleSheet(
            u"QPushButton { min-height: 34px; max-height: 34px; padding: 0 %1px; border: none; border-radius: 17px;"
            " font-size: 13px; font-weight: 700; background: %2; color: %3; }"_s
                .arg(labels_ ? 12 : 8)
                .arg(s.on ? u"white"_s : u"transparent"_s, s.on ? u"#0D1B3E"_s : u"rgba(255,255,255,0.8)"_s));
    }
}

} // namespace kivora
