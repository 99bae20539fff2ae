/*
 * Draws and runs one editable invoice line: a product search with a drop-down list, price,
 * quantity, an optional note and a total. Edits go from the fields into logic_, which holds the
 * line's state; the labels and the onChange callback are then fed from logic_ by changed(). Typing
 * a name also refills the suggestion model, whose rows the delegate paints. Picking a row
 * overwrites the fields and may start an asynchronous read that later adjusts the quantity,
 * provided the card still exists and logic_ accepts the answer.
 */
#include "features/invoice/presentation/widgets/invoice_line_card.h"

#include "core/services/localization_service.h"
#include "ledger/documents/sales_formats.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

// Cleans the text in place instead of refusing it: digits and the first dot stay, anything else is
// dropped. With the cursor at the end, "1,2.5.0" becomes "12.50" and the cursor moves from 7 to 5,
// one step for the comma and one for the second dot.
QValidator::State InvoiceDecimalValidator::validate(QString& input, int& pos) const
{
    QString kept;
    bool dot = false;
    int cursor = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar ch = input.at(i);
        const bool keep = (ch >= u'0' && ch <= u'9') || (ch == u'.' && !dot);
        if (keep) {
            dot = dot || ch == u'.';
            kept += ch;
        } else if (i < pos) {
            // Only characters dropped to the left of the cursor shift it; those at or after it
            // leave it where it is.
            --cursor;
        }
    }
    input = kept;
    pos = std::clamp(cursor, 0, int(kept.size()));
    // Acceptable for empty text and for a lone "." too, so whoever parses the price must cope with
    // both.
    return Acceptable;
}

// --- suggestions ----------------------------------------------------------------------------

void InvoiceSuggestionModel::setProducts(const QList<QVariantMap>& products)
{
    // Both lists change inside one reset, because a row number indexes products_ and rows_ alike
    // and a view must not see them with different lengths.
    beginResetModel();
    products_ = products;
    rows_.clear();
    for (const QVariantMap& p : products_)
        rows_.append(InvoiceLineLogic::describe(p));
    endResetModel();
}

int InvoiceSuggestionModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant InvoiceSuggestionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const InvoiceSuggestion& s = rows_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return s.name;
    // Hands out the row number, not the InvoiceSuggestion itself.
    if (role == SuggestionRole)
        return QVariant::fromValue(index.row());
    return {};
}

Qt::ItemFlags InvoiceSuggestionModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return Qt::NoItemFlags;
    // An out-of-stock product cannot be picked; a service always can.
    return rows_.at(index.row()).pickable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QSize InvoiceSuggestionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The same kRowHeight sizes the whole list in syncSuggestions(), so a row of another height
    // would be cut off or leave a gap there.
    return { option.rect.width(), kRowHeight };
}

// Lays a row out from both edges inwards: icon on the left, then badge and price from the right,
// and the name in the space between. For a row 400 wide starting at 0, right begins at 389; a
// badge text 46 wide makes a chip of 60 and moves right to 321, a price 50 wide moves it to 261,
// and the name gets 261 - 40 = 221.
void InvoiceSuggestionDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked, so this delegate may only serve a view whose model is an
    // InvoiceSuggestionModel directly, with no proxy in between.
    const auto* model = static_cast<const InvoiceSuggestionModel*>(index.model());
    const InvoiceSuggestion s = InvoiceLineLogic::describe(model->productAt(index.row()));
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The hover fill is kept for rows that can be picked, so a disabled row does not react to the
    // mouse.
    if (option.state & QStyle::State_MouseOver && s.pickable)
        p->fillRect(r, QColor(0xF1, 0xF5, 0xF9));
    // The dividing line sits at the top of each row but the first, which leaves none along the
    // list's own border.
    if (index.row() > 0)
        p->fillRect(QRect(r.left() + 12, r.top(), r.width() - 24, 1), QColor(0xE2, 0xE8, 0xF0));
    const QColor tone = QColor::fromRgba(s.colour);
    MaterialIcons::paint(*p, QRectF(r.left() + 10, r.center().y() - 10, 20, 20),
        s.service ? u"design_services"_s : u"inventory_2"_s, tone, 18);

    // Right side first, so the name takes what is left.
    int right = r.right() - 10;
    QFont small = option.font;
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    if (!s.badge.isEmpty()) {
        const QFontMetrics fm(small);
        const int w = fm.horizontalAdvance(s.badge) + 14;
        const QRect chip(right - w, r.center().y() - 11, w, 22);
        QColor fill = tone;
        // 28 of 255 is about 11 percent opacity: a pale tint of the same colour the badge text is
        // drawn in.
        fill.setAlpha(28);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(chip, 11, 11);
        p->setPen(tone);
        p->setFont(small);
        p->drawText(chip, Qt::AlignCenter, s.badge);
        right = chip.left() - 8;
    }
    QFont priceFont = option.font;
    priceFont.setPixelSize(12);
    priceFont.setWeight(QFont::DemiBold);
    const int priceW = QFontMetrics(priceFont).horizontalAdvance(s.price);
    p->setFont(priceFont);
    p->setPen(QColor::fromRgba(AppColors::navy));
    p->drawText(QRect(right - priceW, r.top(), priceW, r.height()), Qt::AlignVCenter | Qt::AlignRight, s.price);
    right -= priceW + 10;

    const int left = r.left() + 40;
    QFont title = option.font;
    title.setPixelSize(13);
    title.setWeight(QFont::Bold);
    const QFontMetrics tm(title);
    p->setFont(title);
    p->setPen(s.pickable ? QColor::fromRgba(AppColors::navy) : QColor::fromRgba(AppColors::muted));
    // A long badge and price in a narrow row can push right past left; the floor of 0 keeps the
    // width from going negative.
    const int width = std::max(0, right - left);
    if (s.subtitle.isEmpty()) {
        p->drawText(QRect(left, r.top(), width, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
            tm.elidedText(s.name, Qt::ElideRight, width));
    } else {
        p->drawText(QRect(left, r.top() + 8, width, 18), Qt::AlignVCenter | Qt::AlignLeft,
            tm.elidedText(s.name, Qt::ElideRight, width));
        QFont sub = option.font;
        sub.setPixelSize(11);
        p->setFont(sub);
        p->setPen(QColor::fromRgba(AppColors::muted));
        p->drawText(QRect(left, r.top() + 27, width, 16), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(sub).elidedText(s.subtitle, Qt::ElideRight, width));
    }
    p->restore();
}

// --- the card -------------------------------------------------------------------------------

namespace {

// The lineField property is what the style sheet matches on. Object names would not do, since
// setPosition() rewrites them with the line number.
QLineEdit* cardField(const QString& hint, QWidget* parent)
{
    auto* f = new QLineEdit(parent);
    f->setPlaceholderText(hint);
    f->setProperty("lineField", true);
    f->setMinimumHeight(38);
    return f;
}

QPushButton* stepButton(const QString& icon, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setIcon(MaterialIcons::icon(icon, 18, QColor::fromRgba(AppColors::navy)));
    b->setFixedSize(38, 38);
    b->setProperty("lineStep", true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Built on the first call and shared by all later ones. The selectors rely on the dynamic
// properties and the two fixed object names set in this class, so a name changed on one side must
// change on the other.
const QString& InvoiceLineCard::styleSheet()
{
    static const QString sheet = u"#invoiceLineCard { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }"
        " QLineEdit[lineField=\"true\"] { background: white; border: 1px solid #E2E8F0; border-radius: 10px; padding: 6px 10px; }"
        " QLineEdit[lineField=\"true\"]:focus { border: 1px solid #1A6E8A; }"
        " QPushButton[lineStep=\"true\"] { background: white; border: 1px solid #E2E8F0; border-radius: 10px; min-height: 0; padding: 0; }"
        " QPushButton[lineStep=\"true\"]:disabled { background: #F1F5F9; }"
        " QPushButton[lineRemove=\"true\"] { background: transparent; border: none; min-height: 0; padding: 0; }"
        " QPushButton[lineRemove=\"true\"]:hover { background: #FEE2E2; border-radius: 15px; }"
        " QLabel#lineBadgeLabel { background: #0D1B3E; color: white; border-radius: 11px; font-size: 11px; font-weight: 700; }"
        " QListView[lineSuggest=\"true\"] { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"_s;
    return sheet;
}

// Fills the fields from logic_ before connecting them, and ends with setPosition() and changed()
// so that the names and labels are valid at once. The owner cannot have assigned onChange yet, so
// it is told nothing about the initial state.
InvoiceLineCard::InvoiceLineCard(int key, InvoiceEditLine line, Services services, QWidget* parent)
    : QWidget(parent)
    , key_(key)
    , services_(std::move(services))
    , logic_(std::move(line))
{
    setObjectName(u"invoiceLineCard"_s);
    // A plain QWidget subclass does not paint a style sheet background or border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    badge_ = new QLabel(this);
    badge_->setObjectName(u"lineBadgeLabel"_s);
    badge_->setFixedSize(22, 22);
    badge_->setAlignment(Qt::AlignCenter);
    header->addWidget(badge_);
    title_ = makeTextLabel({}, 14, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
    // Ignoring the label's own width stops a long product name from widening the card.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title_, 1);
    remove_ = new QPushButton(this);
    remove_->setIcon(MaterialIcons::icon(u"close"_s, 18, QColor(0xDC, 0x26, 0x26)));
    remove_->setFixedSize(30, 30);
    remove_->setProperty("lineRemove", true);
    remove_->setCursor(Qt::PointingHandCursor);
    remove_->setToolTip(tr2("Remove", "Ondoa"));
    connect(remove_, &QPushButton::clicked, this, [this] {
        // Reports the key, which setPosition() leaves alone, and not the number in the badge,
        // which can change.
        if (onRemove)
            onRemove(key_);
    });
    header->addWidget(remove_);
    column->addLayout(header);

    column->addWidget(makeTextLabel(tr2("Product / Service", "Bidhaaa / Huduma"), 12, QFont::DemiBold,
        QColor::fromRgba(AppColors::muted), this));
    name_ = cardField(tr2("Type to search…", "Andika kutafuta…"), this);
    name_->setText(logic_.nameText);
    // textEdited fires for user input only, so the setText() calls in pickRow() do not start a new
    // search. Without a product source the name is still stored, against an empty index.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
        const auto products = services_.products ? services_.products() : nullptr;
        logic_.typeName(t, products ? *products : InvoiceProductIndex());
        syncSuggestions();
        changed();
    });
    column->addWidget(name_);

    suggestions_ = new QListView(this);
    suggestions_->setProperty("lineSuggest", true);
    model_ = new InvoiceSuggestionModel(suggestions_);
    suggestions_->setModel(model_);
    suggestions_->setItemDelegate(new InvoiceSuggestionDelegate(suggestions_));
    suggestions_->setMouseTracking(true);
    suggestions_->setUniformItemSizes(true);
    suggestions_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    suggestions_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows act as buttons: a click goes to pickRow() and leaves no selection behind, and with no
    // focus policy the list does not take the keyboard from the name field.
    suggestions_->setSelectionMode(QAbstractItemView::NoSelection);
    suggestions_->setFocusPolicy(Qt::NoFocus);
    suggestions_->hide();
    connect(suggestions_, &QListView::clicked, this, &InvoiceLineCard::pickRow);
    column->addWidget(suggestions_);

    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(10);
    auto* priceBox = new QVBoxLayout;
    priceBox->setSpacing(4);
    priceBox->addWidget(makeTextLabel(tr2("Unit Price", "Bei ya Moja"), 12, QFont::DemiBold,
        QColor::fromRgba(AppColors::muted), this));
    auto* priceRow = new QHBoxLayout;
    priceRow->setSpacing(6);
    priceRow->addWidget(makeTextLabel(u"TZS"_s, 12, QFont::DemiBold, QColor::fromRgba(AppColors::muted), this));
    price_ = cardField(u"0"_s, this);
    price_->setMinimumWidth(60);
    price_->setValidator(new InvoiceDecimalValidator(price_));
    price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    price_->setText(logic_.priceText);
    connect(price_, &QLineEdit::textEdited, this, [this](const QString& t) {
        logic_.typePrice(t);
        changed();
    });
    priceRow->addWidget(price_, 1);
    priceBox->addLayout(priceRow);
    amounts->addLayout(priceBox, 3);

    auto* qtyBox = new QVBoxLayout;
    qtyBox->setSpacing(4);
    qtyBox->addWidget(makeTextLabel(tr2("Qty", "Idadi"), 12, QFont::DemiBold, QColor::fromRgba(AppColors::muted), this));
    auto* qtyRow = new QHBoxLayout;
    qtyRow->setSpacing(4);
    minus_ = stepButton(u"remove"_s, this);
    qty_ = cardField({}, this);
    qty_->setAlignment(Qt::AlignCenter);
    qty_->setMinimumWidth(40);
    // Whole numbers only, and empty text passes. Unlike the price validator this one refuses bad
    // input: pasting "1a2" is rejected here, while the price field would keep "12".
    qty_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), qty_));
    qty_->setInputMethodHints(Qt::ImhDigitsOnly);
    qty_->setText(logic_.qtyText);
    plus_ = stepButton(u"add"_s, this);
    connect(qty_, &QLineEdit::textEdited, this, [this](const QString& t) {
        logic_.typeQty(t);
        changed();
    });
    connect(minus_, &QPushButton::clicked, this, [this] {
        // logic_ decides the new quantity, and the field is rewritten from it. setText() does not
        // emit textEdited, so changed() has to be called by hand.
        logic_.minus();
        qty_->setText(logic_.qtyText);
        changed();
    });
    connect(plus_, &QPushButton::clicked, this, [this] {
        logic_.plus();
        qty_->setText(logic_.qtyText);
        changed();
    });
    qtyRow->addWidget(minus_);
    qtyRow->addWidget(qty_, 1);
    qtyRow->addWidget(plus_);
    qtyBox->addLayout(qtyRow);
    amounts->addLayout(qtyBox, 2);
    column->addLayout(amounts);

    noteRow_ = new QWidget(this);
    auto* noteLine = new QHBoxLayout(noteRow_);
    noteLine->setContentsMargins(0, 2, 0, 0);
    noteLine->setSpacing(6);
    auto* repeat = new QLabel(noteRow_);
    repeat->setPixmap(MaterialIcons::pixmap(u"repeat"_s, 16, QColor::fromRgba(AppColors::tertiary), devicePixelRatioF()));
    noteLine->addWidget(repeat, 0, Qt::AlignTop);
    note_ = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(AppColors::tertiary), noteRow_);
    note_->setWordWrap(true);
    noteLine->addWidget(note_, 1);
    noteRow_->hide();
    column->addWidget(noteRow_);

    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(makeTextLabel(tr2("Line Total", "Jumla ya Mstari"), 12, QFont::DemiBold,
                            QColor::fromRgba(AppColors::muted), this),
        1);
    total_ = makeTextLabel({}, 14, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
    totalRow->addWidget(total_);
    column->addLayout(totalRow);

    setPosition(0, false);
    changed();
}

// Takes a zero-based position and shows it one-based: position 2 gives badge "3" and names such as
// "line3QtyLineEdit". To be called again when the card moves, or its badge and object names go
// stale.
void InvoiceLineCard::setPosition(int position, bool removable)
{
    const QString n = QString::number(position + 1);
    badge_->setText(n);
    remove_->setVisible(removable);
    remove_->setObjectName(u"line"_s + n + u"RemoveButton"_s);
    name_->setObjectName(u"line"_s + n + u"NameLineEdit"_s);
    price_->setObjectName(u"line"_s + n + u"PriceLineEdit"_s);
    qty_->setObjectName(u"line"_s + n + u"QtyLineEdit"_s);
    minus_->setObjectName(u"line"_s + n + u"MinusButton"_s);
    plus_->setObjectName(u"line"_s + n + u"PlusButton"_s);
    suggestions_->setObjectName(u"line"_s + n + u"SuggestionListView"_s);
}

// Refreshes what is derived from logic_ and then tells the owner. It does not touch the input
// fields, which keeps the cursor in place while typing; code that alters price or quantity in
// logic_ must update those fields itself.
void InvoiceLineCard::changed()
{
    const InvoiceEditLine& l = logic_.line();
    title_->setText(l.name.isEmpty() ? tr2("New Item", "Bidhaaa Mpya") : l.name);
    total_->setText(u"TZS "_s + SalesFormats::sNum(logic_.lineTotal()));
    const QString note = logic_.recurringNote();
    note_->setText(note);
    noteRow_->setVisible(!note.isEmpty());
    if (onChange)
        onChange(key_, l);
}

void InvoiceLineCard::syncSuggestions()
{
    model_->setProducts(logic_.suggestions());
    const int rows = int(logic_.suggestions().size());
    // The scroll bars are off, so the list must be tall enough for all rows plus the frame above
    // and below: 3 rows with a frame of 1 need 3 * kRowHeight + 2.
    suggestions_->setFixedHeight(rows * InvoiceSuggestionDelegate::kRowHeight + 2 * suggestions_->frameWidth());
    suggestions_->setVisible(rows > 0);
}

void InvoiceLineCard::pickRow(const QModelIndex& index)
{
    // The click signal can also name a disabled row, so the flags are checked again here.
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEnabled))
        return;
    // Copied out before syncSuggestions() resets the model, after which the index is no longer
    // valid.
    const QVariantMap product = model_->productAt(index.row());
    const QString customer = services_.customerId ? services_.customerId() : QString();
    const auto request = logic_.pick(product, customer);
    name_->setText(logic_.nameText);
    price_->setText(logic_.priceText);
    qty_->setText(logic_.qtyText);
    syncSuggestions();
    // The owner learns of the pick right away; the result of a prefill follows as a second change.
    changed();
    if (request && services_.periods)
        prefill(*request, customer);
}

// Both arguments are taken by value because they must outlive the caller, which drops the task and
// returns while the read is still running.
QCoro::Task<> InvoiceLineCard::prefill(InvoiceLineLogic::PrefillRequest request, QString customerId)
{
    QPointer<InvoiceLineCard> self(this);
    int periods = 1;
    try {
        periods = co_await services_.periods(customerId, request.productId, request.cycle);
    } catch (...) {
        co_return; // a failed read leaves the line as it is
    }
    // The card may have been deleted during the wait, so self is tested before any member is used.
    // applyPeriods() gets the product id the request was made for and can turn the answer down, in
    // which case the quantity stays and no change is reported.
    if (!self || !logic_.applyPeriods(request.productId, periods))
        co_return;
    qty_->setText(logic_.qtyText);
    changed();
}

} // namespace kivora
