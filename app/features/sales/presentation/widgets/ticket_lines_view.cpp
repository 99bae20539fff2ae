/*
 * Shows the lines of a sale ticket as editable rows and reports what the user does through a set
 * of callbacks. TicketLinesView::sync() matches rows to ticket lines by key, makes, moves or drops
 * row widgets, then calls sync() on each row. A row holds the widgets of its forms from the start
 * (search or free text, item editor, compact cart) and its sync() shows those the line's form
 * needs. User input goes the other way, from a widget signal to the action with the row's key. The
 * rows point at the view's own copy of the actions, so that copy must stay in place while they are
 * in use.
 */
#include "features/sales/presentation/widgets/ticket_lines_view.h"

#include "core/services/localization_service.h"
#include "core/utils/money.h"
#include "features/inventory/data/product_map.h"
#include "features/sales/presentation/widgets/pos_product_image.h"
#include "features/sales/presentation/widgets/sale_form_parts.h"
#include "ledger/documents/sales_formats.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/flow_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// Opaque ARGB values. Some style sheets below write the same colours out as hex text, so a change
// here has to be made there too, as with kTeal and #1A6E8A.
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kOrange = 0xFFD97706;
constexpr QRgb kGreen = 0xFF059669;
constexpr QRgb kTeal = 0xFF1A6E8A;
constexpr QRgb kGrey = 0xFF64748B;

// Gives the #rrggbb form for style sheets, without the alpha: kRed becomes #dc2626.
QString colourName(QRgb c)
{
    return QColor::fromRgba(c).name();
}

// The pixmap is made for the label's own pixel ratio, so the icon stays sharp on a high-density
// screen.
void setIconOf(QLabel* label, const QString& icon, QRgb colour, int size = 20)
{
    label->setPixmap(MaterialIcons::pixmap(icon, size, QColor::fromRgba(colour), label->devicePixelRatioF()));
}

void setColour(QLabel* label, QRgb colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(p);
}

// The style sheet repeats the 28 px height that setFixedSize() sets, so that a min-height from a
// wider style sheet does not apply to this button.
QPushButton* stepButton(const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFixedSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(u"QPushButton { min-height: 28px; max-height: 28px; padding: 0; background: transparent; border: none; border-radius: 14px; }"
                     "QPushButton:hover { background: #E2E8F0; }"_s);
    return b;
}

// Sets look and clickability together, so a step button cannot seem active while it is disabled. A
// disabled one is grey at half opacity, whatever colour was asked for.
void setStepIcon(QPushButton* b, const QString& icon, QRgb colour, bool enabled)
{
    QColor c = QColor::fromRgba(enabled ? colour : kGrey);
    if (!enabled)
        c.setAlphaF(0.5);
    b->setIcon(MaterialIcons::icon(icon, 18, c));
    b->setEnabled(enabled);
}

// Makes the bare label; its colour and text come from styleChip(). Plain text format keeps QLabel
// from reading a text as markup.
QLabel* chip(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

// Uses one colour twice: in full for the text and at a tenth of its opacity for the background.
// kRed gives the background rgba(220,38,38,0.1).
void styleChip(QLabel* l, QRgb colour, const QString& text)
{
    QColor bg = QColor::fromRgba(colour);
    bg.setAlphaF(0.1);
    l->setText(text);
    l->setStyleSheet(u"QLabel { color: %1; background: rgba(%2,%3,%4,0.1); border-radius: 8px; padding: 2px 8px; }"_s
            .arg(colourName(colour))
            .arg(bg.red())
            .arg(bg.green())
            .arg(bg.blue()));
}

// One suggested product: sign, name, category and cycle, price and stock badge.
class SuggestionRow : public QWidget {
public:
    SuggestionRow(const QVariantMap& product, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        // A service has no stock to run out of: it is neither out nor low, takes the teal tone and
        // gets no badge.
        const bool service = PosProduct::isService(product);
        // The key currentStock wins when it is present, whatever its value; stock is read when
        // that key is missing.
        const int stock = parseStock(product.contains(u"currentStock"_s) ? product.value(u"currentStock"_s)
                                                                        : product.value(u"stock"_s));
        // Without a reorder point of its own a product counts as low at 5 or fewer. So 3 left
        // shows orange, 6 left green and 0 red.
        const int reorder = product.contains(u"reorderPoint"_s) ? parseStock(product.value(u"reorderPoint"_s)) : 5;
        out_ = !service && stock < 1;
        const bool low = !service && !out_ && stock <= reorder;
        // The order of the tests matters: service comes first, then out, then low, and green is
        // what remains.
        const QRgb tone = service ? kTeal : out_ ? kRed : low ? kOrange : kGreen;
        setCursor(out_ ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        auto* sign = new QLabel(this);
        setIconOf(sign, service ? u"design_services"_s : u"inventory_2"_s, tone, 18);
        row->addWidget(sign);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel* name = makeTextLabel(PosProduct::name(product), 13, QFont::Bold,
            QColor::fromRgba(out_ ? kGrey : AppColors::navy), this);
        texts->addWidget(name);
        QStringList sub;
        const QString category = product.value(u"category"_s).toString().trimmed();
        if (!category.isEmpty())
            sub << category;
        // Other cycle values add no text, and with no category either the second text line is left
        // out altogether.
        const QString cycle = product.value(u"billingCycle"_s).toString();
        if (cycle == "weekly"_L1)
            sub << tr2("Weekly", "Kila wiki");
        else if (cycle == "monthly"_L1)
            sub << tr2("Monthly", "Kila mwezi");
        if (!sub.isEmpty())
            texts->addWidget(makeTextLabel(sub.join(u" · "_s), 11, QFont::Normal, QColor::fromRgba(kGrey), this));
        row->addLayout(texts, 1);
        row->addWidget(makeTextLabel(u"TZS "_s + Money::fixed(PosProduct::price(product), 0), 12, QFont::DemiBold,
            QColor::fromRgba(AppColors::navy), this));
        if (!service) {
            QLabel* badge = chip(this);
            styleChip(badge, tone,
                out_ ? tr2("Out", "Imekwisha")
                     : QString::number(stock) + u' ' + tr2("left", "zimebaki"));
            row->addWidget(badge);
        }
    }

protected:
    // Acts on release inside the row, so a press that is dragged off the row before letting go
    // does nothing. An out-of-stock product can be seen but not picked; the forbidden cursor is
    // just the sign of it.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !out_
            && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
    bool out_ = false;
};

} // namespace

// Builds the widgets of the different forms once, without line data; sync() fills them in, names
// them and decides which are visible. The row does not own the actions, and its handlers call
// through the pointer unchecked, so it must be valid whenever the user can act on the row.
TicketLineRow::TicketLineRow(int key, const TicketLineActions* actions, QWidget* parent)
    : QWidget(parent)
    , key_(key)
    , actions_(actions)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);

    top_ = new QWidget(this);
    auto* top = new QHBoxLayout(top_);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    leadIcon_ = new QLabel(top_);
    leadIcon_->setFixedSize(32, 32);
    leadIcon_->setAlignment(Qt::AlignCenter);
    leadIcon_->setStyleSheet(u"QLabel { background: #F1F5F9; border-radius: 8px; }"_s);
    top->addWidget(leadIcon_);
    name_ = saleField({}, {}, top_);
    // textEdited comes from the user's typing and not from setText(), so neither the rewrite below
    // nor a write from sync() runs this handler again.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Words start with a capital as they are typed.
        QString out = text;
        // A letter is raised at the start or after a space, and the other characters are left
        // alone: "blue band 2kg" becomes "Blue Band 2kg", the k staying small because a digit
        // stands before it.
        for (int i = 0; i < out.size(); ++i) {
            if (out.at(i).isLetter() && (i == 0 || out.at(i - 1).isSpace()))
                out[i] = out.at(i).toUpper();
        }
        if (out != text) {
            // setText() moves the cursor to the end, which would throw off typing in the middle of
            // a name. The old position still fits because letters are replaced one for one.
            const int pos = name_->cursorPosition();
            name_->setText(out);
            name_->setCursorPosition(pos);
        }
        actions_->name(key_, out);
    });
    top->addWidget(name_, 1);
    check_ = new QLabel(top_);
    setIconOf(check_, u"check_circle"_s, kGreen);
    top->addWidget(check_);
    clear_ = iconButton({}, u"close"_s, tr2("Clear", "Futa"), top_);
    // The second argument tells the action whether the line was in the editor form at the last
    // sync.
    connect(clear_, &QPushButton::clicked, this,
        [this] { actions_->clear(key_, form_ == TicketLine::Form::editor); });
    top->addWidget(clear_);
    scan_ = iconButton({}, u"qr_code_scanner"_s, tr2("Scan mode", "Hali ya skani"), top_);
    connect(scan_, &QPushButton::clicked, this, [this] { actions_->scan(); });
    top->addWidget(scan_);
    done_ = new QPushButton(tr2("Done", "Sawa"), top_);
    done_->setCursor(Qt::PointingHandCursor);
    done_->setStyleSheet(u"QPushButton { min-height: 32px; background: transparent; border: none; color: #1A6E8A; font-weight: 700; padding: 4px 8px; }"_s);
    connect(done_, &QPushButton::clicked, this, [this] { actions_->edit(key_, false); });
    top->addWidget(done_);
    remove_ = iconButton({}, u"close"_s, tr2("Remove", "Ondoa"), top_);
    remove_->setIcon(MaterialIcons::icon(u"remove_circle_outline"_s, 20, QColor::fromRgba(kGrey)));
    connect(remove_, &QPushButton::clicked, this, [this] { actions_->remove(key_); });
    top->addWidget(remove_);
    column->addWidget(top_);

    suggestions_ = new QWidget(this);
    suggestions_->setObjectName(u"ticketSuggestionCard"_s);
    suggestions_->setAttribute(Qt::WA_StyledBackground);
    suggestions_->setStyleSheet(u"#ticketSuggestionCard { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"_s);
    auto* suggestionsColumn = new QVBoxLayout(suggestions_);
    suggestionsColumn->setContentsMargins(0, 4, 0, 4);
    suggestionsColumn->setSpacing(0);
    column->addWidget(suggestions_);

    recent_ = new QWidget(this);
    // Wraps: the chips never make the panel wider than its column.
    auto* recentRow = new FlowLayout(recent_);
    recentRow->setContentsMargins(38, 0, 0, 0);
    recentRow->setSpacing(6);
    column->addWidget(recent_);

    amounts_ = new QWidget(this);
    auto* amounts = new QHBoxLayout(amounts_);
    amounts->setContentsMargins(38, 0, 0, 0);
    amounts->setSpacing(6);
    price_ = saleField({}, tr2("Price", "Bei"), amounts_);
    price_->setValidator(new StripValidator(StripValidator::Kind::amount, price_));
    price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(price_, &QLineEdit::textEdited, this, [this](const QString& text) { actions_->price(key_, text); });
    amounts->addWidget(price_, 3);
    auto* qtyBox = new QVBoxLayout;
    qtyBox->setSpacing(0);
    auto* qtyRow = new QHBoxLayout;
    qtyRow->setSpacing(2);
    minus_ = stepButton({}, amounts_);
    // The same button serves the editor and a free-text line, which have separate actions. In the
    // editor sync() disables it below 2, while on a free-text line it stays enabled at 1 and shows
    // a bin.
    connect(minus_, &QPushButton::clicked, this, [this] {
        if (form_ == TicketLine::Form::editor)
            actions_->editorMinus(key_);
        else
            actions_->stepperMinus(key_);
    });
    qtyRow->addWidget(minus_);
    qty_ = saleField({}, tr2("Qty", "Idadi"), amounts_);
    qty_->setAlignment(Qt::AlignCenter);
    qty_->setFixedWidth(56);
    qty_->setValidator(new StripValidator(StripValidator::Kind::digits, qty_));
    qty_->setInputMethodHints(Qt::ImhDigitsOnly);
    // The action may answer with a corrected text, which replaces what was typed and puts the
    // cursor at its end. No answer leaves the field as the user has it.
    connect(qty_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const std::optional<QString> rewrite = actions_->qty(key_, text)) {
            qty_->setText(*rewrite);
            qty_->setCursorPosition(int(rewrite->size()));
        }
    });
    qtyRow->addWidget(qty_);
    plus_ = stepButton({}, amounts_);
    connect(plus_, &QPushButton::clicked, this, [this] { actions_->plus(key_); });
    qtyRow->addWidget(plus_);
    qtyBox->addLayout(qtyRow);
    maxNote_ = makeTextLabel({}, 11, QFont::Normal, QColor::fromRgba(kGrey), amounts_);
    maxNote_->setAlignment(Qt::AlignCenter);
    qtyBox->addWidget(maxNote_);
    amounts->addLayout(qtyBox);
    lineAmount_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), amounts_);
    lineAmount_->setFont(AppTheme::monoFont(TextStyle::titleSmall));
    lineAmount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineAmount_->setMinimumWidth(70);
    amounts->addWidget(lineAmount_, 2);
    column->addWidget(amounts_);

    // Placed directly in the column, outside amounts_ and cart_, because both the editor and the
    // cart form show this note.
    periods_ = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(kTeal), this);
    periods_->setWordWrap(true);
    periods_->setContentsMargins(38, 0, 0, 0);
    column->addWidget(periods_);

    chips_ = new QWidget(this);
    auto* chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(38, 0, 0, 0);
    chipRow->setSpacing(6);
    stockChip_ = chip(chips_);
    chipRow->addWidget(stockChip_);
    pctChip_ = chip(chips_);
    chipRow->addWidget(pctChip_);
    chipRow->addStretch();
    chipTotal_ = makeTextLabel({}, 12, QFont::DemiBold, QColor::fromRgba(AppColors::navy), chips_);
    chipRow->addWidget(chipTotal_);
    column->addWidget(chips_);

    addToStock_ = new QPushButton(this);
    addToStock_->setCursor(Qt::PointingHandCursor);
    addToStock_->setIcon(MaterialIcons::icon(u"add_circle_outline"_s, 18, QColor::fromRgba(kTeal)));
    addToStock_->setStyleSheet(u"QPushButton { min-height: 32px; text-align: left; background: #F8F9FC; color: #1A6E8A; border: 1px dashed #CBD5E0;"
                               " border-radius: 10px; padding: 8px 10px; font-weight: 600; }"
                               "QPushButton:hover { background: #F1F5F9; }"_s);
    connect(addToStock_, &QPushButton::clicked, this, [this] { actions_->addToInventory(key_); });
    column->addWidget(addToStock_);

    // The compact form of a bound line: tap it to edit.
    cart_ = new QWidget(this);
    cart_->setCursor(Qt::PointingHandCursor);
    // cart_ is a plain QWidget without a clicked signal, so its mouse releases are caught in
    // eventFilter().
    cart_->installEventFilter(this);
    auto* cart = new QHBoxLayout(cart_);
    cart->setContentsMargins(0, 0, 0, 0);
    cart->setSpacing(10);
    picture_ = new PosProductImage({}, 14, 40, cart_);
    cart->addWidget(picture_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    cartName_ = makeTextLabel({}, 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), cart_);
    texts->addWidget(cartName_);
    cartSub_ = new QLabel(cart_);
    cartSub_->setTextFormat(Qt::RichText); // built from escaped parts below
    QFont small = cartSub_->font();
    small.setPixelSize(12);
    cartSub_->setFont(small);
    texts->addWidget(cartSub_);
    cart->addLayout(texts, 1);
    // The stepper sits inside the tappable row. Its buttons, while enabled, take their own clicks,
    // so changing the quantity does not open the editor.
    auto* stepper = new QWidget(cart_);
    stepper->setObjectName(u"cartStepper"_s);
    stepper->setAttribute(Qt::WA_StyledBackground);
    stepper->setStyleSheet(u"#cartStepper { background: #F1F5F9; border-radius: 15px; }"_s);
    auto* stepRow = new QHBoxLayout(stepper);
    stepRow->setContentsMargins(2, 1, 2, 1);
    stepRow->setSpacing(0);
    cartMinus_ = stepButton({}, stepper);
    connect(cartMinus_, &QPushButton::clicked, this, [this] { actions_->stepperMinus(key_); });
    stepRow->addWidget(cartMinus_);
    cartQty_ = makeTextLabel({}, 13, QFont::Bold, QColor::fromRgba(AppColors::navy), stepper);
    cartQty_->setMinimumWidth(22);
    cartQty_->setAlignment(Qt::AlignCenter);
    stepRow->addWidget(cartQty_);
    // Shares the plus action with the editor's button, unlike minus, which differs by form.
    cartPlus_ = stepButton({}, stepper);
    connect(cartPlus_, &QPushButton::clicked, this, [this] { actions_->plus(key_); });
    stepRow->addWidget(cartPlus_);
    cart->addWidget(stepper);
    cartAmount_ = makeTextLabel({}, 13, QFont::Bold, QColor::fromRgba(AppColors::navy), cart_);
    cartAmount_->setFont(AppTheme::monoFont(TextStyle::titleSmall));
    cartAmount_->setMinimumWidth(72);
    cartAmount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cart->addWidget(cartAmount_);
    column->addWidget(cart_);
}

// Turns a left-button release within the compact row into a request to edit the line. The event is
// passed on afterwards rather than swallowed.
bool TicketLineRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cart_ && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && cart_->rect().contains(e->position().toPoint()))
            actions_->edit(key_, true);
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the suggestion card when the line wants it and has something to suggest, and rebuilds its
// rows when the list has changed.
void TicketLineRow::syncSuggestions(const TicketLine& line)
{
    const bool show = line.showSuggestions && !line.suggestions.isEmpty();
    suggestions_->setVisible(show);
    // sync() runs often with the same suggestions; an equal list keeps its row widgets. The list
    // is also remembered while the card is hidden, so showing it again costs no rebuild.
    if (!show || line.suggestions == shownSuggestions_)
        return;
    shownSuggestions_ = line.suggestions;
    auto* column = static_cast<QVBoxLayout*>(suggestions_->layout());
    // takeAt() hands over the layout item but leaves its widget alive under the parent, so both
    // are deleted here.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < line.suggestions.size(); ++i) {
        // Dividers go between rows and not above the first: three suggestions have two.
        if (i > 0) {
            auto* divider = new QWidget(suggestions_);
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background: #F1F5F9;"_s);
            column->addWidget(divider);
        }
        // The product is copied into the handler, which therefore does not depend on the line's
        // list still being there when the row is tapped.
        const QVariantMap product = line.suggestions.at(i);
        auto* row = new SuggestionRow(product, [this, product] { actions_->select(key_, product); }, suggestions_);
        // Object names count from 1, so the first row is ticketSuggestion1Row.
        row->setObjectName(u"ticketSuggestion%1Row"_s.arg(i + 1));
        column->addWidget(row);
    }
}

// Offers recently used products as chips; a tap binds the product through the same select action
// as a suggestion.
void TicketLineRow::syncRecent(const QList<QVariantMap>& recent, bool shown)
{
    recent_->setVisible(shown && !recent.isEmpty());
    if (!recent_->isVisible())
        return;
    QList<QString> ids;
    for (const QVariantMap& p : recent)
        ids.append(PosProduct::id(p) + u'\n' + PosProduct::name(p));
    if (ids == shownRecent_)
        return;
    shownRecent_ = ids;
    QLayout* row = recent_->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QLabel* caption = makeTextLabel(tr2("Recent", "Hivi karibuni"), 11, QFont::DemiBold, QColor::fromRgba(kGrey), recent_);
    // As tall as a chip, its text centred on theirs.
    caption->setMinimumHeight(38);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(caption);
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const QVariantMap product = recent.at(i);
        const QString name = PosProduct::name(product);
        auto* b = new QPushButton(recent_);
        // A long name is shortened rather than widening the row.
        const QString visible = b->fontMetrics().elidedText(name, Qt::ElideRight, 180);
        // A single & in button text marks a shortcut letter and is not drawn, so it is doubled:
        // "Salt & Pepper" is set as "Salt && Pepper" and reads as it should. The doubling comes
        // after the shortening, so the width is measured on the text as it will be seen.
        b->setText(QString(visible).replace(u'&', u"&&"_s));
        // The full name is given as a tooltip just when the chip could not show it whole.
        if (visible != name)
            b->setToolTip(name);
        b->setObjectName(u"recentProduct%1Button"_s.arg(i + 1));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(u"QPushButton { min-height: 28px; background: white; border: 1px solid #E2E8F0; border-radius: 14px;"
                         " padding: 4px 10px; color: #0D1B3E; font-size: 12px; }"
                         "QPushButton:hover { background: #F1F5F9; }"_s);
        connect(b, &QPushButton::clicked, this, [this, product] { actions_->select(key_, product); });
        row->addWidget(b);
    }
}

// Brings the row into the state of its line. The position counts from 0 and affects the object
// names alone; actions go by the row's key, which stays the same when lines above it come or go.
void TicketLineRow::sync(const TicketLine& l, int position, int lineCount, const QList<QVariantMap>& recent,
    bool canAddStock, bool busy)
{
    // Kept for the clear and minus handlers, which run later and have to know the form on screen.
    form_ = l.form();
    hasProduct_ = l.product.has_value();
    // Names follow the place on the ticket, so they are set again on each sync: when the first
    // line is removed, the second line's ticketLine2NameLineEdit becomes ticketLine1NameLineEdit.
    const QString n = QString::number(position + 1);
    name_->setObjectName(u"ticketLine"_s + n + u"NameLineEdit"_s);
    price_->setObjectName(u"ticketLine"_s + n + u"PriceLineEdit"_s);
    qty_->setObjectName(u"ticketLine"_s + n + u"QtyLineEdit"_s);
    minus_->setObjectName(u"ticketLine"_s + n + u"MinusButton"_s);
    plus_->setObjectName(u"ticketLine"_s + n + u"PlusButton"_s);
    clear_->setObjectName(u"ticketLine"_s + n + u"ClearButton"_s);
    scan_->setObjectName(u"ticketLine"_s + n + u"ScanButton"_s);
    remove_->setObjectName(u"ticketLine"_s + n + u"RemoveButton"_s);
    done_->setObjectName(u"ticketLine"_s + n + u"DoneButton"_s);
    addToStock_->setObjectName(u"ticketLine"_s + n + u"AddToInventoryButton"_s);
    cart_->setObjectName(u"ticketLine"_s + n + u"CartRow"_s);
    cartMinus_->setObjectName(u"ticketLine"_s + n + u"CartMinusButton"_s);
    cartPlus_->setObjectName(u"ticketLine"_s + n + u"CartPlusButton"_s);

    // Written only when it differs, here and for price and quantity: setText() moves the cursor
    // and drops the selection, which would disturb a field the user is typing in.
    if (name_->text() != l.name) {
        name_->setText(l.name);
    }
    if (price_->text() != l.priceText)
        price_->setText(l.priceText);
    if (qty_->text() != l.qtyText)
        qty_->setText(l.qtyText);

    const bool cart = form_ == TicketLine::Form::cart;
    const bool editor = form_ == TicketLine::Form::editor;
    const bool nameBlank = l.name.trimmed().isEmpty();
    // Free text means a name was given, no product is bound and the suggestions are closed, so the
    // line stands as typed.
    const bool freeText = !l.product && !nameBlank && !l.showSuggestions;
    const int maxStock = l.maxStock();

    cart_->setVisible(cart);
    top_->setVisible(!cart);
    if (cart) {
        suggestions_->hide();
        recent_->hide();
        amounts_->hide();
        chips_->hide();
        addToStock_->hide();
        // The product is read without a check, so the cart form must be given only to a line that
        // has one.
        picture_->setProduct(*l.product);
        cartName_->setText(l.name);
        setColour(cartName_, l.isOutOfStock() ? kRed : AppColors::navy);
        // The text is shown as markup, so words are escaped before they are added; the numbers and
        // the separators are put together here.
        QString sub = u"<span style='color:#64748B'>TSh "_s + SalesFormats::sNum(l.unitPrice()) + u"</span>"_s;
        // The sign and its colour are chosen here: a change of zero or more is written with a plus
        // in orange, a lower price with a minus in green.
        if (const std::optional<double> pct = l.priceChangePct()) {
            sub += *pct >= 0 ? u"&nbsp;&nbsp;<span style='color:#D97706'>+"_s : u"&nbsp;&nbsp;<span style='color:#059669'>−"_s;
            sub += SaleTicket::pctText(*pct).toHtmlEscaped() + u"</span>"_s;
        }
        // Out of stock takes precedence over the low-stock note. The note starts at 5, so 5 left
        // is shown and 6 is not; this limit is fixed and does not use the product's reorder point.
        if (l.isOutOfStock())
            sub += u"<span style='color:#DC2626'>&nbsp;&nbsp;· "_s + tr2("Out of stock", "Imekwisha").toHtmlEscaped() + u"</span>"_s;
        else if (!l.isService() && maxStock <= 5)
            sub += u"<span style='color:#D97706'>&nbsp;&nbsp;· "_s + QString::number(maxStock) + u' '
                + tr2("left", "zimebaki").toHtmlEscaped() + u"</span>"_s;
        cartSub_->setText(sub);
        cartQty_->setText(QString::number(l.qty));
        // At a quantity of 1 the minus turns into a red bin, as a sign that one more step takes
        // the line away rather than lowering it.
        if (l.qty > 1)
            setStepIcon(cartMinus_, u"remove"_s, AppColors::navy, !busy);
        else
            setStepIcon(cartMinus_, u"delete_outline"_s, kRed, !busy);
        // Adding is off when the line cannot take another unit as well as while busy.
        setStepIcon(cartPlus_, u"add"_s, AppColors::navy, l.canIncrement() && !busy);
        cartAmount_->setText(SalesFormats::sNum(l.lineTotal()));
        // The note is shared with the editor, so the cart form has to set it too before leaving.
        periods_->setVisible(l.periodsNote.has_value());
        periods_->setText(l.periodsNote.value_or(QString()));
        // The other widgets are hidden by now or sit inside top_, so what they last held does not
        // show; they are refreshed when the line leaves the cart form.
        return;
    }

    // Search line or item editor.
    setIconOf(leadIcon_, freeText && !editor ? u"sticky_note_2"_s : (editor ? u"inventory_2"_s : u"search"_s),
        freeText ? kTeal : kGrey);
    name_->setPlaceholderText(editor ? tr2("Product name", "Jina la bidhaa")
                                     : tr2("Search or scan a product", "Tafuta au skani bidhaa"));
    // The trailing buttons exclude one another. An editor with a product shows the tick and Done;
    // otherwise a blank name shows the scan button and a filled one shows Clear.
    check_->setVisible(editor && l.product);
    clear_->setVisible(!(editor && l.product) && !nameBlank);
    scan_->setVisible(!(editor && l.product) && nameBlank);
    scan_->setEnabled(!busy);
    done_->setVisible(editor && l.product);
    // The last remaining line has no remove button, so this button cannot leave the ticket without
    // a line.
    remove_->setVisible(lineCount > 1);
    syncSuggestions(l);
    // Recent products are offered on a line that is still empty; the first typed character that is
    // not a space hides them.
    syncRecent(recent, nameBlank && !l.product);

    // A search in progress has no amounts yet: price and quantity appear once the line is in the
    // editor or has become free text.
    const bool showAmounts = editor || freeText;
    amounts_->setVisible(showAmounts);
    if (showAmounts) {
        // On a free-text line the quantity changes through the step buttons, and typing it is left
        // to the editor.
        qty_->setReadOnly(!editor);
        if (editor) {
            // The editor stops at 1 here: with a quantity of 2 the button works, with 1 it is
            // disabled.
            setStepIcon(minus_, u"remove"_s, AppColors::navy, l.qty >= 2);
        } else if (l.qty > 1) {
            setStepIcon(minus_, u"remove"_s, AppColors::navy, true);
        } else {
            setStepIcon(minus_, u"delete_outline"_s, kRed, true);
        }
        setStepIcon(plus_, u"add"_s, AppColors::navy, l.canIncrement());
        // The limit is shown behind the quantity, as in "/ 12", for a bound product with countable
        // stock. Services and lines whose limit is kNoLimit have no figure worth showing.
        const bool showMax = editor && l.product && !l.isService() && maxStock < TicketLine::kNoLimit;
        maxNote_->setVisible(showMax);
        maxNote_->setText(u"/ "_s + QString::number(maxStock));
        // The editor shows its total in the chip row below, so this amount would repeat it.
        lineAmount_->setVisible(!editor);
        lineAmount_->setText(SalesFormats::sNum(l.lineTotal()));
    }
    periods_->setVisible(editor && l.periodsNote.has_value());
    periods_->setText(l.periodsNote.value_or(QString()));

    // This row belongs to the editor, and its contents are left as they were while it is hidden.
    chips_->setVisible(editor);
    if (editor) {
        // A line without a product has no stock to report, so the chip goes and the rest of the
        // row stays.
        stockChip_->setVisible(l.product.has_value());
        if (l.product) {
            if (l.isService())
                styleChip(stockChip_, kTeal, tr2("Service", "Huduma"));
            else if (l.isOutOfStock())
                styleChip(stockChip_, kRed, tr2("Out of stock", "Imekwisha"));
            else
                styleChip(stockChip_, maxStock > 5 ? kGreen : kOrange,
                    QString::number(maxStock) + u' ' + tr2("in stock", "stokuni"));
        }
        // No value hides the chip. A zero change counts with the higher prices, as it does in the
        // cart form: upward arrow and orange.
        const std::optional<double> pct = l.priceChangePct();
        pctChip_->setVisible(pct.has_value());
        if (pct) {
            const QString p = SaleTicket::pctText(*pct);
            if (*pct >= 0)
                styleChip(pctChip_, kOrange, u"↑ "_s + p + u' ' + tr2("above price", "juu ya bei"));
            else
                styleChip(pctChip_, kGreen, u"↓ "_s + p + u' ' + tr2("discount", "punguzo"));
        }
        // A line that comes to nothing yet shows no total rather than a zero.
        chipTotal_->setVisible(l.lineTotal() > 0);
        chipTotal_->setText(u"TSh "_s + Money::fixed(l.lineTotal(), 0));
    }
    // The free-text condition together with the permission to add stock: there must be a name to
    // add and no product that already stands for it.
    const bool offerAdd = canAddStock && !l.product && !nameBlank && !l.showSuggestions;
    addToStock_->setVisible(offerAdd);
    if (offerAdd) {
        const QString quoted = u"\""_s + l.name + u"\""_s;
        const QString text = LocalizationService::tr(u"Add "_s + quoted + u" to inventory"_s, u"Ongeza "_s + quoted + u" kwa bidhaa"_s);
        // Leaves 60 px of the row for what surrounds the text, but does not go under 120: a row of
        // 400 px gives the text 340, one of 150 px gives it 120.
        addToStock_->setText(addToStock_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(120, width() - 60)));
    }
}

// The add button goes into the column first and ends up last, because sync() inserts rows and
// dividers from index 0 and pushes it down.
TicketLinesView::TicketLinesView(TicketLineActions actions, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
{
    setObjectName(u"ticketLinesView"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    addItem_ = new QPushButton(tr2("Add item", "Ongeza bidhaa"), this);
    addItem_->setObjectName(u"addItemButton"_s);
    addItem_->setIcon(MaterialIcons::icon(u"add"_s, 18, QColor::fromRgba(kTeal)));
    addItem_->setCursor(Qt::PointingHandCursor);
    addItem_->setStyleSheet(u"QPushButton { min-height: 32px; text-align: left; background: transparent; border: none; color: #1A6E8A;"
                            " font-weight: 700; padding: 8px 0; }"_s);
    connect(addItem_, &QPushButton::clicked, this, [this] { actions_.addItem(); });
    column_->addWidget(addItem_);
}

// Gives the rows in the order of the ticket at the last sync; rows_ is looked up by key, and
// order_ holds the sequence.
QList<TicketLineRow*> TicketLinesView::rows() const
{
    QList<TicketLineRow*> out;
    for (int key : order_)
        out.append(rows_.value(key));
    return out;
}

// Brings the view in line with the ticket. Line keys must be unique within it: two lines with one
// key would share a single row widget, and the later one would overwrite the earlier.
void TicketLinesView::sync(const SaleTicket& ticket, const QList<QVariantMap>& recent, bool canAddStock, bool busy)
{
    QList<int> keys;
    for (const TicketLine& l : ticket.lines())
        keys.append(l.key);
    // Rows of lines that went are removed; the others keep their widgets.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!keys.contains(it.key())) {
            // Hidden at once so it leaves the screen, but deleted later, since a click handler of
            // this very row may be what led here.
            it.value()->hide();
            it.value()->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // With the same keys in the same order the layout is left untouched, which is the usual case
    // while a line is being edited.
    if (keys != order_) {
        // The rows and dividers there are move to their places; only missing ones are made.
        for (int key : order_) {
            // The key of a row dropped above is still in order_, and its lookup gives null.
            if (TicketLineRow* row = rows_.value(key))
                column_->removeWidget(row);
        }
        for (QWidget* d : dividers_)
            column_->removeWidget(d);
        // One divider fewer than there are lines, and none for an empty ticket, where the
        // subtraction would give -1.
        const qsizetype dividersNeeded = std::max<qsizetype>(keys.size() - 1, 0);
        // The dividers have left the layout by now and are alike, so it does not matter which ones
        // go.
        while (dividers_.size() > dividersNeeded)
            dividers_.takeLast()->deleteLater();
        while (dividers_.size() < dividersNeeded) {
            auto* divider = new QWidget(this);
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette line = divider->palette();
            line.setColor(QPalette::Window, QColor(0xE2, 0xE8, 0xF0));
            divider->setPalette(line);
            dividers_.append(divider);
        }
        // Three lines fill the places 0 to 4 as row, divider, row, divider, row, and the add
        // button follows at 5.
        int at = 0;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            TicketLineRow* row = rows_.value(keys.at(i));
            if (!row) {
                // The row is given its key for life; a line with a new key gets a new row.
                row = new TicketLineRow(keys.at(i), &actions_, this);
                rows_.insert(keys.at(i), row);
            }
            if (i > 0) {
                QWidget* divider = dividers_.at(i - 1);
                column_->insertWidget(at++, divider);
                divider->show();
            }
            column_->insertWidget(at++, row);
            // A child made after its parent is on screen starts hidden, so it is shown explicitly.
            row->show();
        }
        order_ = keys;
    }
    // Runs even when the order is unchanged, because the contents of a line, the recent products
    // or the busy state may have changed. Position i is the same line in keys and in the ticket.
    for (qsizetype i = 0; i < ticket.lines().size(); ++i)
        rows_.value(keys.at(i))->sync(ticket.lines().at(i), int(i), int(keys.size()), recent, canAddStock, busy);
    addItem_->setEnabled(!busy);
}

} // namespace kivora
