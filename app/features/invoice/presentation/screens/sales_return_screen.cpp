/*
 * Shows the return form as a sheet, gathers the choices and a proof photo, and saves the return.
 * Handlers change form_ and then call render(), which rebuilds the page and the bottom bar from
 * the current state, so anything that must survive a rebuild lives in a member and not in a
 * widget. The limits arrive after the first drawing and narrow the lines. confirm() runs the
 * form's check, then the connection check, then the save, and closes the sheet with a result map
 * on success. The coroutines hold a QPointer to the screen, because the sheet may be closed while
 * they wait.
 */
#include "features/invoice/presentation/screens/sales_return_screen.h"

#include "core/providers/client_providers.h"
#include "core/services/file_upload_service.h"
#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/state/provider_container.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/presentation/receipt/return_proof_photo.h"
#include "features/sales/data/sales_providers.h"
#include "ledger/documents/sales_formats.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/toggle_switch.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

using Reason = SalesReturnForm::Reason;

QString money(double amount)
{
    return u"TZS "_s + SalesFormats::sNum(amount);
}

QLabel* text(const QString& value, int px, int weight, QRgb colour, QWidget* parent)
{
    return makeTextLabel(value, px, weight, QColor::fromRgba(colour), parent);
}

QPushButton* smallButton(const QString& icon, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    // Drawn faded while it cannot step further.
    QIcon glyph;
    glyph.addPixmap(MaterialIcons::icon(icon, 18, QColor::fromRgba(AppColors::navy)).pixmap(18, 18), QIcon::Normal);
    // A pixmap of its own for the disabled state, so that the style does not derive one from the
    // navy icon.
    glyph.addPixmap(MaterialIcons::icon(icon, 18, QColor(0xCB, 0xD5, 0xE0)).pixmap(18, 18), QIcon::Disabled);
    b->setIcon(glyph);
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    // The theme's button height and padding would push the icon off centre.
    b->setStyleSheet(u"QPushButton { background: #F1F5F9; border: none; border-radius: 8px; min-height: 0; padding: 0; }"
                     " QPushButton:disabled { background: #F8F9FC; }"_s);
    return b;
}

// Names of glyphs in the Material icon font. A reason without a case here falls back to the three
// dots.
QString reasonIcon(Reason r)
{
    switch (r) {
    case Reason::damagedInTransit: return u"local_shipping"_s;
    case Reason::damagedInStorage: return u"inventory_2"_s;
    case Reason::defective: return u"build"_s;
    case Reason::wrongItem: return u"swap_horiz"_s;
    case Reason::changedMind: return u"person"_s;
    case Reason::other: break;
    }
    return u"more_horiz"_s;
}

// The picture cropped to fill a box 120 high, read no larger than needed.
QImage previewOf(const QByteArray& bytes, int width)
{
    // Bytes that cannot be decoded give a null image, and render() then shows the empty photo box.
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    // The caller subtracts margins from the viewport width, which can fall to zero or below before
    // layout, hence the lower bound of 1.
    const QSize box(std::max(width, 1), 120);
    // The picture is scaled until it covers the box and then cut from the middle. A 400 × 300
    // picture for a box 320 wide becomes 320 × 240, and the cut starts 60 down.
    image = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy((image.width() - box.width()) / 2, (image.height() - box.height()) / 2, box.width(), box.height());
}

// 25 MiB, compared with the file size before any of the file is read into memory.
constexpr qint64 kMaxPictureBytes = 25 * 1024 * 1024;
// The limit for each side, not for the product of both.
constexpr int kMaxPicturePixels = 8000;

} // namespace

// The SalesReturn object is made once and kept for the life of the sheet, so a second confirm
// after a failure goes through the same object as the first.
SalesReturnScreen::SalesReturnScreen(ProviderContainer& container, QVariantMap sale, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , form_(std::move(sale))
    , save_(std::make_shared<SalesReturn>())
{
    setObjectName(u"salesReturnScreen"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#salesReturnScreen { background: white; border-top-left-radius: 20px;"
                  " border-top-right-radius: 20px; }"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new SheetHandle(this), 0, Qt::AlignHCenter);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport; with the horizontal bar off, wide content could
    // not be reached otherwise.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_, 1);
    bottom_ = new QWidget(this);
    bottom_->setObjectName(u"returnBottomBar"_s);
    bottom_->setAttribute(Qt::WA_StyledBackground);
    bottom_->setStyleSheet(u"#returnBottomBar { background: white; border-top: 1px solid #E2E8F0; }"_s);
    // Installed empty and owned by the bar. render() fills it and relies on it being a
    // QHBoxLayout.
    new QHBoxLayout(bottom_);
    outer->addWidget(bottom_);
    // Drawn first with the sold quantities as limits, so the sheet is usable at once. loadLimits()
    // draws again when the remaining quantities arrive.
    render();
    loadLimits();
}

SalesReturnScreen::~SalesReturnScreen() = default;

// Started by the constructor without being awaited, so it handles its own failures: an exception
// leaves the limits as they were.
QCoro::Task<> SalesReturnScreen::loadLimits()
{
    QPointer<SalesReturnScreen> self(this);
    std::optional<QHash<QString, double>> left;
    try {
        left = co_await SalesReturn::remaining(container_.read(invoiceOperationContextProvider), form_.sale());
    } catch (const std::exception&) {
        left.reset(); // offline or refused: the save caps each line itself
    }
    // Tests the guard before touching a member, as the sheet may have been closed during the wait.
    if (!self || !left)
        co_return;
    form_.limitTo(*left);
    limitsKnown_ = true;
    render();
}

// Draws again only when the width crosses 560, where the reason chips change between one and two
// columns. render() stores the new count, so resizing on the same side costs nothing.
void SalesReturnScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if ((width() >= 560 ? 2 : 1) != reasonColumns_)
        render();
}

// Without a loaded inventory the set is empty, and no line is then treated as a service. The
// answer may therefore change between two calls.
QSet<QString> SalesReturnScreen::serviceIds() const
{
    QSet<QString> ids;
    // Kept in a local because the pointer taken from it below leads into this value.
    const auto value = container_.read(inventoryProvider);
    if (const auto* items = value.valueOrNull())
        for (const InventoryItem& item : *items)
            if (item.productType() == "service"_L1)
                ids.insert(item.id());
    return ids;
}

// The whole inventory, services included; suggestions() filters them out. An inventory without a
// value gives an empty list.
QList<SalesReturnForm::Product> SalesReturnScreen::products() const
{
    QList<SalesReturnForm::Product> out;
    const auto value = container_.read(inventoryProvider);
    if (const auto* items = value.valueOrNull())
        for (const InventoryItem& item : *items)
            out.append({ item.id(), item.name(), item.productType(), item.currentStock(), item.unit(), item.unitPrice() });
    return out;
}

// The message is stored and drawn by render(), so it stays across later rebuilds until it is
// cleared or replaced. An empty string clears it.
void SalesReturnScreen::setError(const QString& message)
{
    error_ = message;
    render();
}

// Builds a new body beside the old one and swaps them at the end. It may be called from a click on
// a widget it replaces, so the old widgets are released with deleteLater() and not deleted on the
// spot.
void SalesReturnScreen::render()
{
    // Taken before the swap and put back after it, otherwise each tap would throw the reader back
    // to the top.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // Read once, so the service notes on the cards and the stock row below agree within one
    // drawing.
    const QSet<QString> services = serviceIds();
    // Made without a parent; the scroll area takes ownership in setWidget().
    auto* body = new QWidget;
    body->setObjectName(u"salesReturnBody"_s);
    body->setStyleSheet(u"#salesReturnBody { background: white; }"_s);
    auto* c = new QVBoxLayout(body);
    c->setContentsMargins(20, 4, 20, 16);
    c->setSpacing(10);

    // Header.
    auto* head = new QWidget(body);
    auto* hh = new QHBoxLayout(head);
    hh->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QWidget(head);
    auto* tv = new QVBoxLayout(titles);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    tv->addWidget(text(tr2("Return products", "Rudisha bidhaa"), 18, 700, AppColors::navy, titles));
    if (!form_.reference().isEmpty()) {
        QLabel* ref = text(form_.reference(), 12, 500, AppColors::muted, titles);
        QFont f = ref->font();
        f.setFamily(AppTheme::monoFontFamily);
        ref->setFont(f);
        tv->addWidget(ref);
    }
    hh->addWidget(titles, 1);
    auto* close = new QPushButton(head);
    close->setObjectName(u"closeReturnButton"_s);
    close->setIcon(MaterialIcons::icon(u"close"_s, 20, QColor::fromRgba(AppColors::muted)));
    close->setFixedSize(36, 36);
    close->setFocusPolicy(Qt::TabFocus);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(u"QPushButton { background: #F1F5F9; border: none; border-radius: 18px; }"
                         " QPushButton:hover { background: #E2E8F0; }"_s);
    // While a save runs the sheet cannot be closed from here, so its result can still be shown.
    close->setEnabled(!saving_);
    // Closes without a value, which sets it apart from the result map of a successful save.
    connect(close, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    hh->addWidget(close, 0, Qt::AlignTop);
    c->addWidget(head);

    // Lines.
    c->addWidget(text(tr2("Products", "Bidhaa"), 14, 700, AppColors::navy, body));
    if (form_.lines().isEmpty()) {
        c->addWidget(new EmptyState(u"receipt_long"_s, tr2("No items on this invoice", "Hakuna bidhaa kwenye ankara hii"),
            tr2("This invoice has no line items to return.", "Ankara hii haina bidhaa za kurudisha."), {}, {}, body));
    }
    // The handlers capture the index and not the line. That holds because lines are neither added,
    // removed nor reordered after the form is built.
    for (int i = 0; i < form_.lines().size(); ++i) {
        const SalesReturnForm::Line& l = form_.lines().at(i);
        auto* card = new QWidget(body);
        card->setObjectName(u"returnLine%1Card"_s.arg(i));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(u"#returnLine%1Card { border: 1px solid #E2E8F0; border-radius: 12px; background: %2; }"_s.arg(i).arg(
            l.selected ? u"white"_s : u"#F8F9FC"_s));
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(12, 8, 12, 8);
        cv->setSpacing(6);
        // The whole row is one button with labels laid over it. The labels let mouse events
        // through, or a click on the name or price would not reach the button.
        auto* top = new QPushButton(card);
        top->setObjectName(u"returnLine%1Button"_s.arg(i));
        top->setCursor(l.enabled() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        top->setEnabled(l.enabled() && !saving_);
        top->setFlat(true);
        top->setStyleSheet(u"QPushButton { border: none; text-align: left; background: transparent; }"_s);
        top->setMinimumHeight(36);
        auto* th = new QHBoxLayout(top);
        th->setContentsMargins(0, 0, 0, 0);
        auto* box = new QLabel(top);
        box->setPixmap(MaterialIcons::pixmap(l.selected ? u"check_box"_s : u"check_box_outline_blank"_s, 22,
            QColor::fromRgba(l.selected ? AppColors::tertiary : AppColors::faint), devicePixelRatioF()));
        th->addWidget(box);
        QLabel* name = text(l.productName, 14, 600, l.enabled() ? AppColors::navy : AppColors::faint, top);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // With its width ignored, a long product name cannot push the price out of the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        th->addWidget(name, 1);
        QLabel* sold = text(money(l.unitPrice) + u" × "_s + QString::number(l.soldQty), 12, 500, AppColors::muted, top);
        sold->setAttribute(Qt::WA_TransparentForMouseEvents);
        th->addWidget(sold);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(top, &QPushButton::clicked, this, [this, i] {
            form_.toggle(i);
            render();
        });
        cv->addWidget(top);
        // The limit is 0 here, so the row button is disabled and the note gives the reason.
        if (!l.enabled())
            cv->addWidget(text(tr2("Already returned", "Imesharudishwa"), 12, 500, AppColors::faint, card));
        if (services.contains(l.productId))
            cv->addWidget(text(tr2("Service — not returned to stock", "Huduma — hairudishwi kwenye stoo"), 12, 500,
                AppColors::muted, card));
        // The quantity row appears only for a selected line. An unselected line keeps its quantity
        // in the form and shows it again when selected.
        if (l.selected) {
            auto* qty = new QWidget(card);
            auto* qh = new QHBoxLayout(qty);
            qh->setContentsMargins(30, 0, 0, 0);
            qh->addWidget(text(tr2("Quantity", "Idadi"), 12, 500, AppColors::muted, qty));
            QPushButton* minus = smallButton(u"remove"_s, u"returnLine%1MinusButton"_s.arg(i), qty);
            // Disabled at a quantity of 1. The plus button below stops at the line's limit, the
            // same rules step() applies.
            minus->setEnabled(l.canDecrease() && !saving_);
            connect(minus, &QPushButton::clicked, this, [this, i] {
                form_.step(i, -1);
                render();
            });
            QLabel* value = text(QString::number(l.returnQty), 14, 700, AppColors::navy, qty);
            value->setObjectName(u"returnLine%1QtyLabel"_s.arg(i));
            value->setAlignment(Qt::AlignCenter);
            value->setMinimumWidth(28);
            QPushButton* plus = smallButton(u"add"_s, u"returnLine%1PlusButton"_s.arg(i), qty);
            plus->setEnabled(l.canIncrease() && !saving_);
            connect(plus, &QPushButton::clicked, this, [this, i] {
                form_.step(i, +1);
                render();
            });
            qh->addWidget(minus);
            qh->addWidget(value);
            qh->addWidget(plus);
            qh->addStretch();
            // Unit price times quantity for this line alone. The bottom bar shows creditAmount(),
            // so the line figures need not add up to it.
            qh->addWidget(text(money(l.unitPrice * l.returnQty), 13, 700, AppColors::error, qty));
            cv->addWidget(qty);
        }
        c->addWidget(card);
    }

    // Stock row.
    const SalesReturnForm::StockRow stockRow = form_.stockRow(services);
    if (stockRow == SalesReturnForm::StockRow::toggle || stockRow == SalesReturnForm::StockRow::toggleWithServices) {
        auto* rowBox = new QWidget(body);
        auto* rh = new QHBoxLayout(rowBox);
        rh->setContentsMargins(0, 4, 0, 4);
        auto* labels = new QWidget(rowBox);
        auto* lv = new QVBoxLayout(labels);
        lv->setContentsMargins(0, 0, 0, 0);
        lv->addWidget(text(tr2("Return to inventory", "Rudisha kwenye stoo"), 14, 600, AppColors::navy, labels));
        if (stockRow == SalesReturnForm::StockRow::toggleWithServices)
            lv->addWidget(text(tr2("Services on this return are never added to stock",
                                   "Huduma kwenye marejesho haya haziwekwi kwenye stoo"),
                12, 400, AppColors::muted, labels));
        rh->addWidget(labels, 1);
        auto* toggle = new ToggleSwitch(rowBox);
        toggle->setObjectName(u"restockSwitch"_s);
        // Set before the signal is connected, so showing the state does not write it back to the
        // form.
        toggle->setChecked(form_.restock());
        // No redraw is needed, as nothing else on the page depends on this value.
        connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { form_.setRestock(on); });
        rh->addWidget(toggle);
        c->addWidget(rowBox);
    } else if (stockRow == SalesReturnForm::StockRow::servicesNote) {
        c->addWidget(text(tr2("Services can't be returned to stock", "Huduma haziwezi kurudishwa kwenye stoo"), 13,
            500, AppColors::muted, body));
    }

    // Resolution.
    c->addWidget(text(tr2("Resolution", "Suluhisho"), 14, 700, AppColors::navy, body));
    auto* options = new QWidget(body);
    auto* oh = new QHBoxLayout(options);
    oh->setContentsMargins(0, 0, 0, 0);
    // Builds one of the two choices. The button is highlighted when its own value equals the
    // form's, so exactly one of them is.
    const auto option = [this, options](const QString& label, const QString& icon, const QString& name, bool exchange) {
        auto* b = new QPushButton(label, options);
        b->setObjectName(name);
        b->setMinimumHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        const bool chosen = form_.exchange() == exchange;
        b->setIcon(MaterialIcons::icon(icon, 18, chosen ? Qt::white : QColor::fromRgba(AppColors::tertiary)));
        b->setStyleSheet(chosen ? u"QPushButton { background: #1A6E8A; color: white; border: none; border-radius: 12px; font-weight: 700; }"_s
                                : u"QPushButton { background: white; color: #1A6E8A; border: 1px solid #E2E8F0; border-radius: 12px; font-weight: 600; }"_s);
        // The redraw is needed because the choice also decides whether the account chips and the
        // replacement search below are shown.
        connect(b, &QPushButton::clicked, this, [this, exchange] {
            form_.setExchange(exchange);
            render();
        });
        return b;
    };
    oh->addWidget(option(tr2("Refund Cash", "Rejesha Pesa"), u"payments"_s, u"refundCashButton"_s, false), 1);
    oh->addWidget(option(tr2("Exchange Product", "Badilisha Bidhaa"), u"swap_horiz"_s, u"exchangeProductButton"_s, true), 1);
    c->addWidget(options);

    if (form_.needsAccount()) {
        // The stock page's picker names no account: the refund says where the money comes from.
        c->addWidget(text(tr2("Payment Method", "Njia ya Malipo"), 13, 600, AppColors::body, body));
        // The chips are built again with the id held by the form, which keeps the selection across
        // redraws.
        auto* chips = new PaymentAccountChips(container_, form_.accountId(),
            [this](const CashAccount& account) {
                form_.setAccountId(account.id());
                render();
            },
            PaymentAccountChips::Options {}, body);
        c->addWidget(chips);
    }

    if (form_.exchange()) {
        c->addWidget(text(tr2("Replacement Product *", "Bidhaa ya Kubadilisha *"), 13, 600, AppColors::body, body));
        auto* search = new QLineEdit(body);
        search->setObjectName(u"exchangeSearchLineEdit"_s);
        search->setPlaceholderText(tr2("Search product to give instead…", "Tafuta bidhaa ya kutoa badala yake…"));
        // The typed text lives in a member because this field is replaced on each keystroke.
        // setText() does not emit textEdited, so filling it in starts no new redraw.
        search->setText(exchangeText_);
        search->setStyleSheet(u"QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; padding: 8px 12px; }"_s);
        search->addAction(MaterialIcons::icon(form_.replacement() ? u"check_circle"_s : u"search"_s, 18,
                              QColor::fromRgba(form_.replacement() ? AppColors::success : AppColors::muted)),
            QLineEdit::LeadingPosition);
        c->addWidget(search);
        auto* list = new QWidget(body);
        auto* lv = new QVBoxLayout(list);
        lv->setContentsMargins(0, 0, 0, 0);
        // Once the text is exactly the name of the chosen product the suggestions disappear.
        // Editing the text brings them back.
        const bool picked = form_.replacement() && form_.replacement()->name == exchangeText_;
        const QList<SalesReturnForm::Product> found
            = picked ? QList<SalesReturnForm::Product>() : SalesReturnForm::suggestions(products(), exchangeText_);
        for (int i = 0; i < found.size(); ++i) {
            // A copy, since the list is local to this drawing and the click comes later.
            const SalesReturnForm::Product p = found.at(i);
            auto* b = new QPushButton(p.name + u"   "_s + QString::number(p.stock, 'f', 0) + u' ' + p.unit, list);
            b->setObjectName(u"exchangeSuggestion%1Button"_s.arg(i));
            b->setStyleSheet(u"QPushButton { text-align: left; border: none; padding: 8px; background: #F8F9FC; border-radius: 8px; }"_s);
            connect(b, &QPushButton::clicked, this, [this, p] {
                form_.chooseReplacement(p);
                // Puts the full name in the field, which makes the picked test above true in the
                // next drawing.
                exchangeText_ = p.name;
                render();
            });
            lv->addWidget(b);
        }
        c->addWidget(list);
        connect(search, &QLineEdit::textEdited, this, [this, search](const QString& t) {
            exchangeText_ = t;
            // Read from the old field before render() replaces it. Focus and cursor then move to
            // the new one, or typing would stop after one character.
            const int at = search->cursorPosition();
            render();
            // The old body has already left the scroll area and has no parent, so the search by
            // name finds the new field.
            if (auto* again = findChild<QLineEdit*>(u"exchangeSearchLineEdit"_s)) {
                again->setFocus();
                again->setCursorPosition(at);
            }
        });
    }

    // Reason.
    c->addWidget(text(tr2("Reason for Return *", "Sababu ya Kurudisha *"), 14, 700, AppColors::navy, body));
    auto* reasons = new QWidget(body);
    auto* grid = new QGridLayout(reasons);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const QList<Reason> all = SalesReturnForm::reasons();
    // Two columns only where the longer labels fit.
    const int columns = width() >= 560 ? 2 : 1;
    // Remembered for resizeEvent(), which compares it with the count the new width calls for.
    reasonColumns_ = columns;
    for (int i = 0; i < all.size(); ++i) {
        const Reason r = all.at(i);
        // An unset reason equals none of them, so no chip is highlighted at first.
        const bool chosen = form_.reason() == r;
        auto* chip = new QPushButton(SalesReturnForm::reasonLabel(r), reasons);
        chip->setObjectName(u"reason_"_s + SalesReturnForm::reasonCategory(r) + u"Button"_s);
        chip->setIcon(MaterialIcons::icon(reasonIcon(r), 16, chosen ? Qt::white : QColor::fromRgba(AppColors::navy)));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(36);
        chip->setStyleSheet(chosen ? u"QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 18px; padding: 0 10px; text-align: left; }"_s
                                   : u"QPushButton { background: white; color: #0D1B3E; border: 1px solid #E2E8F0; border-radius: 18px; padding: 0 10px; text-align: left; }"_s);
        connect(chip, &QPushButton::clicked, this, [this, r] {
            // A damage reason also turns restocking off and makes the photo required, so the
            // switch and the photo title change with the chip.
            form_.pickReason(r);
            render();
        });
        // The columns share the width equally instead of following the length of the labels.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Filled row by row: with two columns the fourth chip, index 3, lands in row 1, column 1.
        grid->addWidget(chip, i / columns, i % columns);
    }
    c->addWidget(reasons);
    auto* note = new QLineEdit(body);
    note->setObjectName(u"returnNoteLineEdit"_s);
    note->setPlaceholderText(tr2("Add a note (optional) — batch number, where it was damaged…",
        "Ongeza maelezo (si lazima) — namba ya kundi, mahali ilipoharibika…"));
    note->setStyleSheet(u"QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; padding: 10px 12px; }"_s);
    note->setText(form_.note());
    // Stores the note without a redraw, which would take the focus from the field while typing.
    // The bottom bar and the checks do not depend on it.
    connect(note, &QLineEdit::textEdited, this, [this](const QString& t) { form_.setNote(t); });
    c->addWidget(note);

    // Proof photo.
    auto* proofTitle = new QWidget(body);
    auto* ph = new QHBoxLayout(proofTitle);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(text(form_.proofRequired() ? tr2("Proof Photo *", "Picha ya Ushahidi *") : tr2("Proof Photo", "Picha ya Ushahidi"),
        14, 700, AppColors::navy, proofTitle));
    if (form_.proofRequired())
        ph->addWidget(text(tr2("required for damaged goods", "lazima kwa bidhaa iliyoharibika"), 12, 600, AppColors::warning, proofTitle));
    ph->addStretch();
    c->addWidget(proofTitle);
    auto* proof = new QPushButton(body);
    proof->setObjectName(u"proofPhotoButton"_s);
    proof->setCursor(Qt::PointingHandCursor);
    proof->setEnabled(!saving_);
    proof->setMinimumHeight(120);
    auto* pv = new QVBoxLayout(proof);
    pv->setContentsMargins(0, 0, 0, 0);
    // Both are needed: the form holds the bytes to upload, the preview is only for show. A proof
    // whose preview could not be made falls back to the empty box.
    if (form_.hasProof() && !preview_.isNull()) {
        auto* picture = new QLabel(proof);
        picture->setObjectName(u"proofPreviewLabel"_s);
        picture->setPixmap(QPixmap::fromImage(preview_));
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        pv->addWidget(picture);
        QLabel* change = text(tr2("Change", "Badilisha"), 11, 700, AppColors::white, picture);
        change->setStyleSheet(u"background: rgba(13,27,62,0.7); color: white; border-radius: 8px; padding: 2px 8px;"_s);
        change->adjustSize();
        // The badge is not in a layout but placed by hand at the top right of the picture. A
        // preview 320 wide and a badge 70 wide give x = 242; the bound keeps it inside a narrow
        // one.
        change->move(std::max(0, preview_.width() - change->width() - 8), 8);
        // The height in the sheet too: the theme's button height would win over setMinimumHeight.
        proof->setStyleSheet(u"QPushButton { border: none; border-radius: 12px; min-height: 120px; padding: 0; }"_s);
    } else {
        // The dashed border turns amber when the chosen reason requires a photo.
        proof->setStyleSheet(u"QPushButton { background: #F8F9FC; border: 1px dashed %1; border-radius: 12px; min-height: 120px; }"_s.arg(
            form_.proofRequired() ? u"#D97706"_s : u"#CBD5E0"_s));
        auto* icon = new QLabel(proof);
        icon->setPixmap(MaterialIcons::pixmap(u"add_a_photo"_s, 26, QColor::fromRgba(AppColors::muted), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        pv->addWidget(icon);
        for (QLabel* l : { text(tr2("Attach proof photo", "Ambatanisha picha ya ushahidi"), 13, 600, AppColors::navy, proof),
                 text(tr2("Take a photo or choose from gallery", "Piga picha au chagua kutoka maktaba"), 12, 400, AppColors::muted, proof) }) {
            l->setAlignment(Qt::AlignCenter);
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            pv->addWidget(l);
        }
    }
    connect(proof, &QPushButton::clicked, this, [this] { showProofOptions(); });
    c->addWidget(proof);

    auto* banner = new ValidationBanner(body);
    banner->setObjectName(u"returnBanner"_s);
    banner->setMessage(error_);
    // Closing the banner clears the stored message as well, otherwise the next redraw would bring
    // it back.
    banner->onClose = [this] { setError({}); };
    c->addWidget(banner);
    c->addStretch();

    // Taken out before the new body goes in, because setWidget() deletes the widget it replaces at
    // once, and the button whose click is being handled may be inside it.
    QWidget* previous = scroll_->takeWidget();
    scroll_->setWidget(body);
    if (previous)
        previous->deleteLater();
    scroll_->verticalScrollBar()->setValue(scrolled);

    // Bottom bar: the credit the note books, and the confirm.
    QLayout* bar = bottom_->layout();
    // takeAt() hands over the layout item, which is deleted here. The widgets go later, since the
    // confirm button may be the one that started this redraw.
    while (QLayoutItem* item = bar->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    bar->setContentsMargins(20, 12, 20, 16);
    auto* amount = new QWidget(bottom_);
    auto* av = new QVBoxLayout(amount);
    av->setContentsMargins(0, 0, 0, 0);
    av->setSpacing(0);
    // The same test enables the confirm button below, so an amount is shown just when there is
    // something to confirm.
    if (form_.hasSelection()) {
        av->addWidget(text(tr2("Return Amount", "Kiasi cha Kurudisha"), 12, 500, AppColors::muted, amount));
        QLabel* figure = text(money(form_.creditAmount()), 18, 800, AppColors::error, amount);
        figure->setObjectName(u"returnAmountLabel"_s);
        av->addWidget(figure);
    } else {
        av->addWidget(text(tr2("Select items to return", "Chagua bidhaaa za kurudisha"), 13, 500, AppColors::muted, amount));
    }
    bar->addWidget(amount);
    // The cast relies on the constructor having installed a QHBoxLayout; QLayout itself has no
    // addStretch().
    static_cast<QHBoxLayout*>(bar)->addStretch();
    auto* confirmButton = new QPushButton(saving_ ? tr2("Saving…", "Inahifadhi…") : tr2("Confirm Return", "Thibitisha Kurudisha"), bottom_);
    confirmButton->setObjectName(u"confirmReturnButton"_s);
    confirmButton->setIcon(MaterialIcons::icon(saving_ ? u"hourglass_top"_s : u"undo"_s, 18, Qt::white));
    confirmButton->setMinimumHeight(48);
    confirmButton->setCursor(Qt::PointingHandCursor);
    // Only the selection and a running save disable it. A missing reason, photo or replacement is
    // reported by confirm() as a message, so the user learns what is lacking.
    confirmButton->setEnabled(form_.hasSelection() && !saving_);
    confirmButton->setStyleSheet(u"QPushButton { background: #DC2626; color: white; border: none; border-radius: 14px;"
                                 " padding: 0 18px; font-weight: 700; } QPushButton:disabled { background: #FCA5A5; }"_s);
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    bar->addWidget(confirmButton);
}

QCoro::Task<> SalesReturnScreen::showProofOptions()
{
    if (saving_)
        co_return;
    QPointer<SalesReturnScreen> self(this);
    // Read before the sheet opens and captured by value, so the builder needs nothing from this
    // screen.
    const bool attached = form_.hasProof();
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    const std::optional<QString> chosen = co_await showAppSheet<QString>(this, [attached]() -> QWidget* {
        auto* sheet = new QWidget;
        sheet->setObjectName(u"proofOptionsSheet"_s);
        auto* v = new QVBoxLayout(sheet);
        v->setContentsMargins(20, 8, 20, 20);
        v->addWidget(new SheetHandle(sheet), 0, Qt::AlignHCenter);
        // Adds an entry that closes the small sheet with its result string. The strings are
        // compared after the wait and in pickProof(), so both ends must change together.
        const auto add = [sheet, v](const QString& label, const QString& icon, const QString& name, const QString& result, QRgb ink) {
            auto* b = new QPushButton(label, sheet);
            b->setObjectName(name);
            b->setIcon(MaterialIcons::icon(icon, 20, QColor::fromRgba(ink)));
            b->setMinimumHeight(48);
            b->setStyleSheet(u"QPushButton { text-align: left; border: none; background: white; color: %1; font-size: 14px; }"
                             " QPushButton:hover { background: #F8F9FC; }"_s.arg(QColor::fromRgba(ink).name()));
            QObject::connect(b, &QPushButton::clicked, sheet, [sheet, result] { OverlayEntry::closeOf(sheet, QVariant(result)); });
            v->addWidget(b);
        };
        add(tr2("Take photo", "Piga picha"), u"photo_camera"_s, u"proofCameraButton"_s, u"camera"_s, AppColors::navy);
        add(tr2("Choose from gallery", "Chagua kutoka maktaba"), u"photo_library"_s, u"proofGalleryButton"_s, u"gallery"_s,
            AppColors::navy);
        if (attached)
            add(tr2("Remove photo", "Ondoa picha"), u"delete"_s, u"proofRemoveButton"_s, u"remove"_s, AppColors::error);
        return sheet;
    }, options);
    // Dismissing the sheet without a choice gives no value and leaves the current photo alone.
    if (!self || !chosen)
        co_return;
    if (*chosen == "remove"_L1) {
        // The bytes and the preview are cleared together to keep them in step. If the reason
        // requires proof, check() will stop the confirm again.
        form_.setProof(std::nullopt);
        preview_ = QImage();
        render();
        co_return;
    }
    co_await pickProof(*chosen);
}

// The source is one of the strings returned by the options sheet. Anything but "camera" opens the
// file dialog.
QCoro::Task<> SalesReturnScreen::pickProof(QString source)
{
    QPointer<SalesReturnScreen> self(this);
    if (source == "camera"_L1) {
        // No camera on this desktop.
        setError(tr2("Could not open the camera. Check app permissions and try again.",
            "Imeshindwa kufungua kamera. Angalia ruhusa za programu kisha ujaribu tena."));
        co_return;
    }
    QStringList picked;
    try {
        picked = co_await container_.read(fileDialogsProvider)
                     .openFiles(tr2("Proof Photo", "Picha ya Ushahidi"),
                         { FileTypeFilter { tr2("Pictures", "Picha"), { u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s } } }, false);
    } catch (const std::exception&) {
        // The guard is tested here too, as the dialog may fail after the sheet is gone.
        if (self)
            setError(tr2("Could not open your photos. Check app permissions and try again.",
                "Imeshindwa kufungua picha zako. Angalia ruhusa za programu kisha ujaribu tena."));
        co_return;
    }
    // A cancelled dialog gives an empty list and keeps a photo attached earlier.
    if (!self || picked.isEmpty())
        co_return;
    attachProofFile(picked.first());
}

// Checks the file, prepares the picture and stores it. A failed attempt shows a message and leaves
// an earlier proof in place.
void SalesReturnScreen::attachProofFile(const QString& path)
{
    QImageReader probe(path);
    // The size comes from the picture's header without decoding it, so a huge picture is turned
    // down before it takes memory. 8000 × 6000 passes, 9000 × 100 does not. An unknown size goes
    // on to prepare(), which has the last word.
    const QSize size = probe.size();
    QFile file(path);
    std::optional<QByteArray> prepared;
    if (file.size() <= kMaxPictureBytes && (!size.isValid() || (size.width() <= kMaxPicturePixels && size.height() <= kMaxPicturePixels))
        && file.open(QIODevice::ReadOnly))
        prepared = ReturnProofPhoto::prepare(file.readAll());
    // One message covers a file too large, one that cannot be opened and one that cannot be
    // prepared.
    if (!prepared) {
        setError(tr2("Could not open your photos. Check app permissions and try again.",
            "Imeshindwa kufungua picha zako. Angalia ruhusa za programu kisha ujaribu tena."));
        return;
    }
    form_.setProof(prepared);
    // Made from the prepared bytes, so the user sees the picture that will be uploaded. The 40 is
    // the body's left and right margin of 20 each.
    preview_ = previewOf(*prepared, scroll_->viewport()->width() - 40);
    error_.clear();
    render();
}

// Runs the checks and the save in order and ends by closing the sheet or showing a message. Two
// flags guard it: checking_ during the connection test, saving_ during the save.
QCoro::Task<> SalesReturnScreen::confirm()
{
    // A second tap while the connection is checked must not start a second save.
    if (saving_ || checking_)
        co_return;
    QPointer<SalesReturnScreen> self(this);
    // The form is checked before the connection, so a missing choice is reported even when
    // offline.
    if (const std::optional<QString> stop = form_.check()) {
        setError(*stop);
        co_return;
    }
    checking_ = true;
    const bool online = co_await OnlineGuard::ensureOnline(this);
    if (!self)
        co_return;
    // Cleared before the answer is looked at, otherwise one offline attempt would block the
    // button's later taps.
    checking_ = false;
    if (!online)
        co_return;
    // Set before the redraw, which then disables the confirm and close buttons and shows the
    // saving label.
    saving_ = true;
    error_.clear();
    render();
    // A snapshot: a note typed or an option changed while the save runs does not reach it.
    const SalesReturnRequest request = form_.request(serviceIds());
    // A second owner, so the object outlives the sheet if that is destroyed during the save.
    std::shared_ptr<SalesReturn> save = save_;
    // The re-encoded picture goes up from a private temporary file.
    const SalesReturn::Uploader upload = [](QByteArray bytes) -> QCoro::Task<QString> {
        // The folder and its file are removed when this object goes out of scope, which is after
        // the upload has been awaited.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"return_proof.jpg"_s);
        QFile out(path);
        // A short write, as on a full disk, counts as a failure, so a truncated picture is not
        // uploaded.
        if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("The proof photo could not be prepared.");
        // Closing flushes the buffered bytes before the upload reads the file by its path.
        out.close();
        co_return co_await FileUploadService::uploadImage(path, UploadKind::returnProof);
    };
    SalesReturnOutcome out;
    QString failure;
    try {
        out = co_await save->save(container_.read(invoiceOperationContextProvider), request, upload);
    } catch (const std::exception& e) {
        failure = tr2("Failed to save: ", "Imeshindwa kuhifadhi: ") + QString::fromUtf8(e.what());
    }
    // The save may have finished, but with the sheet gone there is nothing left to update or
    // close.
    if (!self)
        co_return;
    saving_ = false;
    // A save can fail without an exception: an outcome other than Saved brings its own message,
    // shown in the same banner.
    if (failure.isEmpty() && out.kind != SalesReturnOutcome::Kind::Saved)
        failure = out.message;
    if (!failure.isEmpty()) {
        // The choices remain as they were and the button is enabled again, because saving_ was
        // cleared before this redraw.
        setError(failure);
        co_return;
    }
    // Whoever opened the sheet receives this map and reads it by these keys, so renaming one means
    // changing the reader too.
    OverlayEntry::closeOf(this,
        QVariant(QVariantMap { { u"saved"_s, true }, { u"creditNoteNumber"_s, out.creditNoteNumber },
            { u"returnedAmount"_s, out.returnedAmount } }));
}

} // namespace kivora
