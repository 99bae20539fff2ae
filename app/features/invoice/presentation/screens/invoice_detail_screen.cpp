/*
 * Shows one invoice or quotation as a scrolling page of cards and runs the actions on it: PDF and
 * SMS sharing, edit, return, payment, status change and conversion. The page draws from its own
 * copy, inv_: logic() combines it with the permissions and the clock, render() rebuilds the top
 * bar and the cards from that, and an action that succeeds replaces inv_ and renders again.
 * Actions are coroutines that hold a QPointer to the screen and test it after waiting, before they
 * touch a member again. Payment and status actions set busy_ while they run and keep their
 * operation object after a failure, so a retry continues with it.
 */
#include "features/invoice/presentation/screens/invoice_detail_screen.h"

#include "core/database/app_database.h"
#include "core/platform/links_client.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/services/pdf_export_service.h"
#include "core/services/online_guard.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "core/utils/cloud_value.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/invoice/data/invoice_status_actions.h"
#include "features/invoice/presentation/invoice_links.h"
#include "features/invoice/presentation/widgets/invoice_payment_sheet.h"
#include "features/invoice/presentation/widgets/receipt_actions_sheet.h"
#include "features/sales/data/receipt_meta.h"
#include "features/sales/data/sales_providers.h"
#include "features/team/data/creator_providers.h"
#include "features/team/presentation/widgets/issued_by.h"
#include "ledger/documents/sale_map.h"
#include "ledger/documents/sale_map_readers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pdf_hand_over.h"
#include "shared/widgets/toast/app_notification.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

using Tile = InvoiceDetailLogic::Tile;

// The creator's label, read through the team's providers.
const Family<QString, Provider<std::optional<QString>>> invoiceIssuedByProvider(
    u"invoiceIssuedByProvider"_s, [](const QString& uid) {
        // The inner lambda captures uid by value because it runs later, when the provider is read,
        // and the reference given to the factory may be gone by then.
        return [uid](Ref ref) { return issuedByLabel(ref, uid); };
    });

// Colours pass through fromRgba, which keeps the alpha byte, so a literal needs its leading FF:
// 0xFF0F766E is opaque, while 0x000F766E would be invisible.
QLabel* text(const QString& value, int px, int weight, QRgb colour, QWidget* parent)
{
    return makeTextLabel(value, px, weight, QColor::fromRgba(colour), parent);
}

// Starts from text() and swaps only the font family, so size, weight and colour follow the same
// path as the other labels.
QLabel* mono(const QString& value, int px, int weight, QRgb colour, QWidget* parent)
{
    QLabel* l = text(value, px, weight, colour, parent);
    QFont f = l->font();
    f.setFamily(AppTheme::monoFontFamily);
    l->setFont(f);
    return l;
}

// Returns the card and hands its inner layout back through column; the caller fills that layout
// but the card owns it. The name serves both as object name and as the selector of the style
// sheet, so the white background and border apply to the card itself and are not inherited by the
// labels inside. It must therefore be a plain identifier.
QWidget* card(QWidget* parent, QVBoxLayout** column, const QString& name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(u"#%1 { background: white; border: 1px solid #E2E8F0; border-radius: 16px; }"_s.arg(name));
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(16, 14, 16, 14);
    c->setSpacing(8);
    *column = c;
    return w;
}

// Puts two widgets on one line: left takes the spare width, right keeps its natural size at the
// far edge. A null right is allowed and leaves left alone on the line. Both widgets are reparented
// to the row by its layout.
QWidget* row(QWidget* parent, QWidget* left, QWidget* right)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(left, 1);
    if (right)
        h->addWidget(right, 0, Qt::AlignRight | Qt::AlignVCenter);
    return w;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: #E2E8F0;"_s);
    return line;
}

// The sheet takes its colours from QColor::name(), which writes #RRGGBB without alpha, so a badge
// is opaque whatever alpha the arguments carry.
QLabel* badge(const QString& label, QRgb background, QRgb ink, QWidget* parent)
{
    QLabel* b = text(label, 10, 700, ink, parent);
    b->setStyleSheet(u"background: %1; color: %2; border-radius: 6px; padding: 2px 6px;"_s.arg(
        QColor::fromRgba(background).name(), QColor::fromRgba(ink).name()));
    return b;
}

// The strings are plain pointers and must point at literals or other storage that lives as long as
// the program; lookOf() fills them with literals only.
struct TileLook {
    const char* name;
    const char* icon;
    QRgb colour;
};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a tile is added. Cancel breaks out to the last return, which also gives an unexpected value a
// usable look.
TileLook lookOf(Tile tile)
{
    switch (tile) {
    case Tile::convert: return { "convertToInvoiceButton", "transform", AppColors::tertiary };
    case Tile::markPaid: return { "invoiceMarkPaidButton", "check_circle", AppColors::success };
    case Tile::recordPayment: return { "recordPaymentButton", "payments", AppColors::navy };
    case Tile::markSent: return { "markSentButton", "send", AppColors::tertiary };
    case Tile::issueReturn: return { "issueReturnButton", "assignment_return", AppColors::warning };
    case Tile::edit: return { "editInvoiceButton", "edit", AppColors::muted };
    case Tile::cancel: break;
    }
    return { "cancelInvoiceButton", "cancel", AppColors::error };
}

// One action tile: an icon on a tint of its colour, the label under it.
QPushButton* actionTile(const InvoiceDetailLogic::TileState& state, QWidget* parent)
{
    // The widget is built from the state alone: lookOf() supplies object name, icon and colour for
    // the kind of tile, while the label and the enabled flag come from the logic. The click is
    // connected by buildActions().
    const TileLook look = lookOf(state.tile);
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(look.name));
    b->setCursor(state.enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    b->setAccessibleName(state.label);
    QColor tint = QColor::fromRgba(look.colour);
    tint.setAlphaF(0.08);
    QColor edge = QColor::fromRgba(look.colour);
    edge.setAlphaF(0.25);
    // HexArgb writes the alpha into the colour string, which is what makes the fill a faint tint
    // and the border a soft edge. A plain name() would drop the alpha and paint a solid block. The
    // hover border uses plain name() to get the full colour.
    b->setStyleSheet(u"QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; }"
                     " QPushButton:hover { border: 1px solid %3; }"_s.arg(
                         tint.name(QColor::HexArgb), edge.name(QColor::HexArgb), QColor::fromRgba(look.colour).name()));
    auto* c = new QVBoxLayout(b);
    c->setContentsMargins(8, 10, 8, 10);
    c->setSpacing(6);
    auto* icon = new QLabel(b);
    icon->setPixmap(MaterialIcons::pixmap(QString::fromLatin1(look.icon), 24, QColor::fromRgba(look.colour),
        b->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    // The icon and the label cover the button, so both let the mouse through; presses and hover
    // then reach the QPushButton underneath.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->addWidget(icon);
    QLabel* label = text(state.label, 12, 700, look.colour, b);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Room for two lines: the longer labels wrap in narrow columns.
    label->setMinimumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->addWidget(label);
    // The button's own size hint knows nothing of its layout.
    b->setFixedHeight(c->sizeHint().height() + 4);
    b->setEnabled(state.enabled);
    // The icon pixmap and the label have fixed colours that the disabled state does not change, so
    // an opacity effect fades the whole tile, children included. The button takes ownership of the
    // effect.
    if (!state.enabled) {
        auto* dim = new QGraphicsOpacityEffect(b);
        dim->setOpacity(0.4);
        b->setGraphicsEffect(dim);
    }
    return b;
}

QPushButton* shareButton(const QString& label, const QString& icon, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setObjectName(name);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(MaterialIcons::icon(icon, 18, QColor::fromRgba(AppColors::tertiary)));
    b->setStyleSheet(u"QPushButton { background: white; color: #1A6E8A; border: 1px solid #E2E8F0;"
                     " border-radius: 12px; font-weight: 600; font-size: 13px; }"
                     " QPushButton:hover { background: #F1F5F9; }"_s);
    return b;
}

// A payment channel refusal carries its own message() for the user, so it is picked out by
// dynamic_cast first; other exceptions fall back to what(), read as UTF-8. Callers catch by
// reference, which keeps the dynamic type that the cast depends on.
QString failureText(const std::exception& e)
{
    if (const auto* refused = dynamic_cast<const PaymentChannelNotActivatedException*>(&e))
        return refused->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Builds only the fixed frame, a 56 pixel top bar over a scroll area; everything inside is made by
// render(). That call comes last because it needs topBar_, scroll_ and a callable clock_ to be in
// place.
InvoiceDetailScreen::InvoiceDetailScreen(
    ProviderContainer& container, Router& router, QVariantMap sale, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
    , inv_(std::move(sale))
    , clock_([] { return QDateTime::currentDateTime(); })
    , links_(std::make_shared<LinksClient>())
{
    setObjectName(u"invoiceDetailScreen"_s);
    // A QWidget subclass does not paint a style sheet background by itself; this attribute turns
    // it on, so the page colour shows.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#invoiceDetailScreen { background: #F1F5F9; }"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    topBar_ = new QWidget(this);
    topBar_->setObjectName(u"invoiceDetailTopBar"_s);
    topBar_->setAttribute(Qt::WA_StyledBackground);
    topBar_->setStyleSheet(u"#invoiceDetailTopBar { background: #0D1B3E; }"_s);
    topBar_->setFixedHeight(56);
    outer->addWidget(topBar_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"invoiceDetailScrollArea"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(u"QScrollArea { background: #F1F5F9; }"_s);
    outer->addWidget(scroll_, 1);
    render();
}

InvoiceDetailScreen::~InvoiceDetailScreen() = default;

// Makes a new object on each call from the current inv_, the permission service and the current
// time. Code that has waited should call it again instead of relying on an answer it got before
// the wait.
InvoiceDetailLogic InvoiceDetailScreen::logic() const
{
    return InvoiceDetailLogic(inv_, container_.read(permissionServiceProvider), clock_());
}

// Replaces the source of "now" and redraws at once, so that whatever the logic derives from the
// time matches the new clock. The function must not be empty, because logic() calls it without a
// check and an empty std::function throws.
void InvoiceDetailScreen::setClock(std::function<QDateTime()> clock)
{
    clock_ = std::move(clock);
    render();
}

// Fades the page in the first time it is shown with motion allowed. faded_ is set only when the
// fade starts, so with reduced motion it stays false and the next show asks the setting again.
// Later shows, such as coming back from another page, do not repeat the fade.
void InvoiceDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (faded_ || MotionService::reducedMotionEnabled())
        return;
    faded_ = true;
    auto* effect = new QGraphicsOpacityEffect(scroll_);
    scroll_->setGraphicsEffect(effect);
    // The animation is a child of the effect it drives, so it cannot outlive its target. The
    // scroll area owns the effect and is itself held through a QPointer in the finished handler.
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QScrollArea> area(scroll_);
    connect(fade, &QPropertyAnimation::finished, this, [area] {
        if (area)
            area->setGraphicsEffect(nullptr); // painted directly again
    });
    fade->start();
}

// The flag alone changes nothing on screen: the tiles read it when they are built, so each change
// needs a render. Callers that also have a new inv_ assign it before calling this, and one redraw
// then shows both.
void InvoiceDetailScreen::setBusy(bool busy)
{
    busy_ = busy;
    render();
}

// Takes a single logic snapshot and passes it to the builders, so all cards agree on the same data
// and the same moment. Child widgets are replaced on each call; pointers to them, including
// editButton_, column_ and body_, are good only until the next render.
void InvoiceDetailScreen::render()
{
    const InvoiceDetailLogic s = logic();

    // Top bar: back, title, edit.
    if (QLayout* old = topBar_->layout()) {
        // A widget accepts a new layout only after its old one is deleted, so the bar is emptied
        // first. Deleting an item frees the layout entry and not the widget. The widgets go
        // through deleteLater() because a render can run inside the click handler of one of these
        // buttons.
        while (QLayoutItem* item = old->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
        delete old;
    }
    auto* bar = new QHBoxLayout(topBar_);
    bar->setContentsMargins(8, 0, 8, 0);
    auto* back = new QToolButton(topBar_);
    back->setObjectName(u"invoiceBackButton"_s);
    back->setIcon(MaterialIcons::icon(u"arrow_back"_s, 22, Qt::white));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFocusPolicy(Qt::TabFocus);
    back->setToolTip(tr2("Back", "Rudi"));
    back->setStyleSheet(u"QToolButton { border: none; padding: 8px; border-radius: 18px; }"
                        " QToolButton:hover { background: rgba(255,255,255,0.12); }"_s);
    connect(back, &QToolButton::clicked, this, [this] {
        if (router_)
            router_->pop();
    });
    bar->addWidget(back);
    QLabel* title = text(s.title(), 18, 700, AppColors::white, topBar_);
    title->setObjectName(u"invoiceTitleLabel"_s);
    bar->addWidget(title, 1);
    // Cleared before the check because the old button is already on its way out; when editing is
    // not allowed the pointer stays null.
    editButton_ = nullptr;
    if (s.canEdit()) {
        auto* edit = new QToolButton(topBar_);
        edit->setObjectName(u"invoiceEditButton"_s);
        edit->setIcon(MaterialIcons::icon(u"edit"_s, 20, Qt::white));
        edit->setIconSize(QSize(20, 20));
        edit->setAutoRaise(true);
        edit->setCursor(Qt::PointingHandCursor);
        edit->setFocusPolicy(Qt::TabFocus);
        edit->setToolTip(tr2("Edit", "Hariri"));
        edit->setStyleSheet(back->styleSheet());
        connect(edit, &QToolButton::clicked, this, [this] { openEdit(); });
        bar->addWidget(edit);
        editButton_ = edit;
    }

    // Body: the cards, rebuilt from the copy. The scroll position stays.
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // The new body is filled completely before it enters the scroll area, so the old page stays in
    // place until the swap further down.
    auto* body = new QWidget;
    body->setObjectName(u"invoiceDetailBody"_s);
    body->setStyleSheet(u"#invoiceDetailBody { background: #F1F5F9; }"_s);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(16, 16, 16, 24);
    auto* columnBox = new QWidget(body);
    // Caps the width of the cards so that lines stay readable in a wide window; narrower windows
    // use the full width inside the margins.
    columnBox->setMaximumWidth(720);
    column_ = new QVBoxLayout(columnBox);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    centre->addWidget(columnBox, 1);

    column_->addWidget(buildSummary(s, columnBox));
    column_->addWidget(buildShareRow(columnBox));
    if (!s.lineItems().isEmpty())
        column_->addWidget(buildItems(s, columnBox));
    column_->addWidget(buildTotals(s, columnBox));
    if (s.hasPaymentMethod())
        column_->addWidget(buildPayment(s, columnBox));
    // The provider is a family keyed by the issuer's id and returns no value when there is no
    // label to show; the card is then left out instead of standing empty.
    if (const std::optional<QString> label = container_.read(invoiceIssuedByProvider(s.issuer())))
        column_->addWidget(new IssuedByCard(*label, columnBox));
    if (!s.notes().isEmpty())
        column_->addWidget(buildNotes(s, columnBox));
    if (s.canAct())
        column_->addWidget(buildActions(s, columnBox));
    column_->addStretch();

    // setWidget() deletes the widget it replaces immediately. Taking the old body out first keeps
    // it alive until the event loop runs, which matters when the render was started by a button
    // inside that body.
    QWidget* previous = scroll_->takeWidget();
    scroll_->setWidget(body);
    body_ = body;
    if (previous)
        previous->deleteLater();
    scroll_->verticalScrollBar()->setValue(scrolled);
}

// Stacks a head with number, badges and status, then the two dates, then the amounts. The number,
// badges, struck total, item count, outstanding, returned and overdue parts appear only when the
// logic has something for them, so the shortest form is customer, status, dates and net total.
QWidget* InvoiceDetailScreen::buildSummary(const InvoiceDetailLogic& s, QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    QWidget* w = card(parent, &c, u"invoiceSummaryCard"_s);

    auto* head = new QWidget(w);
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(4);
    auto* numberRow = new QHBoxLayout;
    numberRow->setSpacing(6);
    if (!s.number().isEmpty()) {
        QLabel* number = mono(s.number(), 16, 700, AppColors::navy, head);
        number->setObjectName(u"invoiceNumberLabel"_s);
        numberRow->addWidget(number);
    }
    if (s.isQuotation())
        numberRow->addWidget(badge(tr2("QUO", "NUK"), AppColors::tertiaryContainer, AppColors::tertiary, head));
    if (s.hasReturn()) {
        QLabel* returned = badge(tr2("Returned", "Imerudishwa"), 0xFFCCFBF1, 0xFF0F766E, head);
        returned->setObjectName(u"invoiceReturnedBadge"_s);
        numberRow->addWidget(returned);
    }
    numberRow->addStretch();
    headColumn->addLayout(numberRow);
    QLabel* customer = text(s.customer(), 14, 500, AppColors::muted, head);
    customer->setObjectName(u"invoiceCustomerLabel"_s);
    customer->setMinimumWidth(0);
    // Ignoring the width hint lets a long customer name be cut off inside its space. With a normal
    // policy the name would set a minimum width and push the status chip out of the card.
    customer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headColumn->addWidget(customer);
    auto* chip = new PaymentStatusChip(s.status(), w);
    chip->setObjectName(u"invoiceStatusChip"_s);
    c->addWidget(row(w, head, chip));

    // Dates.
    auto* dates = new QWidget(w);
    auto* dh = new QHBoxLayout(dates);
    dh->setContentsMargins(0, 4, 0, 0);
    // Builds a small caption with its value below it. The object name goes on the value label and
    // not on the box, so looking up the name gives the text that changes.
    const auto labelled = [dates](const QString& label, const QString& value, QRgb ink, const QString& name) {
        auto* box = new QWidget(dates);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(text(label, 11, 600, AppColors::muted, box));
        QLabel* value_ = text(value, 14, 600, ink, box);
        value_->setObjectName(name);
        v->addWidget(value_);
        return box;
    };
    dh->addWidget(labelled(tr2("Date", "Tarehe"), s.dateText(), AppColors::navy, u"invoiceDateLabel"_s), 1);
    dh->addWidget(labelled(tr2("Due", "Mwisho"), s.dueText(), s.overdue() ? AppColors::error : AppColors::navy,
                      u"invoiceDueLabel"_s),
        1);
    c->addWidget(dates);
    c->addWidget(divider(w));

    // Amounts.
    auto* amounts = new QWidget(w);
    auto* ah = new QHBoxLayout(amounts);
    ah->setContentsMargins(0, 0, 0, 0);
    ah->setSpacing(8);
    QLabel* net = mono(InvoiceDetailLogic::money(s.netTotal()), 22, 800, AppColors::navy, amounts);
    net->setObjectName(u"invoiceNetTotalLabel"_s);
    ah->addWidget(net);
    // After a return the net total is the large figure and the original total stands beside it
    // struck through. Without a returned amount there is just one figure.
    if (s.returnedAmount() > 0) {
        QLabel* struck = mono(InvoiceDetailLogic::money(s.total()), 13, 500, AppColors::faint, amounts);
        QFont f = struck->font();
        f.setStrikeOut(true);
        struck->setFont(f);
        struck->setObjectName(u"invoiceStruckTotalLabel"_s);
        ah->addWidget(struck);
    }
    if (!s.itemCountText().isEmpty())
        ah->addWidget(text(s.itemCountText(), 13, 500, AppColors::muted, amounts));
    ah->addStretch();
    if (!s.outstandingText().isEmpty()) {
        QLabel* due = text(s.outstandingText(), 13, 700, AppColors::error, amounts);
        due->setObjectName(u"invoiceOutstandingLabel"_s);
        ah->addWidget(due);
    }
    c->addWidget(amounts);
    if (!s.returnedText().isEmpty()) {
        QLabel* returned = text(s.returnedText(), 13, 600, 0xFF0F766E, w);
        returned->setObjectName(u"invoiceReturnedLabel"_s);
        c->addWidget(returned);
    }
    if (!s.overdueText().isEmpty()) {
        auto* line = new QWidget(w);
        auto* lh = new QHBoxLayout(line);
        lh->setContentsMargins(0, 0, 0, 0);
        lh->setSpacing(6);
        auto* clock = new QLabel(line);
        clock->setPixmap(MaterialIcons::pixmap(u"schedule"_s, 16, QColor::fromRgba(AppColors::error),
            line->devicePixelRatioF()));
        lh->addWidget(clock);
        QLabel* overdue = text(s.overdueText(), 13, 600, AppColors::error, line);
        overdue->setObjectName(u"invoiceOverdueLabel"_s);
        lh->addWidget(overdue, 1);
        c->addWidget(line);
    }
    return w;
}

// These three buttons are shown for each document and do not depend on permissions or on busy_;
// the coroutines they start deal with missing data and failures themselves.
QWidget* InvoiceDetailScreen::buildShareRow(QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    QPushButton* share = shareButton(tr2("Share PDF", "Shiriki PDF"), u"share"_s, u"invoiceSharePdfButton"_s, w);
    connect(share, &QPushButton::clicked, this, [this] { sharePdf(); });
    QPushButton* sms = shareButton(u"SMS"_s, u"sms"_s, u"invoiceSmsButton"_s, w);
    connect(sms, &QPushButton::clicked, this, [this] { shareSms(); });
    QPushButton* open = shareButton(tr2("Open PDF", "Fungua PDF"), u"picture_as_pdf"_s, u"invoiceOpenPdfButton"_s, w);
    connect(open, &QPushButton::clicked, this, [this] { openPdf(); });
    h->addWidget(share, 1);
    h->addWidget(sms, 1);
    h->addWidget(open, 1);
    return w;
}

// Called only when there are line items. Object names carry the index counted from zero, so the
// second line is invoiceLine1 and its quantity badge invoiceLine1QtyLabel. Both follow the order
// of lines().
QWidget* InvoiceDetailScreen::buildItems(const InvoiceDetailLogic& s, QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    QWidget* w = card(parent, &c, u"invoiceItemsCard"_s);
    c->addWidget(text(tr2("Items", "Bidhaaa"), 15, 700, AppColors::navy, w));
    const QList<InvoiceDetailLogic::Line> lines = s.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const InvoiceDetailLogic::Line& l = lines.at(i);
        auto* line = new QWidget(w);
        line->setObjectName(u"invoiceLine%1"_s.arg(i));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(10);
        auto* icon = new QLabel(line);
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(u"background: #F1F5F9; border-radius: 10px;"_s);
        icon->setPixmap(MaterialIcons::pixmap(l.service ? u"design_services"_s : u"inventory_2"_s, 18,
            QColor::fromRgba(AppColors::tertiary), line->devicePixelRatioF()));
        h->addWidget(icon);
        auto* middle = new QWidget(line);
        auto* mv = new QVBoxLayout(middle);
        mv->setContentsMargins(0, 0, 0, 0);
        mv->setSpacing(2);
        QLabel* name = text(l.name, 14, 600, AppColors::navy, middle);
        name->setWordWrap(true);
        mv->addWidget(name);
        if (!l.detail.isEmpty())
            mv->addWidget(text(l.detail, 12, 400, AppColors::muted, middle));
        h->addWidget(middle, 1);
        auto* right = new QWidget(line);
        auto* rv = new QVBoxLayout(right);
        rv->setContentsMargins(0, 0, 0, 0);
        rv->setSpacing(2);
        QLabel* total = mono(l.total, 13, 700, AppColors::navy, right);
        total->setAlignment(Qt::AlignRight);
        rv->addWidget(total);
        QLabel* qty = badge(l.quantity, AppColors::paleSurface, AppColors::body, right);
        qty->setObjectName(u"invoiceLine%1QtyLabel"_s.arg(i));
        rv->addWidget(qty, 0, Qt::AlignRight);
        h->addWidget(right);
        c->addWidget(line);
        // Dividers go between lines only: with three lines they follow indexes 0 and 1, and the
        // last line ends the card without one.
        if (i + 1 < lines.size())
            c->addWidget(divider(w));
    }
    return w;
}

QWidget* InvoiceDetailScreen::buildTotals(const InvoiceDetailLogic& s, QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    QWidget* w = card(parent, &c, u"invoiceTotalsCard"_s);
    // The rows arrive as finished label and value texts, so the colour is chosen by comparing the
    // label in the current language. If the wording of a discount or returned row changes in the
    // logic, it must change here too, or the row falls back to the normal ink.
    for (const auto& [label, value] : s.totalsRows()) {
        QRgb ink = AppColors::body;
        if (label == tr2("Discount", "Punguzo"))
            ink = AppColors::success;
        else if (label == tr2("Returned", "Imerudishwa"))
            ink = 0xFF0F766E;
        c->addWidget(row(w, text(label, 13, 500, AppColors::muted, w), mono(value, 13, 600, ink, w)));
    }
    c->addWidget(divider(w));
    QLabel* total = mono(InvoiceDetailLogic::money(s.netTotal()), 18, 800, AppColors::navy, w);
    total->setObjectName(u"invoiceTotalLabel"_s);
    c->addWidget(row(w, text(tr2("TOTAL", "JUMLA"), 15, 800, AppColors::navy, w), total));
    return w;
}

// Called only when the logic reports a payment method, so the label is not checked here; the
// reference line is optional and is left out when empty.
QWidget* InvoiceDetailScreen::buildPayment(const InvoiceDetailLogic& s, QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    QWidget* w = card(parent, &c, u"invoicePaymentCard"_s);
    c->addWidget(text(tr2("Payment Method", "Njia ya Malipo"), 12, 600, AppColors::muted, w));
    QLabel* method = text(s.paymentMethodLabel(), 14, 700, AppColors::navy, w);
    method->setObjectName(u"invoicePaymentMethodLabel"_s);
    c->addWidget(method);
    if (!s.mpesaReference().isEmpty())
        c->addWidget(text(tr2("Ref:", "Kumb:") + u' ' + s.mpesaReference(), 13, 500, AppColors::body, w));
    return w;
}

QWidget* InvoiceDetailScreen::buildNotes(const InvoiceDetailLogic& s, QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    QWidget* w = card(parent, &c, u"invoiceNotesCard"_s);
    c->addWidget(text(tr2("Notes", "Maelezo"), 12, 600, AppColors::muted, w));
    QLabel* notes = text(s.notes(), 14, 400, AppColors::body, w);
    notes->setWordWrap(true);
    c->addWidget(notes);
    return w;
}

QWidget* InvoiceDetailScreen::buildActions(const InvoiceDetailLogic& s, QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    QWidget* w = card(parent, &c, u"invoiceActionsCard"_s);
    c->addWidget(text(tr2("Actions", "Hatua"), 15, 700, AppColors::navy, w));
    // Passing busy_ lets the logic decide which tiles are disabled while an operation runs. A
    // disabled button emits no click, so a second press on it starts nothing.
    const QList<InvoiceDetailLogic::TileState> tiles = s.tiles(busy_);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    constexpr int perRow = 3;
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        QPushButton* b = actionTile(tiles.at(i), w);
        // The kind is copied into a local and captured by value, because the tile list is gone
        // when the click arrives.
        const Tile tile = tiles.at(i).tile;
        connect(b, &QPushButton::clicked, this, [this, tile] { runTile(tile); });
        // Fills the grid row by row: the fifth tile has index 4, and 4 / 3 = 1 with 4 % 3 = 1 puts
        // it in the second row, middle column.
        grid->addWidget(b, int(i / perRow), int(i % perRow));
    }
    // All three columns get the same stretch even when fewer tiles exist, so one or two tiles keep
    // a third of the width each instead of spreading out.
    for (int col = 0; col < perRow; ++col)
        grid->setColumnStretch(col, 1);
    c->addLayout(grid);
    return w;
}

// Starts the matching action and returns without waiting for it. QCoro tasks begin running when
// they are called and carry on after the returned task object is dropped, so the actions report
// their own results through render() and notifications.
void InvoiceDetailScreen::runTile(Tile tile)
{
    switch (tile) {
    case Tile::convert: convertToInvoice(); return;
    case Tile::markPaid: markPaid(); return;
    case Tile::recordPayment: recordPayment(); return;
    case Tile::markSent: updateStatus(u"sent"_s); return;
    case Tile::issueReturn: openReturn(); return;
    case Tile::edit: openEdit(); return;
    case Tile::cancel: confirmCancel(); return;
    }
}

// PDF and sharing.

QCoro::Task<std::optional<QVariantMap>> InvoiceDetailScreen::receiptMeta()
{
    // Gathers what the PDF needs besides the sale itself. It gives nullopt when no sales scope can
    // be resolved or the screen has closed in the meantime, and openPdf() and sharePdf() then stop
    // without a message.
    QPointer<InvoiceDetailScreen> self(this);
    ProviderContainer& container = container_;
    const std::optional<SalesScope> scope = co_await resolveSalesScope(container);
    if (!self || !scope)
        co_return std::nullopt;
    ReceiptMeta::Sources sources;
    sources.cloud = container.read(cloudDocumentsProvider);
    sources.signedInUid = scope->uid;
    sources.online = container.read(isOnlineProvider);
    // A missing or null createdBy is turned into an empty string here, so that the loader always
    // gets a string.
    const QString creator = CloudValue::isPresent(inv_.value(u"createdBy"_s))
        ? CloudValue::text(inv_.value(u"createdBy"_s))
        : QString();
    QVariantMap meta = co_await ReceiptMeta::load(sources, scope->context.businessId, creator);
    if (!self)
        co_return std::nullopt;
    co_return meta;
}

QCoro::Task<> InvoiceDetailScreen::openPdf()
{
    QPointer<InvoiceDetailScreen> self(this);
    const std::optional<QVariantMap> meta = co_await receiptMeta();
    if (!self || !meta)
        co_return;
    // The outcome is stored in locals and handled after the try block, so one check of self covers
    // success, failure and a file that was not shown before the screen is used as a parent.
    bool failed = false;
    QString notShown;
    try {
        co_await ReceiptActionsSheet::pdfActions().open(inv_, *meta);
    } catch (const PdfNotShown& e) {
        notShown = e.path();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!notShown.isEmpty()) {
        PdfHandOver::offer(this, notShown);
        co_return;
    }
    if (failed) {
        AppNotification::info(this, tr2("Could not create the receipt PDF. Please try again.",
                                        "Imeshindwa kutengeneza PDF ya risiti. Jaribu tena."));
        co_return;
    }
    // Reached only when the PDF opened without an exception; offerMarkSent() then decides whether
    // this document gets the offer.
    offerMarkSent();
}

// Runs like openPdf() with one more outcome: share() can finish without an error and still report
// false. In that case nothing is shown, and the offer to mark the invoice as sent is made only
// after a true result.
QCoro::Task<> InvoiceDetailScreen::sharePdf()
{
    QPointer<InvoiceDetailScreen> self(this);
    const std::optional<QVariantMap> meta = co_await receiptMeta();
    if (!self || !meta)
        co_return;
    bool shared = false;
    bool failed = false;
    QString notShown;
    try {
        shared = co_await ReceiptActionsSheet::pdfActions().share(inv_, *meta, logic().shareSubject());
    } catch (const PdfNotShown& e) {
        notShown = e.path();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!notShown.isEmpty()) {
        PdfHandOver::offer(this, notShown);
        co_return;
    }
    if (failed) {
        AppNotification::info(this, tr2("Could not create the receipt PDF. Please try again.",
                                        "Imeshindwa kutengeneza PDF ya risiti. Jaribu tena."));
        co_return;
    }
    if (shared)
        offerMarkSent();
}

QCoro::Task<> InvoiceDetailScreen::shareSms()
{
    QPointer<InvoiceDetailScreen> self(this);
    // The local copy of the shared pointer keeps the links client alive until launch() finishes,
    // even if the screen and its links_ member are destroyed during the wait.
    std::shared_ptr<LinksClient> links = links_;
    const QUrl link = logic().smsLink();
    bool opened = false;
    try {
        opened = co_await links->launch(link);
    } catch (...) {
        // An exception counts the same as a launch that returns false, so both end in the one
        // message below. On success nothing is shown.
        opened = false;
    }
    if (self && !opened)
        AppNotification::info(this, tr2("Could not open the SMS app.", "Imeshindwa kufungua programu ya SMS."));
}

// Sharing does not change the status by itself; the user confirms it through the toast. The logic
// decides first whether the document can still be marked, so other documents get no toast.
void InvoiceDetailScreen::offerMarkSent()
{
    if (!logic().offersMarkSent())
        return;
    QPointer<InvoiceDetailScreen> self(this);
    ToastAction action;
    action.label = tr2("Mark as Sent", "Imetumwa");
    // The toast can outlast the screen, so its action holds a QPointer and does nothing once the
    // screen is gone. If another operation is running when it is pressed, updateStatus() turns it
    // away through busy_.
    action.onPressed = [self] {
        if (self)
            self->updateStatus(u"sent"_s);
    };
    AppNotification::info(this, tr2("Invoice shared. Mark it as sent?", "Ankara imeshirikiwa. Uiweke kama imetumwa?"),
        8000, std::nullopt, action);
}

// Edit and return.

QCoro::Task<> InvoiceDetailScreen::openEdit()
{
    // Goes online first, then opens the edit page and waits for the value it pops. inv_ changes
    // only if that value reports a save and the saved row can be read back from the local
    // database; in all other cases the page stays as it was.
    QPointer<InvoiceDetailScreen> self(this);
    const bool online = co_await OnlineGuard::ensureOnline(this);
    if (!self || !online || !router_)
        co_return;
    const std::optional<QVariant> popped
        = co_await openInvoiceEdit(container_, *router_, logic().isQuotation(), inv_);
    if (!self)
        co_return;
    // Leaving the edit page without a result gives an empty map, whose "saved" entry reads as
    // false, so going back and an unsaved edit take the same exit.
    const QVariantMap result = popped ? CloudValue::toMap(*popped) : QVariantMap();
    if (!result.value(u"saved"_s).toBool())
        co_return;
    // The page shows what the save mirrored into the local row; without one its copy stays.
    const QString id = CloudValue::text(result.value(u"id"_s));
    std::shared_ptr<SyncInvoiceRepository> repository = container_.read(invoiceRepositoryProvider);
    if (!repository || id.isEmpty())
        co_return;
    std::optional<Invoice> row;
    try {
        // The lambda holds its own copies of the repository and the id, so the read does not
        // depend on the screen still being there.
        row = co_await repository->database().run(
            [repository, id](Connection& c) { return repository->local().getById(c, id); });
    } catch (...) {
        // The save has already succeeded at this point, so a failed read is not reported; the
        // empty row just leaves the old copy on the page.
        row.reset();
    }
    if (!self || !row)
        co_return;
    // Converts the database row back to the map form that inv_ holds, so the logic and the actions
    // read it like the sale the screen was opened with.
    inv_ = SaleMap::fromInvoice(*row).toVariantMap();
    render();
}

QCoro::Task<> InvoiceDetailScreen::openReturn()
{
    QPointer<InvoiceDetailScreen> self(this);
    const bool online = co_await OnlineGuard::ensureOnline(this);
    if (!self || !online)
        co_return;
    const std::optional<QVariant> result = co_await openSalesReturn(this, container_, inv_);
    if (!self || !result)
        co_return;
    // The result is merged into inv_ as it stands now, not into a copy from before the return page
    // was opened, so changes made in the meantime are kept.
    inv_ = InvoiceDetailLogic::afterReturn(inv_, *result);
    render();
}

// Payments.

QCoro::Task<> InvoiceDetailScreen::recordPayment()
{
    // Asks for the payment in a sheet, settles it and merges the result into inv_. The order is
    // online check, sheet, validation, then busy; the screen stays usable until there is a valid
    // amount.
    QPointer<InvoiceDetailScreen> self(this);
    const bool online = co_await OnlineGuard::ensureOnline(this);
    if (!self || !online)
        co_return;
    const std::optional<QVariantMap> sheet = co_await InvoicePaymentSheet::ask(this, container_, logic().outstanding());
    if (!self || !sheet)
        co_return;
    const double amount = parseNumericAmount(sheet->value(u"amount"_s));
    // Written as a negated comparison so that NaN is rejected together with zero and negative
    // amounts. busy_ is tested here, after the sheet, because another operation may have started
    // while it was open.
    if (!(amount > 0) || busy_)
        co_return;
    const QString methodText = CloudValue::isPresent(sheet->value(u"method"_s))
        ? CloudValue::text(sheet->value(u"method"_s))
        : QString();
    // A sheet that returns no method is booked as cash, so the settlement always receives a named
    // method.
    const QString method = methodText.isEmpty() ? u"cash"_s : methodText;
    const QString accountId = CloudValue::isPresent(sheet->value(u"accountId"_s))
        ? CloudValue::text(sheet->value(u"accountId"_s))
        : QString();
    const QString reference = CloudValue::isPresent(sheet->value(u"reference"_s))
        ? CloudValue::text(sheet->value(u"reference"_s))
        : QString();

    // The same payment pressed again after a failure is the same settlement.
    const QString key = method + u'|' + accountId + u'|' + QString::number(amount, 'f', 2);
    if (!pendingPayment_ || pendingPaymentKey_ != key) {
        pendingPayment_ = std::make_shared<InvoicePaymentSettlement>();
        pendingPaymentKey_ = key;
    }
    // Holds the settlement for the whole wait, so it survives even if the screen is destroyed and
    // pendingPayment_ with it.
    std::shared_ptr<InvoicePaymentSettlement> settlement = pendingPayment_;
    setBusy(true);
    std::optional<InvoicePaymentResult> result;
    QString failure;
    try {
        result = co_await settlement->settle(container_.read(invoiceOperationContextProvider), inv_, method, amount,
            accountId.isEmpty() ? std::nullopt : std::optional<QString>(accountId), std::nullopt, reference);
    } catch (const std::exception& e) {
        failure = failureText(e);
    } catch (...) {
        // The code after the try block recognises a failure by a non-empty text, so an exception
        // that offers no message still has to supply one.
        failure = u"?"_s;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // pendingPayment_ is left in place on this path; that is what lets the next attempt with
        // the same key go on with the same settlement.
        setBusy(false);
        AppNotification::info(this, tr2("Payment failed: ", "Malipo yameshindikana: ") + failure);
        co_return;
    }
    // A finished payment must not be reused: a second payment of 500 in cash has the same key as
    // the first, and only this reset makes it a settlement of its own.
    pendingPayment_.reset();
    if (result)
        inv_ = InvoiceDetailLogic::afterPayment(inv_, *result, method, accountId);
    setBusy(false);
    if (result)
        AppNotification::info(this, InvoiceDetailLogic::paymentMessage(*result));
}

// Settles the whole outstanding amount at once with the method and account the logic proposes,
// without a sheet. It shares pendingPayment_ with recordPayment(), so starting one kind of payment
// drops an unfinished one of the other kind.
QCoro::Task<> InvoiceDetailScreen::markPaid()
{
    if (busy_)
        co_return;
    QPointer<InvoiceDetailScreen> self(this);
    const bool online = co_await OnlineGuard::ensureOnline(this);
    // busy_ is tested again because the online check gives control back to the event loop, and
    // another action may have started there.
    if (!self || !online || busy_)
        co_return;
    const InvoiceDetailLogic s = logic();
    // The prefix keeps this key apart from those of recordPayment(): "markPaid|cash" never equals
    // "cash||1500.00", so a full settlement and a manual payment do not continue each other.
    const QString key = u"markPaid|"_s + s.markPaidMethod();
    if (!pendingPayment_ || pendingPaymentKey_ != key) {
        pendingPayment_ = std::make_shared<InvoicePaymentSettlement>();
        pendingPaymentKey_ = key;
    }
    std::shared_ptr<InvoicePaymentSettlement> settlement = pendingPayment_;
    setBusy(true);
    std::optional<InvoicePaymentResult> result;
    QString failure;
    try {
        result = co_await settlement->settle(container_.read(invoiceOperationContextProvider), inv_,
            s.markPaidMethod(), s.outstanding(), s.markPaidAccount(), u"mark_paid"_s);
    } catch (const std::exception& e) {
        failure = failureText(e);
    } catch (...) {
        failure = u"?"_s;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        setBusy(false);
        AppNotification::info(this, tr2("Update failed: ", "Imeshindwa kusasisha: ") + failure);
        co_return;
    }
    pendingPayment_.reset();
    if (result)
        inv_ = InvoiceDetailLogic::afterMarkPaid(inv_, *result);
    setBusy(false);
    if (result)
        AppNotification::info(this, tr2("Invoice marked as paid!", "Ankara imelipwa kamili!"));
}

// Status.

QCoro::Task<> InvoiceDetailScreen::confirmCancel()
{
    if (busy_)
        co_return;
    QPointer<InvoiceDetailScreen> self(this);
    // Only the question is asked here. The online check, the busy flag, the error message and the
    // redraw all come from updateStatus(), and declining ends before any of them.
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Cancel Invoice?", "Futa Ankara?"),
        tr2("This action cannot be undone.", "Hatua hii haiwezi kutenduliwa."), tr2("Back", "Rudi"),
        tr2("Cancel Invoice", "Futa Ankara"), /*destructive=*/true);
    if (!self || !yes)
        co_return;
    co_await updateStatus(u"cancelled"_s);
}

// The status is taken by value because the coroutine outlives the call: callers pass a temporary,
// and a reference to it would dangle after the first wait.
QCoro::Task<> InvoiceDetailScreen::updateStatus(QString status)
{
    QPointer<InvoiceDetailScreen> self(this);
    const bool online = co_await OnlineGuard::ensureOnline(this);
    if (!self || !online)
        co_return;
    if (busy_)
        co_return; // one status change at a time, also from the offer toast
    // Works like the payment key: the same kind of change after a failure or refusal reuses its
    // actions object, and a different kind replaces it. Conversion uses the same slot under the
    // kind "convert".
    if (!pendingStatus_ || pendingStatusKind_ != status) {
        pendingStatus_ = std::make_shared<InvoiceStatusActions>();
        pendingStatusKind_ = status;
    }
    std::shared_ptr<InvoiceStatusActions> actions = pendingStatus_;
    setBusy(true);
    InvoiceStatusOutcome out;
    QString failure;
    try {
        const InvoiceOperationContext context = container_.read(invoiceOperationContextProvider);
        // Any status other than "cancelled" is handled as marking the document sent; the callers
        // in this class pass only "sent" and "cancelled".
        out = status == "cancelled"_L1 ? co_await actions->cancel(context, inv_)
                                       : co_await actions->markSent(context, inv_);
    } catch (const std::exception& e) {
        failure = failureText(e);
    } catch (...) {
        failure = u"?"_s;
    }
    if (!self)
        co_return;
    // A refusal comes back as a normal result and not as an exception. Moving its message into
    // failure sends it down the same path as an error, with inv_ unchanged and the actions object
    // kept for a retry.
    if (failure.isEmpty() && out.kind == InvoiceStatusOutcome::Kind::Refused)
        failure = out.message;
    if (!failure.isEmpty()) {
        setBusy(false);
        AppNotification::info(this, tr2("Update failed: ", "Imeshindwa kusasisha: ") + failure);
        co_return;
    }
    pendingStatus_.reset();
    // The page takes the status reported by the operation, not the one that was asked for. An
    // outcome that is neither done nor refused leaves inv_ alone, and the page is just redrawn
    // without the busy state.
    if (out.kind == InvoiceStatusOutcome::Kind::Done)
        inv_ = InvoiceDetailLogic::afterStatus(inv_, out.status);
    setBusy(false);
}

// Turns a quotation into an invoice on the same screen. Other documents are turned away before the
// online check, and on success inv_ itself is changed, so the redraw brings the title, badge and
// tiles of an invoice.
QCoro::Task<> InvoiceDetailScreen::convertToInvoice()
{
    if (busy_ || !logic().isQuotation())
        co_return;
    QPointer<InvoiceDetailScreen> self(this);
    const bool online = co_await OnlineGuard::ensureOnline(this);
    if (!self || !online || busy_)
        co_return;
    if (!pendingStatus_ || pendingStatusKind_ != "convert"_L1) {
        pendingStatus_ = std::make_shared<InvoiceStatusActions>();
        pendingStatusKind_ = u"convert"_s;
    }
    std::shared_ptr<InvoiceStatusActions> actions = pendingStatus_;
    setBusy(true);
    InvoiceStatusOutcome out;
    QString failure;
    try {
        out = co_await actions->convertToInvoice(container_.read(invoiceOperationContextProvider), inv_);
    } catch (const std::exception& e) {
        failure = failureText(e);
    } catch (...) {
        failure = u"?"_s;
    }
    if (!self)
        co_return;
    if (failure.isEmpty() && out.kind == InvoiceStatusOutcome::Kind::Refused)
        failure = out.message;
    if (!failure.isEmpty()) {
        setBusy(false);
        AppNotification::info(this, tr2("Update failed: ", "Imeshindwa kusasisha: ") + failure);
        co_return;
    }
    pendingStatus_.reset();
    // Only a completed conversion changes the copy and announces itself; any other outcome that is
    // not a failure ends quietly with the tiles enabled as the logic allows.
    const bool done = out.kind == InvoiceStatusOutcome::Kind::Done;
    if (done)
        inv_ = InvoiceDetailLogic::afterConvert(inv_);
    setBusy(false);
    if (done)
        AppNotification::info(this, tr2("Converted to invoice", "Imebadilishwa kuwa ankara"));
}

} // namespace kivora
