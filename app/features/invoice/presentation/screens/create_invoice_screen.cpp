/*
 * Shows a sale or quotation as an editable form and saves the changes. The form's state lives in
 * logic_; widgets write into it, and render() rebuilds the scrolled body and the bottom buttons
 * from it whenever the shape of the form changes. Line cards are the exception: they are kept by
 * line key and moved from the old body to the new one. Typing in a line or in the discount only
 * refreshes the totals. save() checks the connection, then the form against the stock list, then
 * writes and closes the screen.
 */
#include "features/invoice/presentation/screens/create_invoice_screen.h"

#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/state/provider_container.h"
#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/customer_picker_services.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/data/invoice_edit_save.h"
#include "features/invoice/presentation/widgets/invoice_line_card.h"
#include "features/sales/data/sales_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/customer_picker_field.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/toggle_switch.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

QLabel* text(const QString& value, int px, int weight, QRgb colour, QWidget* parent)
{
    return makeTextLabel(value, px, weight, QColor::fromRgba(colour), parent);
}

QLineEdit* field(const QString& name, const QString& hint, QWidget* parent)
{
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setPlaceholderText(hint);
    f->setStyleSheet(u"QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 10px; padding: 8px 10px; }"
                     " QLineEdit:focus { border: 1px solid #1A6E8A; }"_s);
    return f;
}

// Returns the white box and, through column, the layout that callers fill. The style is bound to
// the object name, so the border and background stay on the box and do not spread to the labels
// and fields inside it. The cards share that name, so a lookup by name cannot tell one from
// another.
QWidget* card(QWidget* parent, QVBoxLayout** column)
{
    auto* w = new QWidget(parent);
    w->setObjectName(u"editCard"_s);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(u"#editCard { background: white; border: 1px solid #E2E8F0; border-radius: 14px; }"_s);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(14, 12, 14, 12);
    c->setSpacing(8);
    *column = c;
    return w;
}

} // namespace

// logic_ and the later save read the member sale_, because the parameter has been moved from by
// then. Members are initialised in the order they are declared, so sale_ has to stay declared
// ahead of logic_.
CreateInvoiceScreen::CreateInvoiceScreen(
    ProviderContainer& container, Router& router, bool quotation, QVariantMap sale, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
    , sale_(std::move(sale))
    , logic_(quotation, sale_, QDateTime::currentDateTime())
    , save_(std::make_shared<InvoiceEditSave>())
{
    setObjectName(u"createInvoiceScreen"_s);
    setAttribute(Qt::WA_StyledBackground);
    // The line cards' rules are set once on the screen and reach the cards as its descendants,
    // including cards that are created later or moved into a new body.
    setStyleSheet(u"#createInvoiceScreen { background: #F1F5F9; }"_s + InvoiceLineCard::styleSheet());
    readProducts();
    container_.listen(inventoryItemListProvider, this, [this](const auto&, const auto&) { readProducts(); });
    // Kept loaded: the picker lists them and a customer chosen anew brings its credit limit.
    container_.listen(customerListProvider, this, [](const auto&, const auto&) {});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(u"editInvoiceTopBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#editInvoiceTopBar { background: #0D1B3E; }"_s);
    bar->setFixedHeight(56);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(8, 0, 8, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(u"editInvoiceBackButton"_s);
    back->setIcon(MaterialIcons::icon(u"arrow_back"_s, 22, Qt::white));
    back->setAutoRaise(true);
    back->setFocusPolicy(Qt::TabFocus);
    back->setStyleSheet(u"QToolButton { border: none; padding: 8px; }"_s);
    connect(back, &QToolButton::clicked, this, [this] {
        if (router_)
            router_->pop();
    });
    bh->addWidget(back);
    bh->addWidget(text(tr2("Edit Invoice", "Hariri Ankara"), 18, 700, AppColors::white, bar), 1);
    outer->addWidget(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_, 1);
    bottom_ = new QWidget(this);
    bottom_->setObjectName(u"editInvoiceBottomBar"_s);
    bottom_->setAttribute(Qt::WA_StyledBackground);
    bottom_->setStyleSheet(u"#editInvoiceBottomBar { background: white; border-top: 1px solid #E2E8F0; }"_s);
    // Left empty here; render() clears and refills it each time. It has to remain a QHBoxLayout,
    // since render() casts bottom_->layout() to that type to set the stretch of the buttons.
    new QHBoxLayout(bottom_);
    outer->addWidget(bottom_);
    // Comes last because render() uses scroll_ and bottom_, which must exist by then.
    render();
}

CreateInvoiceScreen::~CreateInvoiceScreen() = default;

void CreateInvoiceScreen::readProducts()
{
    // The last list delivered stays while the provider reloads or fails.
    const AsyncValue<QList<QVariantMap>> value = container_.read(inventoryItemListProvider);
    // With no value yet, the current list and its index are left alone. A new list drops the
    // index, so the next call to productIndex() builds one from the new products.
    if (const QList<QVariantMap>* products = value.valueOrNull()) {
        productList_ = *products;
        products_.reset();
        // Digested on the turn after the form shows, before anyone can type.
        QTimer::singleShot(0, this, [this] { productIndex(); });
    }
}

// Built on first use and then shared until readProducts() resets it. A caller still holding the
// old pointer keeps a complete index of the old list, since the shared pointer is replaced and the
// index itself is const.
std::shared_ptr<const InvoiceProductIndex> CreateInvoiceScreen::productIndex()
{
    if (!products_)
        products_ = std::make_shared<const InvoiceProductIndex>(productList_);
    return products_;
}

// Gives the card already made for this line's key, so what the user is typing there survives a
// render. A new card is created without a parent; render() adds it to the items layout right away,
// which gives it one.
InvoiceLineCard* CreateInvoiceScreen::cardFor(const InvoiceEditLogic::Line& line)
{
    if (InvoiceLineCard* existing = cards_.value(line.key))
        return existing;
    InvoiceLineCard::Services services;
    // The services are functions and not values, so a card made long ago still gets the current
    // product index and the customer chosen now, not those of the moment it was created.
    services.products = [this] { return productIndex(); };
    services.customerId = [this] { return logic_.customer ? logic_.customer->id : QString(); };
    services.periods = [this](QString customerId, QString productId, QString cycle) {
        return unpaidServicePeriods(container_, std::move(customerId), std::move(productId), std::move(cycle));
    };
    auto* created = new InvoiceLineCard(line.key, line.value, std::move(services));
    // The line is looked up by key on each change, because positions shift when lines are removed
    // and the key may no longer exist. Only the totals follow; a full render for each keystroke
    // would rebuild the form under the user's hands.
    created->onChange = [this](int key, const InvoiceEditLine& value) {
        if (auto* l = logic_.line(key))
            l->value = value;
        refreshTotals();
    };
    created->onRemove = [this](int key) {
        logic_.removeLine(key);
        // If the line is still there, the logic has kept it, and its card must stay too. Otherwise
        // the card is taken out of cards_ before render(), and deleted later because this callback
        // is called by the card itself.
        if (logic_.line(key))
            return;
        if (QPointer<InvoiceLineCard> gone = cards_.take(key))
            gone->deleteLater();
        render();
    };
    cards_.insert(line.key, created);
    return created;
}

// Null for an unknown key, and also for a line of a long invoice whose card has not been built
// yet.
InvoiceLineCard* CreateInvoiceScreen::lineCard(int key) const
{
    return cards_.value(key);
}

QString CreateInvoiceScreen::paymentMessage() const
{
    return paymentMessage_;
}

// Replaces the whole choice, so no balance or limit of the previous customer is carried over. If
// the customer list has no value or lacks this id, only the id, name and phone are set here. It
// does not redraw; the picker's callback renders afterwards.
void CreateInvoiceScreen::chooseCustomer(const QString& id, const QString& name, const QString& phone)
{
    InvoiceEditLogic::CustomerChoice choice { id, name, phone };
    // One chosen anew carries its balance and credit limit for the credit check.
    const auto list = container_.read(customerListProvider);
    if (const auto* customers = list.valueOrNull())
        for (const Customer& c : *customers)
            if (c.id() == id) {
                choice.balance = c.balance();
                choice.creditLimit = c.creditLimit();
            }
    logic_.customer = choice;
}

// Writes the sums from logic_ into the labels of the current body. totalRow_ is the last of the
// rows that render() assigns, so once its amount exists the others do too; before the first render
// there is nothing to write. The discount and VAT rows are hidden whole, label included, when they
// do not apply.
void CreateInvoiceScreen::refreshTotals()
{
    if (!totalRow_.amount)
        return;
    subtotalRow_.amount->setText(InvoiceEditLogic::money(logic_.subtotal()));
    discountRow_.row->setVisible(logic_.effectiveDiscount() > 0);
    discountRow_.amount->setText(u"-"_s + InvoiceEditLogic::money(logic_.effectiveDiscount()));
    vatRow_.row->setVisible(logic_.vat);
    vatRow_.amount->setText(InvoiceEditLogic::money(logic_.vatAmount()));
    totalRow_.amount->setText(InvoiceEditLogic::money(logic_.grandTotal()));
}

// Builds a complete new body, swaps it in, then rebuilds the bottom bar. It often runs inside a
// signal of a widget in the old body, such as a tab, the picker or a payment chip, which is why
// old widgets are released with deleteLater() and not deleted on the spot. What has to outlast a
// render must be held in a member or in logic_.
void CreateInvoiceScreen::render()
{
    // Read before the swap and put back after it, so that choosing a tab, a date or an account
    // does not throw the user back to the top of a long form.
    const int scrolled = scroll_->verticalScrollBar()->value();
    auto* body = new QWidget;
    body->setObjectName(u"editInvoiceBody"_s);
    body->setStyleSheet(u"#editInvoiceBody { background: #F1F5F9; }"_s);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(16, 16, 16, 24);
    auto* columnBox = new QWidget(body);
    // The column follows the window up to 720 pixels. With 16 pixels of margin on each side, a
    // view wider than 752 leaves it at 720 with the spare room around it.
    columnBox->setMaximumWidth(720);
    auto* c = new QVBoxLayout(columnBox);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(12);
    centre->addWidget(columnBox, 1);

    // Type.
    auto* types = new QWidget(columnBox);
    auto* th = new QHBoxLayout(types);
    th->setContentsMargins(0, 0, 0, 0);
    for (const bool q : { false, true }) {
        auto* tab = new QPushButton(q ? tr2("Quotation", "Nukuu") : tr2("Invoice", "Ankara"), types);
        tab->setObjectName(q ? u"quotationTypeButton"_s : u"invoiceTypeButton"_s);
        tab->setMinimumHeight(40);
        tab->setCursor(Qt::PointingHandCursor);
        const bool on = logic_.quotation == q;
        tab->setStyleSheet(on ? u"QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 10px; font-weight: 700; }"_s
                              : u"QPushButton { background: white; color: #0D1B3E; border: 1px solid #E2E8F0; border-radius: 10px; }"_s);
        connect(tab, &QPushButton::clicked, this, [this, q] {
            // A full render is needed, since the type also decides the label of the main button
            // and whether accounts that are not activated are locked.
            logic_.quotation = q;
            render();
        });
        th->addWidget(tab, 1);
    }
    c->addWidget(types);

    // Customer and dates.
    QVBoxLayout* cc = nullptr;
    QWidget* customerCard = card(columnBox, &cc);
    auto* picker = new CustomerPickerField(customerPickerServices(container_), customerCard);
    // With the width hint ignored, a long customer name cannot push the form wider than the view,
    // which has no horizontal scroll bar. The date buttons below do the same and so share their
    // row equally.
    picker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (logic_.customer)
        picker->setCustomer(PickerCustomer { logic_.customer->id, logic_.customer->name, logic_.customer->phone, {} });
    picker->onChanged = [this](const std::optional<PickerCustomer>& chosen) {
        if (chosen)
            chooseCustomer(chosen->id, chosen->name, chosen->phone);
        else
            logic_.customer.reset();
        // The field shows what the form holds.
        render();
    };
    cc->addWidget(picker);
    auto* dates = new QWidget(customerCard);
    auto* dh = new QHBoxLayout(dates);
    dh->setContentsMargins(0, 0, 0, 0);
    for (const bool due : { false, true }) {
        const QString value = due ? (logic_.dueDate ? InvoiceEditLogic::date(*logic_.dueDate) : tr2("No due date", "Bila mwisho"))
                                  : InvoiceEditLogic::date(logic_.invoiceDate);
        auto* chip = new QPushButton((due ? tr2("Due Date", "Mwisho") : tr2("Invoice Date", "Tarehe")) + u": "_s + value, dates);
        chip->setObjectName(due ? u"dueDateButton"_s : u"invoiceDateButton"_s);
        chip->setMinimumHeight(38);
        chip->setStyleSheet(u"QPushButton { background: #F8F9FC; color: #0D1B3E; border: 1px solid #E2E8F0; border-radius: 10px;"
                            " padding: 0 8px; font-size: 12px; }"_s);
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(chip, &QPushButton::clicked, this, [this, due] { pickDate(due); });
        dh->addWidget(chip, 1);
    }
    cc->addWidget(dates);
    c->addWidget(customerCard);

    // Lines: each card is built from its own line, found by its key.
    QVBoxLayout* ic = nullptr;
    QWidget* items = card(columnBox, &ic);
    auto* ih = new QHBoxLayout;
    ih->addWidget(text(tr2("Items", "Bidhaaa"), 15, 700, AppColors::navy, items), 1);
    auto* add = new QPushButton(tr2("Add Item", "Ongeza"), items);
    add->setObjectName(u"addLineButton"_s);
    add->setIcon(MaterialIcons::icon(u"add"_s, 18, QColor::fromRgba(AppColors::tertiary)));
    add->setStyleSheet(u"QPushButton { border: none; background: transparent; color: #1A6E8A; font-weight: 600; }"_s);
    connect(add, &QPushButton::clicked, this, [this] {
        logic_.addLine();
        // The new line is the last one, so the budget is raised to the number of lines to have its
        // card built in this very render. With a budget of 8 and 20 lines, adding one makes it 21;
        // otherwise the loop could stop before the new card and there would be nothing to focus.
        cardBudget_ = std::max(cardBudget_, int(logic_.lines.size()));
        render();
        if (QPointer<InvoiceLineCard> added = cards_.value(logic_.lines.last().key)) {
            added->nameEdit()->setFocus();
            // Brought into view once the form has laid it out.
            QTimer::singleShot(0, this, [this, added] {
                if (added)
                    scroll_->ensureWidgetVisible(added, 0, 24);
            });
        }
    });
    ih->addWidget(add);
    ic->addLayout(ih);
    for (qsizetype i = 0; i < logic_.lines.size(); ++i) {
        // A long invoice shows its first cards at once and the others a few per turn after.
        if (i >= cardBudget_ && !cards_.contains(logic_.lines.at(i).key)) {
            // One timer at a time: a render caused by something else in the meantime must not
            // queue a second one and raise the budget twice. Stopping at the first line without a
            // card, and not skipping it, keeps the cards shown in line order without gaps.
            if (!fillPending_) {
                fillPending_ = true;
                QTimer::singleShot(0, this, [this] {
                    fillPending_ = false;
                    cardBudget_ += kCardsPerTurn;
                    render();
                });
            }
            break;
        }
        InvoiceLineCard* lineCard = cardFor(logic_.lines.at(i));
        // Set again at each render, because removing a line moves those after it up, and the
        // second value changes when the count goes between one and two.
        lineCard->setPosition(int(i), logic_.lines.size() > 1);
        // Adding a kept card to this layout also moves it out of the old body. That has to happen
        // before the old body is released below, or the card would be destroyed with it.
        ic->addWidget(lineCard);
    }
    c->addWidget(items);

    // Discount and VAT.
    QVBoxLayout* dc = nullptr;
    QWidget* adjust = card(columnBox, &dc);
    auto* drow = new QHBoxLayout;
    drow->addWidget(text(tr2("Invoice Discount", "Punguzo la Ankara"), 14, 600, AppColors::navy, adjust), 1);
    QLineEdit* discount = field(u"invoiceDiscountLineEdit"_s, u"0"_s, adjust);
    discount->setValidator(new InvoiceDecimalValidator(discount));
    discount->setAlignment(Qt::AlignRight);
    discount->setMaximumWidth(140);
    discount->setMinimumWidth(90);
    discount->setText(logic_.discount > 0 ? Money::fixed(logic_.discount, 0) : QString());
    // textEdited is emitted for typing only, so filling the field from logic_ does not write back
    // into the discount.
    connect(discount, &QLineEdit::textEdited, this, [this](const QString& t) {
        logic_.discount = Money::parseTyped(t);
        refreshTotals();
    });
    drow->addWidget(discount);
    dc->addLayout(drow);
    auto* vrow = new QHBoxLayout;
    auto* vatText = new QWidget(adjust);
    auto* vv = new QVBoxLayout(vatText);
    vv->setContentsMargins(0, 0, 0, 0);
    vv->addWidget(text(tr2("Add VAT (18%)", "Ongeza VAT (18%)"), 14, 600, AppColors::navy, vatText));
    vv->addWidget(text(tr2("Tanzanian statutory rate", "Kiwango cha kisheria Tanzania"), 12, 400, AppColors::muted, vatText));
    vrow->addWidget(vatText, 1);
    auto* vat = new ToggleSwitch(adjust);
    vat->setObjectName(u"vatSwitch"_s);
    // Set before the handler is connected, so showing the stored state does not count as a toggle.
    vat->setChecked(logic_.vat);
    connect(vat, &QAbstractButton::toggled, this, [this](bool on) {
        logic_.vat = on;
        refreshTotals();
    });
    vrow->addWidget(vat);
    dc->addLayout(vrow);
    c->addWidget(adjust);

    QVBoxLayout* tc = nullptr;
    QWidget* totalsCard = card(columnBox, &tc);
    // Hands back both the row and its amount label: refreshTotals() writes the label and hides the
    // row. Amounts start empty and are filled by the refreshTotals() call once all four rows are
    // stored.
    const auto totalRow = [&](const QString& label, const QString& name, bool grand) {
        auto* row = new QWidget(totalsCard);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, grand ? 6 : 0, 0, 0);
        h->addWidget(text(label, grand ? 16 : 14, grand ? 800 : 500, grand ? AppColors::navy : AppColors::muted, row), 1);
        QLabel* amount = text(QString(), grand ? 18 : 14, grand ? 800 : 600, AppColors::navy, row);
        amount->setObjectName(name);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(amount);
        tc->addWidget(row);
        return TotalRow { row, amount };
    };
    subtotalRow_ = totalRow(tr2("Subtotal", "Jumla Ndogo"), u"editSubtotalLabel"_s, false);
    discountRow_ = totalRow(tr2("Discount", "Punguzo"), u"editDiscountLabel"_s, false);
    vatRow_ = totalRow(u"VAT (18%)"_s, u"editVatLabel"_s, false);
    auto* rule = new QFrame(totalsCard);
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background: #E2E8F0;"_s);
    tc->addWidget(rule);
    totalRow_ = totalRow(tr2("TOTAL", "JUMLA"), u"editTotalLabel"_s, true);
    refreshTotals();
    c->addWidget(totalsCard);

    // Payment.
    QVBoxLayout* pc = nullptr;
    QWidget* payment = card(columnBox, &pc);
    pc->addWidget(text(tr2("Payment Method", "Njia ya Malipo"), 14, 700, AppColors::navy, payment));
    PaymentAccountChips::Options options;
    options.allowCredit = true;
    // An invoice needs an activated account, while a quotation leaves the others open to choice.
    options.lockUnactivated = !logic_.quotation;
    // Credit and an account exclude each other: this clears the account, and choosing an account
    // clears onAccount. Both also drop the old payment message, which no longer fits the new
    // choice.
    options.onSelectCredit = [this] {
        logic_.onAccount = true;
        logic_.accountId.reset();
        paymentMessage_.clear();
        render();
    };
    options.onActivationRequired = [this](const QString& message) {
        // Kept in the member as well as shown, because the banner is made anew at each render and
        // takes its text from there.
        paymentMessage_ = message;
        if (banner_)
            banner_->setMessage(message);
    };
    options.onActivateMethod = [this](const PaymentMethodSpec& spec) {
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine. Captures would live in the lambda object, gone at the end of this
        // statement while the sheet is still open. The QPointer covers a screen closed before the
        // coroutine starts.
        [](QPointer<CreateInvoiceScreen> self, PaymentMethodSpec s) -> QCoro::Task<> {
            if (self)
                co_await ActivateAccountSheet::open(self, self->container_, s);
        }(this, spec);
    };
    chips_ = new PaymentAccountChips(container_, logic_.onAccount ? std::nullopt : logic_.accountId,
        [this](const CashAccount& account) {
            logic_.accountId = account.id();
            logic_.onAccount = false;
            paymentMessage_.clear();
            render();
        },
        options, payment);
    // The account is null both for credit and when nothing is chosen, so the second value tells
    // the two apart.
    chips_->setSelection(logic_.onAccount ? std::nullopt : logic_.accountId, logic_.onAccount);
    pc->addWidget(chips_);
    banner_ = new ValidationBanner(payment);
    banner_->setObjectName(u"editPaymentBanner"_s);
    banner_->setMessage(paymentMessage_);
    banner_->onClose = [this] {
        // Cleared in the member too, or the next render would bring the closed message back.
        paymentMessage_.clear();
        banner_->setMessage({});
    };
    pc->addWidget(banner_);
    // Shown for this one account only. The text stays in logic_ when another account is chosen, so
    // it is there again if the user switches back.
    if (!logic_.onAccount && logic_.accountId == u"pm_mpesa"_s) {
        QLineEdit* ref = field(u"mpesaReferenceLineEdit"_s,
            tr2("M-Pesa reference (e.g. SBF5XXXXXX)", "Nambari ya M-Pesa (mfano SBF5XXXXXX)"), payment);
        ref->setText(logic_.mpesaReference);
        connect(ref, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.mpesaReference = t; });
        pc->addWidget(ref);
    }
    c->addWidget(payment);

    QVBoxLayout* nc = nullptr;
    QWidget* notesCard = card(columnBox, &nc);
    nc->addWidget(text(tr2("Notes", "Maelezo"), 14, 700, AppColors::navy, notesCard));
    auto* notes = new QPlainTextEdit(notesCard);
    notes->setObjectName(u"invoiceNotesTextEdit"_s);
    notes->setPlaceholderText(
        tr2("Terms, delivery notes, or thank-you message…", "Masharti, maelezo ya utoaji, au ujumbe wa shukrani…"));
    notes->setStyleSheet(u"QPlainTextEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 10px; padding: 4px 6px; }"
                         " QPlainTextEdit:focus { border: 1px solid #1A6E8A; }"_s);
    notes->setTabChangesFocus(true);
    notes->setPlainText(logic_.notes);
    // Three lines high.
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 3 + 26);
    connect(notes, &QPlainTextEdit::textChanged, this, [this, notes] { logic_.notes = notes->toPlainText(); });
    nc->addWidget(notes);
    c->addWidget(notesCard);
    c->addStretch();

    // takeWidget() hands the old body over to the caller, so it has to be released here; its kept
    // line cards have already moved to the new body.
    QWidget* previous = scroll_->takeWidget();
    scroll_->setWidget(body);
    if (previous)
        previous->deleteLater();
    scroll_->verticalScrollBar()->setValue(scrolled);

    QLayout* bar = bottom_->layout();
    // takeAt() gives up the layout item but not the widget, so each is released separately: the
    // item at once, and the button later, since its own click may have led here.
    while (QLayoutItem* item = bar->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    bar->setContentsMargins(16, 10, 16, 14);
    auto* draft = new QPushButton(tr2("Save Draft", "Hifadhi Rasimu"), bottom_);
    draft->setObjectName(u"saveDraftButton"_s);
    draft->setMinimumHeight(48);
    draft->setEnabled(!saving_);
    draft->setStyleSheet(u"QPushButton { background: white; color: #0D1B3E; border: 1px solid #E2E8F0; border-radius: 14px; font-weight: 600; }"_s);
    connect(draft, &QPushButton::clicked, this, [this] { save(true); });
    auto* primary = new QPushButton(saving_ ? tr2("Saving…", "Inahifadhi…")
            : logic_.quotation                ? tr2("Send Quotation", "Tuma Nukuu")
                                              : tr2("Finalize Invoice", "Kamilisha Ankara"),
        bottom_);
    primary->setObjectName(u"finalizeInvoiceButton"_s);
    primary->setMinimumHeight(48);
    primary->setEnabled(!saving_);
    primary->setStyleSheet(u"QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 14px; font-weight: 700; }"
                           " QPushButton:disabled { background: #64748B; }"_s);
    connect(primary, &QPushButton::clicked, this, [this] { save(false); });
    bar->addWidget(draft);
    // The cast gives access to the stretch, which QLayout lacks. Draft gets 1 and the main button
    // 2, so the spare width is shared about one to two.
    static_cast<QHBoxLayout*>(bar)->addWidget(primary, 2);
    static_cast<QHBoxLayout*>(bar)->setStretch(0, 1);
}

// Opens on the date already set; without a due date it proposes 30 days from today. Cancelling
// changes nothing. The screen may be closed while the dialog is open, so self is checked before
// any member is touched.
QCoro::Task<> CreateInvoiceScreen::pickDate(bool due)
{
    QPointer<CreateInvoiceScreen> self(this);
    const QDate start = due ? (logic_.dueDate ? logic_.dueDate->date() : QDate::currentDate().addDays(30))
                            : logic_.invoiceDate.date();
    const std::optional<QDate> day = co_await DatePickerDialog::pick(this, start, QDate(2020, 1, 1), QDate(2030, 1, 1));
    if (!self || !day)
        co_return;
    // A due date is stored at midnight, while the invoice date keeps its time of day: a sale of
    // the 3rd at 14:35 moved to the 5th becomes the 5th at 14:35.
    if (due)
        logic_.dueDate = QDateTime(*day, QTime(0, 0));
    else
        logic_.invoiceDate = QDateTime(*day, logic_.invoiceDate.time());
    render();
}

// Runs in three stages: connection, form check, write. After each wait it checks that the screen
// still exists. checking_ guards the first wait and saving_ the write; nothing is awaited between
// clearing the one and setting the other, so no second save can slip in there.
QCoro::Task<> CreateInvoiceScreen::save(bool draft)
{
    // A second tap while the connection is checked must not start a second save.
    if (saving_ || checking_)
        co_return;
    QPointer<CreateInvoiceScreen> self(this);
    paymentMessage_.clear();
    if (banner_)
        banner_->setMessage({});
    checking_ = true;
    const bool online = co_await OnlineGuard::ensureOnline(this);
    if (!self)
        co_return;
    checking_ = false;
    if (!online)
        co_return;
    // The stock list as loaded now; a failed list stops finalising.
    const AsyncValue<QList<QVariantMap>> listed = container_.read(inventoryItemListProvider);
    // Stays empty when the list has no value. check() can then tell a list still loading, with an
    // empty error text, from one that failed, with the text set below.
    std::optional<QList<InvoiceEditLogic::Product>> products;
    QString productsError;
    if (const auto* maps = listed.valueOrNull()) {
        QList<InvoiceEditLogic::Product> list;
        for (const QVariantMap& m : *maps) {
            const QVariant stock = CloudValue::first(m, { "currentStock", "stock" });
            // Numbers are cut toward zero, so 7.9 in stock counts as 7; other values go through
            // text, where "12" gives 12 and anything toInt() cannot read gives 0.
            const int count = CloudValue::isNumber(stock) ? int(std::trunc(CloudValue::number(stock)))
                                                          : CloudValue::text(stock).toInt();
            list.append({ CloudValue::text(m.value(u"id"_s)), CloudValue::text(m.value(u"name"_s)),
                CloudValue::text(m.value(u"productType"_s)), count });
        }
        products = list;
    } else if (listed.hasError()) {
        // Rethrowing is the way to read the text of a stored exception. One that is not a
        // std::exception has no text, so "?" stands in to keep the error from looking empty.
        try {
            std::rethrow_exception(listed.error());
        } catch (const std::exception& e) {
            productsError = QString::fromUtf8(e.what());
        } catch (...) {
            productsError = u"?"_s;
        }
    }
    if (const std::optional<QString> stop = logic_.check(draft, products, productsError)) {
        // The payment message is recognised by its wording in the current language and shown in
        // the banner beside the accounts. If this text and the one from check() drift apart, it
        // would appear as a passing notification instead. The same holds for the comparison after
        // the write.
        if (*stop == tr2("Select an activated payment account", "Chagua akaunti ya malipo iliyowashwa")) {
            paymentMessage_ = *stop;
            render();
        } else {
            AppNotification::info(this, *stop);
        }
        co_return;
    }
    saving_ = true;
    render();
    // A copy taken once the check has passed and after saving_ is set. The fields stay editable
    // during the write, and later typing does not alter this form, which also decides the closing
    // notice.
    const InvoiceEditForm form = logic_.form(draft);
    // The coroutine holds its own share, so the saver outlives the screen if that is closed during
    // the write.
    std::shared_ptr<InvoiceEditSave> saver = save_;
    InvoiceEditOutcome out;
    QString failure;
    try {
        out = co_await saver->save(container_.read(invoiceOperationContextProvider), sale_, form);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    saving_ = false;
    // A refusal and an exception both leave the form open with its contents. saving_ is already
    // false, so the render below enables the buttons for another try.
    if (!failure.isEmpty() || out.kind == InvoiceEditOutcome::Kind::Refused) {
        const QString message = failure.isEmpty() ? out.message : tr2("Save failed: ", "Imeshindwa kuhifadhi: ") + failure;
        if (out.kind == InvoiceEditOutcome::Kind::Refused
            && out.message == tr2("Select an activated payment account", "Chagua akaunti ya malipo iliyowashwa"))
            paymentMessage_ = out.message;
        else
            AppNotification::info(this, message);
        render();
        co_return;
    }
    // Only a finalised sale on credit with a customer gets this notice; a draft or a sale paid
    // into an account does not.
    if (out.finalised && form.onAccount && !form.customerId.isEmpty())
        AppNotification::success(this, tr2("Receivable added for ", "Dai limeongezwa kwa ") + form.customerName
                + tr2(" – check Debts", " – angalia Madeni"));
    const QString id = CloudValue::text(sale_.value(u"id"_s));
    // The result handed to the previous screen carries the id of the sale that was opened, not one
    // from the outcome.
    if (router_)
        router_->pop(QVariantMap { { u"saved"_s, true }, { u"id"_s, id } });
}

} // namespace kivora
