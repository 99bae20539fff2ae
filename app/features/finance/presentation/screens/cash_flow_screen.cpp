/*
 * Draws the cash flow page and the accounts sheet that opens above it, both from state in the
 * ProviderContainer. Changes in the listened providers go to scheduleRender(), which joins them
 * into one render(); that reads the state again and passes it through CashFlowLogic into the
 * header, the strip model and the body model. The month arrows change cfMonthProvider and the
 * result comes back along the same path. Strip and sheet share one kind of slot: with an account
 * it leads to the detail page, with a bare method to the activation. The constructor must create
 * the widgets and models before its closing render(), which uses them unchecked.
 */
#include "features/finance/presentation/screens/cash_flow_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/finance/data/cash_flow_providers.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/screens/account_detail_screen.h"
#include "features/finance/presentation/screens/cash_flow_logic.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/add_account_dialog.h"
#include "features/finance/presentation/widgets/add_transaction_dialog.h"
#include "features/finance/presentation/widgets/cash_flow_rows.h"
#include "features/finance/presentation/widgets/delete_account_dialog.h"
#include "features/finance/presentation/widgets/finance_form_parts.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/silent_refresh.h"

#include <QDateTime>
#include <QCursor>
#include <QGridLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Makes a flat icon button for the dark header. The callers here pass an empty name and hand the
// button to LanguageTexts::tip with the text in both languages.
QToolButton* chevronButton(const QString& icon, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    QIcon glyph;
    glyph.addPixmap(MaterialIcons::pixmap(icon, 24, QColor::fromRgba(AppColors::white)), QIcon::Normal);
    // White at alpha 77 of 255, about 30 percent, marks the disabled state. With no pixmap of its
    // own for that state, QIcon would let the style derive one from the normal glyph.
    glyph.addPixmap(MaterialIcons::pixmap(icon, 24, AppColors::withAlpha(AppColors::white, 77)),
        QIcon::Disabled);
    b->setIcon(glyph);
    b->setIconSize({ 24, 24 });
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
    return b;
}

// Gives the strip's slot for a row, or null while the strip is loading and for a row outside the
// list, such as the -1 of an invalid index. The result points into the strip's slots, so use it at
// once and copy what must outlast a render().
const CashFlowLogic::Slot* slotAt(const AccountStripModel& strip, int row)
{
    const auto& slotList = strip.accountSlots();
    // The sign is tested before the cast: -1 as size_t would be a huge number, and the order keeps
    // the comparison meaningful.
    if (strip.isLoading() || row < 0 || size_t(row) >= slotList.size())
        return nullptr;
    return &slotList[size_t(row)];
}

// The rows of the accounts sheet: the four methods, then the custom accounts.
class AccountsSheetModel : public QAbstractListModel {
public:
    enum Role { subtitleRole = Qt::UserRole + 1, iconRole, activatedRole, balanceRole };
    using QAbstractListModel::QAbstractListModel;
    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(slots_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(slots_.size()))
            return {};
        const CashFlowLogic::Slot& slot = slots_[size_t(index.row())];
        // The language is read at each call and the slots hold no translated text, so a repaint
        // after a language change needs no new slots.
        const bool sw = LocalizationService::isSwahili();
        switch (role) {
        case Qt::DisplayRole:
            return CashFlowLogic::slotTitle(slot, sw);
        case subtitleRole:
            return CashFlowLogic::slotSubtitle(slot, sw);
        case iconRole:
            return CashFlowLogic::sheetIcon(slot);
        case activatedRole:
            return slot.activated();
        case balanceRole:
            // A locked method has no balance, so it gives an empty string rather than a zero
            // amount.
            return slot.account ? CashFlowLogic::fmtCompact(slot.account->balance()) : QString();
        default:
            return {};
        }
    }
    // Replaces the slots by position instead of resetting the model, so the view can keep its
    // scroll position. From 4 to 6 slots, rows 0 to 3 are reported as changed and rows 4 to 5 as
    // inserted; from 6 to 5, row 5 is removed and rows 0 to 4 are rewritten. An account deleted
    // from the middle therefore appears as later ones moving up and the last row going away.
    void setSlots(std::vector<CashFlowLogic::Slot> next)
    {
        const int shared = int(std::min(next.size(), slots_.size()));
        if (next.size() < slots_.size()) {
            // Qt needs the begin call while the old rows are still there, and the end call once
            // they are gone; the range is inclusive, hence the -1.
            beginRemoveRows({}, shared, int(slots_.size()) - 1);
            slots_.resize(next.size());
            endRemoveRows();
        }
        for (int i = 0; i < shared; ++i)
            slots_[size_t(i)] = next[size_t(i)];
        // With no shared rows, index(shared - 1) would be index(-1), which is invalid, so the
        // signal is left out.
        if (shared > 0)
            emit dataChanged(index(0), index(shared - 1));
        if (next.size() > slots_.size()) {
            beginInsertRows({}, shared, int(next.size()) - 1);
            for (size_t i = size_t(shared); i < next.size(); ++i)
                slots_.push_back(next[i]);
            endInsertRows();
        }
    }
    const std::vector<CashFlowLogic::Slot>& accountSlots() const { return slots_; }

private:
    // Changed through setSlots(), which sends the row signals that keep attached views in step.
    std::vector<CashFlowLogic::Slot> slots_;
};

// Paints one sheet row by hand from the model's roles. The activated role picks both the accent
// colour and the right end of the row: balance and chevron, or a lock.
class AccountsSheetDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // As wide as the list's viewport, never wider.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return { 0, 65 }; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses one painter for its rows, so the font, pen, brush and antialiasing set
        // here must be undone by restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, QColor::fromRgba(AppColors::paleSurface));
        const bool on = index.data(AccountsSheetModel::activatedRole).toBool();
        const QColor accent = QColor::fromRgba(on ? AppColors::tertiary : AppColors::warning);
        QColor tint = accent;
        tint.setAlphaF(0.12f);
        // In a 65 pixel row the centre lies 32 below the top, so the tile runs from 12 to 52. The
        // title starts at 12 and the subtitle ends at 52, which lines the two texts up with the
        // tile; a new row height means new offsets here.
        const QRect tile(r.left() + 4, r.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(tile, 12, 12);
        MaterialIcons::paint(*p, tile, accountGlyph(index.data(AccountsSheetModel::iconRole).toString()), accent, 20);
        QFont title = option.font;
        title.setPixelSize(14);
        title.setWeight(QFont::DemiBold);
        QFont small = option.font;
        small.setPixelSize(12);
        const int right = r.right() - (on ? 120 : 40);
        const int left = tile.right() + 12;
        p->setFont(title);
        p->setPen(QColor::fromRgba(AppColors::navy));
        p->drawText(QRect(left, r.top() + 12, right - left, 20), int(Qt::AlignLeft | Qt::AlignVCenter),
            QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, right - left));
        p->setFont(small);
        p->setPen(QColor::fromRgba(AppColors::muted));
        p->drawText(QRect(left, r.top() + 34, right - left, 18), int(Qt::AlignLeft | Qt::AlignVCenter),
            QFontMetrics(small).elidedText(index.data(AccountsSheetModel::subtitleRole).toString(), Qt::ElideRight, right - left));
        if (on) {
            QFont bold = title;
            bold.setWeight(QFont::Bold);
            p->setFont(bold);
            p->setPen(QColor::fromRgba(AppColors::navy));
            p->drawText(QRect(r.right() - 140, r.top(), 110, r.height()), int(Qt::AlignRight | Qt::AlignVCenter),
                index.data(AccountsSheetModel::balanceRole).toString());
            MaterialIcons::paint(*p, QRect(r.right() - 24, r.center().y() - 10, 20, 20), QStringLiteral("chevron_right"),
                QColor::fromRgba(AppColors::muted), 20);
        } else {
            MaterialIcons::paint(*p, QRect(r.right() - 26, r.center().y() - 10, 20, 20), QStringLiteral("lock"), accent, 18);
        }
        // The separator belongs to the row itself, drawn on its last pixel line, so it needs no
        // spacing between items.
        p->setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }
};

// Every account with its balance, the methods still to activate, and "Add". A row opens the
// account's page or the activation above the sheet, which stays.
class AccountsSheet : public QWidget {
public:
    explicit AccountsSheet(ProviderContainer& container)
        : container_(container)
    {
        setObjectName(QStringLiteral("accountsSheet"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#accountsSheet { background: white; }"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 0, 20, 20);
        column->setSpacing(6);
        column->addWidget(new SheetHandle(this));
        auto* texts = new LanguageTexts(this);
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(texts->text(makeTextLabel({}, 20, QFont::Bold, QColor::fromRgba(AppColors::navy), this),
                                "My Accounts", "Akaunti Zangu"),
            1);
        auto* add = texts->text(new QPushButton(MaterialIcons::icon(QStringLiteral("add"), 18, QColor::fromRgba(AppColors::navy)), {}, this),
            "Add", "Ongeza");
        add->setObjectName(QStringLiteral("accountsSheetAddButton"));
        add->setCursor(Qt::PointingHandCursor);
        connect(add, &QPushButton::clicked, this, [this] { AddAccountDialog::open(this, container_); });
        titleRow->addWidget(add);
        column->addLayout(titleRow);
        QLabel* line = texts->text(makeTextLabel({}, 13, QFont::Normal, QColor::fromRgba(AppColors::muted), this),
            "View balances, activate payment channels, or add an account.",
            "Angalia salio, washa njia za malipo, au ongeza akaunti.");
        line->setWordWrap(true);
        column->addWidget(line);
        stack_ = new QStackedWidget(this);
        // The order of adding matters: render() picks the skeleton as page 0 and the error state
        // as page 1 by number, and the list by its pointer.
        stack_->addWidget(SkeletonList());
        stack_->addWidget(texts->emptyState(new EmptyState(QStringLiteral("account_balance_wallet"), {}, {}),
            "Could not load accounts", "Imeshindikana kupakia akaunti", "Try again.", "Jaribu tena."));
        model_ = new AccountsSheetModel(this);
        list_ = new QListView;
        list_->setObjectName(QStringLiteral("accountsSheetListView"));
        list_->setFrameShape(QFrame::NoFrame);
        list_->setMouseTracking(true);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setSelectionMode(QAbstractItemView::NoSelection);
        list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        list_->setModel(model_);
        // A view does not take ownership of its delegate, so the list is made its parent and
        // deletes it.
        list_->setItemDelegate(new AccountsSheetDelegate(list_));
        texts->model(model_);
        stack_->addWidget(list_);
        column->addWidget(stack_, 1);
        connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
            if (!index.isValid() || size_t(index.row()) >= model_->accountSlots().size())
                return;
            // Copied, not referenced: opening the next page may lead to a render() that replaces
            // the model's slots while the account or method is still in use.
            const CashFlowLogic::Slot slot = model_->accountSlots()[size_t(index.row())];
            if (slot.account)
                AccountDetailScreen::open(this, container_, *slot.account);
            else if (slot.spec)
                ActivateAccountSheet::open(this, container_, *slot.spec);
        });
        // The listener handles later changes; the direct render() after it fills the sheet with
        // the state at opening. Passing this as context ties the listener to the sheet.
        container_.listen(cashAccountListProvider, this, [this](const auto&, const auto&) { render(); });
        render();
    }
    // Room for the handle, title and margins plus 65 pixels a row, the height the delegate gives.
    // At least four rows are counted, so the sheet asks for 420 pixels while the model is still
    // empty and for 550 with six slots.
    QSize sizeHint() const override { return { 400, 160 + std::max(4, model_->rowCount()) * 65 }; }
    AccountsSheetModel* model() const { return model_; }

private:
    // Shows the list when the accounts are loaded, the error page when loading failed, and the
    // skeleton in the remaining case.
    void render()
    {
        const auto accounts = container_.read(cashAccountListProvider);
        if (accounts.isData() && accounts.valueOrNull()) {
            model_->setSlots(CashFlowLogic::accountSlots(*accounts.valueOrNull()));
            stack_->setCurrentWidget(list_);
            // sizeHint() depends on the row count, so the layout has to be told to ask for it
            // again.
            updateGeometry();
        } else {
            stack_->setCurrentIndex(accounts.hasError() ? 1 : 0);
        }
    }

    // Held by reference, so the container has to outlive the sheet.
    ProviderContainer& container_;
    QStackedWidget* stack_;
    QListView* list_;
    AccountsSheetModel* model_;
};

} // namespace

CashFlowScreen::CashFlowScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("cashFlowScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#cashFlowScreen { background: %1; }").arg(AppColors::css(AppColors::surface)));

    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* texts = new LanguageTexts(this);
    QLabel* title = texts->text(makeTextLabel({}, 30, QFont::ExtraBold, QColor::fromRgba(AppColors::white)), "Cash Flow", "Mtiririko");
    auto* trailing = new QWidget;
    auto* nav = new QHBoxLayout(trailing);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(2);
    prev_ = texts->tip(chevronButton(QStringLiteral("chevron_left"), {}, trailing), "Previous month", "Mwezi uliopita");
    prev_->setObjectName(QStringLiteral("prevMonthButton"));
    next_ = texts->tip(chevronButton(QStringLiteral("chevron_right"), {}, trailing), "Next month", "Mwezi ujao");
    next_->setObjectName(QStringLiteral("nextMonthButton"));
    month_ = makeTextLabel({}, 15, QFont::Bold, QColor::fromRgba(AppColors::white), trailing);
    month_->setObjectName(QStringLiteral("cashFlowMonthLabel"));
    month_->setAlignment(Qt::AlignCenter);
    // A minimum width keeps the arrows from shifting when month names of different widths follow
    // each other, as long as they fit in it.
    month_->setMinimumWidth(76);
    nav->addWidget(prev_);
    nav->addWidget(month_);
    nav->addWidget(next_);
    auto* addAccount = texts->tip(chevronButton(QStringLiteral("add_card"), {}, trailing), "Add Account", "Ongeza Akaunti");
    addAccount->setObjectName(QStringLiteral("addAccountButton"));
    nav->addWidget(addAccount);
    connect(addAccount, &QToolButton::clicked, this, [this] { AddAccountDialog::open(this, container_); });
    // The arrows only move the provider; its listener then schedules the render that changes the
    // label, the figures and the rows.
    connect(prev_, &QToolButton::clicked, this, [this] { cfMonthProvider.notifier(container_).prev(); });
    connect(next_, &QToolButton::clicked, this, [this] { cfMonthProvider.notifier(container_).next(); });

    pill_ = new HeaderStatsPill({}, HeaderPillLayout::centered);
    pill_->setObjectName(QStringLiteral("cashFlowStatsPill"));
    column->addWidget(new DarkHeaderShell(title, trailing, pill_));
    column->addSpacing(30);

    body_ = new CashFlowBodyModel(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("cashTransactionListView"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setModel(body_);
    list_->setItemDelegate(new CashFlowBodyDelegate(list_));
    column->addWidget(list_, 1);

    // The strip scrolls sideways inside its row of the body.
    stripSlot_ = new QStackedWidget;
    // The body row and this widget take their height from the same constant, so the strip fills
    // its row exactly.
    stripSlot_->setFixedHeight(CashFlowBodyDelegate::stripHeight);
    stripSlot_->setContentsMargins(16, 0, 16, 0);
    strip_ = new AccountStripModel(this);
    stripView_ = new QListView;
    stripView_->setObjectName(QStringLiteral("accountStripListView"));
    stripView_->setFlow(QListView::LeftToRight);
    stripView_->setWrapping(false);
    stripView_->setFrameShape(QFrame::NoFrame);
    stripView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    stripView_->setSelectionMode(QAbstractItemView::NoSelection);
    stripView_->setMouseTracking(true);
    stripView_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    stripView_->setModel(strip_);
    stripView_->setItemDelegate(new AccountCardDelegate(stripView_));
    AppScrollBehavior::apply(stripView_);
    // render() chooses by number here too: page 0 is the strip, also used for its loading state,
    // and page 1 the error text.
    stripSlot_->addWidget(stripView_);
    QLabel* failed = texts->text(makeTextLabel({}, 13, QFont::Normal, QColor::fromRgba(AppColors::muted)),
        "Unable to load accounts.", "Imeshindikana kupakia akaunti.");
    failed->setObjectName(QStringLiteral("accountStripErrorLabel"));
    failed->setAlignment(Qt::AlignCenter);
    stripSlot_->addWidget(failed);
    // The widget is tied to this model row and then belongs to the list. The model must already be
    // set and the row must exist; a model reset or the removal of the row would take the strip
    // away with it.
    list_->setIndexWidget(body_->index(CashFlowBodyModel::stripRow), stripSlot_);

    new SilentRefresh(list_, [this]() { return triggerSilentSync(this, container_); });

    // Of the body's rows, the accounts row is the one that answers a click here; the others fall
    // through.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (body_->kindAt(index.row()) == CashFlowBodyModel::RowKind::accountsRow)
            openAccountsSheet();
    });
    connect(stripView_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The card's "more" button opens its menu; the rest of the card opens the account.
        const QRect cell = stripView_->visualRect(index);
        // clicked carries just the index, so the position comes from the cursor. It is mapped to
        // viewport coordinates, the system visualRect() uses, before it is compared with the
        // button's rectangle.
        const QPoint at = stripView_->viewport()->mapFromGlobal(QCursor::pos());
        const CashFlowLogic::Slot* slot = slotAt(*strip_, index.row());
        if (slot && slot->account && AccountCardDelegate::moreButtonRect(cell).contains(at)) {
            slotMenu(index.row(), stripView_->viewport()->mapToGlobal(AccountCardDelegate::moreButtonRect(cell).bottomLeft()));
            return;
        }
        openSlot(index.row());
    });
    stripView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(stripView_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = stripView_->indexAt(at);
        if (index.isValid())
            slotMenu(index.row(), stripView_->viewport()->mapToGlobal(at));
    });
    // The Cash position of the strip carries the activation tour's mark.
    cashCardTarget_ = new QWidget(stripView_->viewport());
    cashCardTarget_->setObjectName(QStringLiteral("cashActivationTourTarget"));
    cashCardTarget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cashCardTarget_->setGeometry(0, 0, AccountCardDelegate::cardWidth, CashFlowBodyDelegate::stripHeight);
    PageTour::setTarget(cashCardTarget_, QStringLiteral("cashflow_tour_activate"));

    // The page with the floating button over its lower right corner.
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page and the corner share cell 0,0 of the grid. The corner is created later and so lies
    // on top, and its alignment keeps it at its own size instead of covering the page.
    outer->addWidget(page, 0, 0);
    fab_ = texts->text(new QPushButton(MaterialIcons::icon(QStringLiteral("swap_horiz"), 20, QColor::fromRgba(AppColors::navy)), {}),
        "Add Transaction", "Ongeza Muamala");
    fab_->setObjectName(QStringLiteral("addTransactionButton"));
    fab_->setMinimumHeight(48);
    fab_->setCursor(Qt::PointingHandCursor);
    PageTour::setTarget(fab_, QStringLiteral("cashflow_tour_fab"));
    connect(fab_, &QPushButton::clicked, this, [this] { AddTransactionDialog::open(this, container_, std::nullopt); });
    auto* corner = new QWidget(this);
    auto* cornerPad = new QVBoxLayout(corner);
    cornerPad->setContentsMargins(0, 0, 16, 16);
    cornerPad->addWidget(new NavAwareFab(fab_));
    outer->addWidget(corner, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    // These are the providers render() shows values from. A new value on the page needs its
    // listener here as well, or it goes stale until something else changes.
    container_.listen(cashAccountListProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(cfMonthProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(cfTransactionsByMonthProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(monthlyInflowProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(monthlyOutflowProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(totalCashPositionProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // The pill and the rows are made from the data in the language of the moment.
    texts->model(strip_);
    texts->model(body_);
    texts->afterChange([this] { render(); });
    render();
}


// Does nothing while the strip is loading or for a row it does not have. The account is tested
// first because an activated method has both an account and a spec.
void CashFlowScreen::openSlot(int row)
{
    const CashFlowLogic::Slot* slot = slotAt(*strip_, row);
    if (!slot)
        return;
    if (slot->account) {
        AccountDetailScreen::open(this, container_, *slot->account);
        return;
    }
    if (slot->spec)
        ActivateAccountSheet::open(this, container_, *slot->spec);
}

void CashFlowScreen::openAccountsSheet()
{
    // The builder captures the container's address rather than this, so it does not depend on the
    // screen.
    ProviderContainer* c = &container_;
    openAppSheet(this, [c]() -> QWidget* { return new AccountsSheet(*c); });
}

// Picks one of two tours, each with its own key: without accounts the mark is the first strip
// card, with accounts the Add Transaction button.
void CashFlowScreen::maybeStartTour(bool hasAccounts)
{
    if (!hasAccounts) {
        TourStep step;
        step.target = QStringLiteral("cashflow_tour_activate");
        step.title = tr2("Activate an Account", "Washa Akaunti");
        step.description = tr2("You need at least one active account before you can record money — tap here to activate one.",
            "Unahitaji akaunti moja iliyowashwa kabla ya kurekodi fedha — bonyeza hapa kuiwasha.");
        PageTour::maybeAutoStart(this, TourKeys::cashflowActivate, { step });
        return;
    }
    // The journey moves on to the stock page by itself: no tour here then.
    if (OnboardingJourney::isAt(QStringLiteral("/inventory")))
        return;
    TourStep step;
    step.target = QStringLiteral("cashflow_tour_fab");
    step.title = tr2("Add a Transaction", "Ongeza Muamala");
    step.description = tr2("Tap here to move money between your accounts.", "Bonyeza hapa kuhamisha fedha kati ya akaunti zako.");
    PageTour::maybeAutoStart(this, TourKeys::cashflow, { step });
}

// Opens the menu for a slot that holds an account; a locked method has nothing to delete and gets
// none. Both the card's "more" button and the context menu come here.
void CashFlowScreen::slotMenu(int row, const QPoint& globalAt)
{
    const CashFlowLogic::Slot* slot = slotAt(*strip_, row);
    if (!slot || !slot->account)
        return;
    // exec() below runs its own event loop, in which a queued render() may replace the strip's
    // slots and leave the slot pointer dangling. The copy stays valid for the deletion.
    const CashAccount account = *slot->account;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("accountActionsMenu"));
    menu.setToolTip(tr2("Account actions", "Vitendo vya akaunti"));
    QAction* remove = menu.addAction(tr2("Delete account", "Futa akaunti"));
    remove->setObjectName(QStringLiteral("deleteAccountAction"));
    // exec() returns null when the menu is dismissed, which never equals remove.
    if (menu.exec(globalAt) == remove)
        confirmAndDeleteCashAccount(this, container_, account);
}

// Reads the label, so after a month change it gives the old text until the queued render has run.
QString CashFlowScreen::monthText() const
{
    return month_->text();
}

void CashFlowScreen::scheduleRender()
{
    // One commit moves several providers; draw once for all of them.
    if (renderQueued_)
        return;
    renderQueued_ = true;
    // A zero timer fires once control is back in the event loop. If accounts, transactions and the
    // total change in one go, the first call queues the timer and the other two return early.
    QTimer::singleShot(0, this, [this] {
        // Cleared before render(), so that a change arriving during the drawing queues another
        // pass instead of being lost.
        renderQueued_ = false;
        render();
    });
}

// Redraws the whole page from the providers' current values and keeps no record of what changed,
// so it can be called at any time after construction.
void CashFlowScreen::render()
{
    const QDate month = container_.read(cfMonthProvider);
    const MicrosClock clock = container_.read(syncClockProvider);
    // The clock counts microseconds and Qt wants milliseconds. The resulting QDateTime is in local
    // time, so today is the local calendar day.
    const QDate today = QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())).date();
    month_->setText(CashFlowLogic::monthLabel(month));
    next_->setEnabled(CashFlowLogic::canGoNext(month, today));

    pill_->setStats({
        HeaderPillStat { tr2("Inflow", "Mapato"), CashFlowLogic::fmtCompact(container_.read(monthlyInflowProvider)),
            QColor::fromRgba(AppColors::success) },
        HeaderPillStat { tr2("Outflow", "Matumizi"),
            CashFlowLogic::fmtCompact(container_.read(monthlyOutflowProvider)), QColor::fromRgba(AppColors::error) },
        HeaderPillStat { tr2("Position", "Hali"),
            CashFlowLogic::fmtCompact(container_.read(totalCashPositionProvider)),
            QColor::fromRgba(AppColors::tertiary) },
    });

    const auto accounts = container_.read(cashAccountListProvider);
    // update() gives a value when the presence becomes known or changes, so ordinary redraws start
    // no tour.
    if (const std::optional<bool> presence = tourTrigger_.update(CashFlowLogic::accountPresence(accounts))) {
        // After this frame, if the page is still shown.
        QPointer<CashFlowScreen> self(this);
        const bool has = *presence;
        // The delay also lets the rest of this render() fill the strip before a tour points at it.
        QTimer::singleShot(0, this, [self, has] {
            if (self && self->isVisible())
                self->maybeStartTour(has);
        });
    }
    // A reload that still carries the earlier value and has no error matches none of the three
    // branches, so the strip keeps its cards instead of flashing a skeleton. An error shows the
    // message even if an earlier value exists.
    if (accounts.isData() && accounts.hasValue()) {
        strip_->setSlots(CashFlowLogic::accountSlots(*accounts.value()));
        stripSlot_->setCurrentIndex(0);
    } else if (accounts.hasError()) {
        stripSlot_->setCurrentIndex(1);
    } else if (!accounts.hasValue()) {
        strip_->setLoading();
        stripSlot_->setCurrentIndex(0);
    }

    const bool swahili = LocalizationService::isSwahili();
    // Built once from the same accounts value as the strip and looked up for each transaction, so
    // the rows and the strip agree on the names.
    const CashFlowLogic::AccountNames names = CashFlowLogic::AccountNames::from(accounts);
    const std::vector<CashTransaction> txns = container_.read(cfTransactionsByMonthProvider);
    std::vector<CashFlowLogic::TxnRow> rows;
    rows.reserve(txns.size());
    for (const auto& t : txns)
        rows.push_back(CashFlowLogic::txnRow(t, names, swahili));
    body_->setTransactions(std::move(rows));
}

} // namespace kivora
