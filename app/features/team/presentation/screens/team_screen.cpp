/*
 * Shows the team as a searchable, filterable list and starts the invite, edit and remove flows.
 * Changes in the member stream or in the user's rights call reload, which copies them into fields;
 * render then derives the counts, the filter strip and the visible page from those fields. Search
 * and filter edits change one field and call render directly, without reading the providers again.
 * The flows that wait for a dialog, the network or the server are coroutines, and they check that
 * the screen still exists before they touch it after a wait.
 */
#include "features/team/presentation/screens/team_screen.h"

#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/team/data/team_member_removal.h"
#include "features/team/data/team_operations.h"
#include "features/team/data/team_providers.h"
#include "features/team/presentation/widgets/invite_member_sheet.h"
#include "features/team/presentation/widgets/member_card_delegate.h"
#include "features/team/presentation/widgets/member_sheet.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/list_screen_header.h"
#include "shared/widgets/kit/list_swipe_card.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/kit/pos_tile_delegate.h"
#include "shared/widgets/kit/responsive_card_list.h"
#include "shared/widgets/kit/silent_refresh.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {

using Logic = TeamScreenLogic;

// The four status chips; Apply hands the choice back, any other close keeps the filter.
class TeamFilterSheet : public QWidget {
public:
    TeamFilterSheet(Logic::Filter current, QWidget* parent)
        : QWidget(parent)
        , choice_(current)
    {
        setObjectName(QStringLiteral("teamFilterSheet"));
        // A QWidget subclass paints its style sheet background only with this attribute set.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#teamFilterSheet { background: white; }"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 0, 20, 24);
        column->setSpacing(0);
        column->addWidget(new SheetHandle(this));
        QLabel* caption = makeTextLabel(tr2("Status", "Hali").toUpper(), 11, QFont::DemiBold,
            QColor(0x64, 0x74, 0x8B), this);
        QFont spaced = caption->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        caption->setFont(spaced);
        column->addWidget(caption);
        column->addSpacing(10);
        auto* chips = new QWidget(this);
        auto* flow = new QHBoxLayout(chips);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(8);
        // A button group is exclusive by default: checking one chip unchecks the others, and a
        // click on the checked chip cannot clear it, so there is always exactly one choice.
        auto* group = new QButtonGroup(chips);
        const bool sw = LocalizationService::isSwahili();
        for (Logic::Filter f : Logic::filters()) {
            auto* chip = new QPushButton(Logic::filterLabel(f, sw), chips);
            chip->setObjectName(QStringLiteral("teamFilterChip%1").arg(int(f)));
            chip->setCheckable(true);
            chip->setChecked(f == current);
            chip->setFixedHeight(36);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(QStringLiteral(
                "QPushButton { background: #F8F9FC; color: #0D1B3E; border: 1px solid #CBD5E1;"
                " border-radius: 18px; padding: 0 14px; font-size: 13px; font-weight: 600; min-height: 0; }"
                "QPushButton:checked { background: #0D1B3E; color: white; border-color: #0D1B3E; }"));
            group->addButton(chip);
            // Only remembers the choice; the list behind the sheet stays as it is until Apply.
            connect(chip, &QPushButton::clicked, this, [this, f] { choice_ = f; });
            flow->addWidget(chip);
        }
        flow->addStretch(1);
        column->addWidget(chips);
        column->addSpacing(24);
        auto* apply = new QPushButton(tr2("Apply", "Tumia"), this);
        apply->setObjectName(QStringLiteral("teamFilterApplyButton"));
        apply->setFixedHeight(50);
        apply->setCursor(Qt::PointingHandCursor);
        // The choice travels as an int, which openFilterSheet turns back into a Filter.
        connect(apply, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this, int(choice_)); });
        column->addWidget(apply);
        column->addStretch(1);
    }

private:
    // Starts as the filter in force, so Apply without a tap on any chip hands back the same
    // filter.
    Logic::Filter choice_;
};

} // namespace

// Builds all the widgets once; later updates only fill them or switch pages. The subscriptions
// come last because reload touches the header, the list, the swipe actions and the add button,
// which must all exist by then.
TeamScreen::TeamScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("teamScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#teamScreen { background: #F8F9FC; }"));

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new ListScreenHeader({
        .name = QStringLiteral("team"),
        .title = tr2("My Team", "Timu Yangu"),
        .pillLayout = HeaderPillLayout::stretched,
        // Built with its three figures so the header is measured at its final height.
        .stats = { { tr2("Members", "Wanachama"), QStringLiteral("0"), Qt::transparent },
            { tr2("Active", "Amilifu"), QStringLiteral("0"), Qt::transparent },
            { tr2("Pending", "Wanaosubiri"), QStringLiteral("0"), Qt::transparent } },
        .searchHint = tr2("Search by name, email…", "Tafuta kwa jina, barua pepe…"),
        .filterName = tr2("Filter", "Chuja"),
    });
    // Fixes the height measured with the placeholder figures as the minimum, so the pill cannot
    // become lower when render replaces them.
    header_->statsPill()->setMinimumHeight(header_->statsPill()->sizeHint().height());
    connect(header_, &ListScreenHeader::searchTapped, this, [this] { setSearchOpen(!searchOpen_); });
    connect(header_, &ListScreenHeader::filterTapped, this, [this] { openFilterSheet(); });
    connect(header_, &ListScreenHeader::queryEdited, this, &TeamScreen::setQuery);
    column->addWidget(header_);
    column->addSpacing(DarkHeaderShell::pillHang + 8);

    filterStrip_ = new QWidget(page);
    filterStrip_->setFixedHeight(36);
    auto* strip = new QHBoxLayout(filterStrip_);
    strip->setContentsMargins(16, 0, 16, 0);
    auto* chip = new QWidget(filterStrip_);
    chip->setObjectName(QStringLiteral("teamActiveFilterChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#teamActiveFilterChip { background: #0D1B3E; border-radius: 14px; }"));
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(12, 4, 6, 4);
    chipRow->setSpacing(4);
    filterLabel_ = makeTextLabel({}, 12, QFont::DemiBold, QColor::fromRgba(AppColors::white), chip);
    chipRow->addWidget(filterLabel_);
    auto* clear = new QPushButton(MaterialIcons::icon(QStringLiteral("close"), 14, Qt::white), {}, chip);
    clear->setObjectName(QStringLiteral("teamFilterClearButton"));
    clear->setAccessibleName(tr2("Clear", "Futa"));
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFixedSize(20, 20);
    clear->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; padding: 0; min-height: 0; min-width: 0; }"));
    // Clearing goes through setFilter, so the strip hides itself in the render that follows.
    connect(clear, &QPushButton::clicked, this, [this] { setFilter(Filter::all); });
    chipRow->addWidget(clear);
    strip->addWidget(chip);
    strip->addStretch(1);
    filterStrip_->hide();
    column->addWidget(filterStrip_);

    body_ = new QStackedWidget(page);
    model_ = new TeamMemberListModel(this);
    list_ = new ResponsiveCardList(body_);
    list_->setObjectName(QStringLiteral("memberListView"));
    list_->setCardDelegate(new MemberCardDelegate(list_));
    // Kept in a field because reload sets its delete and edit actions when the user's rights
    // change.
    tiles_ = new PosTileDelegate(list_);
    list_->setTileDelegate(tiles_);
    list_->setBottomSpace(104);
    list_->setMinCardWidth(340);
    list_->setModel(model_);
    swipe_ = new ListSwipeCard(list_);
    // Set for everyone, unlike the edit and delete actions, which reload gives to the owner only.
    list_->onTap = [this](const QModelIndex& index) { openMember(ResponsiveCardList::keyOf(index)); };
    new SilentRefresh(list_, [this]() { return triggerSilentSync(this, container_); });
    body_->addWidget(list_);
    // Scrollable, so that pulling down still refreshes an empty list.
    emptyArea_ = new QScrollArea(body_);
    emptyArea_->setFrameShape(QFrame::NoFrame);
    emptyArea_->setWidgetResizable(true);
    // Holds the empty state. It stays in the scroll area while render replaces the EmptyState
    // inside its layout.
    emptySlot_ = new QWidget;
    new QVBoxLayout(emptySlot_);
    emptyArea_->setWidget(emptySlot_);
    new SilentRefresh(emptyArea_, [this]() { return triggerSilentSync(this, container_); });
    body_->addWidget(emptyArea_);
    failedLabel_ = makeTextLabel(tr2("Failed to load team", "Imeshindikana kupakia timu"), 15,
        QFont::Medium, QColor(0x64, 0x74, 0x8B), nullptr);
    failedLabel_->setObjectName(QStringLiteral("teamFailedLabel"));
    failedLabel_->setAlignment(Qt::AlignCenter);
    body_->addWidget(failedLabel_);
    column->addWidget(body_, 1);

    skeleton_ = new SmartSkeleton(TeamPageSkeleton(), page, this, 250, 180);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page and the add button's corner share grid cell 0,0, so the button floats over the list
    // instead of taking a row of its own. The corner is created later and therefore lies on top.
    outer->addWidget(skeleton_, 0, 0);
    addButton_ = new QPushButton(
        MaterialIcons::icon(QStringLiteral("person_add"), 20, QColor::fromRgba(AppColors::navy)),
        tr2("Add Member", "Ongeza Mwanachama"));
    addButton_->setObjectName(QStringLiteral("addMemberButton"));
    addButton_->setMinimumHeight(48);
    addButton_->setCursor(Qt::PointingHandCursor);
    PageTour::setTarget(addButton_, QStringLiteral("team_tour_fab"));
    connect(addButton_, &QPushButton::clicked, this, [this] { addMember(); });
    fabCorner_ = new QWidget(this);
    auto* cornerPad = new QVBoxLayout(fabCorner_);
    cornerPad->setContentsMargins(0, 0, 16, 16);
    cornerPad->addWidget(new NavAwareFab(addButton_));
    outer->addWidget(fabCorner_, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    // Hidden until reload has found that the user is the owner, so the button does not appear for
    // others.
    fabCorner_->hide();

    container_.listen(teamMembersProvider, this, [this](const auto&, const auto&) { reload(); });
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) { reload(); });
    // The first fill, from whatever the providers hold now, without waiting for a change.
    reload();
}

// Takes the rights first and the members second, then draws. It serves both subscriptions, so it
// must cope with being called when only one of the two has changed.
void TeamScreen::reload()
{
    const bool owner = container_.read(permissionServiceProvider).isOwner();
    // Without rightsApplied_ a user who is not the owner would match the initial false of isOwner_
    // and the first setup would be skipped.
    if (owner != isOwner_ || !rightsApplied_) {
        isOwner_ = owner;
        rightsApplied_ = true;
        // Both stay empty for anyone but the owner. Assigning the empty functions also takes the
        // actions away again when a user stops being the owner.
        std::function<void(const QString&)> remove, edit;
        if (owner) {
            remove = [this](const QString& id) { removeMember(id); };
            edit = [this](const QString& id) { openMember(id); };
        }
        swipe_->onDelete = remove;
        tiles_->actions.onDelete = remove;
        swipe_->onEdit = edit;
        tiles_->actions.onEdit = edit;
        fabCorner_->setVisible(owner);
    }
    const auto value = container_.read(teamMembersProvider);
    // Without a value the members shown last are kept, so a reload in progress does not blank the
    // list.
    if (value.hasValue())
        members_ = *value.value();
    if (!value.isLoading())
        loaded_ = true;
    // An error counts as a failure only when there is no value to show. With an earlier list at
    // hand, that list stays on screen.
    failed_ = value.hasError() && !value.hasValue();
    // The loading state likewise applies only while there is no value; a refresh over existing
    // members leaves the page visible.
    skeleton_->setState(value.isLoading() && !value.hasValue(), loaded_);
    render();
}

// Draws everything from members_, filter_ and query_ and picks one of three pages: failure, list
// or empty state. It can be called at any time after construction, since it changes none of these
// inputs.
void TeamScreen::render()
{
    const bool sw = LocalizationService::isSwahili();
    // On failure the header goes too, and with it the search and the filter; the next successful
    // load brings it back.
    header_->setVisible(!failed_);
    if (failed_) {
        filterStrip_->hide();
        body_->setCurrentWidget(failedLabel_);
        return;
    }
    // Counted over all members, not the filtered ones, so the figures stay the same while the user
    // searches or filters.
    const Logic::Counts counts = Logic::counts(members_);
    header_->statsPill()->setStats({
        HeaderPillStat { tr2("Members", "Wanachama"), QString::number(counts.total), QColor::fromRgba(Logic::Colors::teal) },
        HeaderPillStat { tr2("Active", "Amilifu"), QString::number(counts.active), QColor::fromRgba(Logic::Colors::green) },
        HeaderPillStat { tr2("Pending", "Wanaosubiri"), QString::number(counts.pending),
            QColor::fromRgba(Logic::pendingColor(counts.pending)) },
    });
    header_->filterButton()->setActive(filter_ != Filter::all);
    const std::optional<Logic::Argb> dot = Logic::filterDot(counts, filter_);
    header_->filterButton()->setDotColor(dot ? std::optional<QColor>(QColor::fromRgba(*dot)) : std::nullopt);
    filterStrip_->setVisible(filter_ != Filter::all);
    filterLabel_->setText(Logic::filterLabel(filter_, sw));

    std::vector<TeamMember> shown = Logic::shown(members_, filter_, query_);
    // Has to be read before the move on the next line, after which the contents of shown can no
    // longer be relied on.
    const bool empty = shown.empty();
    model_->setMembers(std::move(shown));
    if (!empty) {
        body_->setCurrentWidget(list_);
        return;
    }
    const Logic::EmptyTexts texts = Logic::emptyTexts(filter_, sw);
    const QString key = texts.title;
    // The empty state is rebuilt only when its title differs from the one on screen. Typing more
    // letters into a search that already finds nothing keeps the same widget, while a filter with
    // another title replaces it. The QPointer is null the first time, and deleting null does
    // nothing.
    if (!empty_ || emptyKey_ != key) {
        delete empty_;
        empty_ = new EmptyState(texts.icon, texts.title, texts.subtitle, {}, {}, emptySlot_);
        empty_->setObjectName(QStringLiteral("teamEmptyState"));
        emptySlot_->layout()->addWidget(empty_);
        empty_->show();
        emptyKey_ = key;
    }
    body_->setCurrentWidget(emptyArea_);
}

// The search uses the trimmed text, but the clear button follows the raw text. Typing two spaces
// gives an empty query, which does not narrow the list, yet the button appears because the field
// is not empty.
void TeamScreen::setQuery(const QString& query)
{
    query_ = query.trimmed();
    header_->searchField()->setShowClear(!query.isEmpty());
    render();
}

void TeamScreen::setFilter(Filter filter)
{
    filter_ = filter;
    render();
}

// Closing also resets the query, so no hidden search keeps narrowing the list. Opening leaves the
// query alone and puts the cursor in the field.
void TeamScreen::setSearchOpen(bool open)
{
    searchOpen_ = open;
    header_->setSearchOpen(open);
    if (open) {
        header_->searchField()->setFocus();
        return;
    }
    header_->searchField()->clearFocus();
    setQuery(QString());
}

void TeamScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourAsked_)
        return;
    // Set before the tour is requested, so later show events, such as a return to this screen, do
    // not ask again. The flag lasts as long as this widget.
    tourAsked_ = true;
    TourStep step;
    step.target = QStringLiteral("team_tour_fab");
    step.title = tr2("Add Your Team", "Ongeza Timu Yako");
    step.description = tr2("Tap here to invite a cashier or staff member, and control what they can see.",
        "Bonyeza hapa kualika mfanyakazi na kudhibiti wanachoweza kuona.");
    PageTour::maybeAutoStart(this, TourKeys::team, { step });
}

// Looks the id up in all members, not just the shown ones. If the member has gone from the list
// since the card was drawn, nothing opens.
void TeamScreen::openMember(const QString& id)
{
    for (const TeamMember& m : members_) {
        if (m.id() == id) {
            MemberSheet::open(this, container_, m);
            return;
        }
    }
}

QCoro::Task<void> TeamScreen::openFilterSheet()
{
    // The screen can be destroyed while the sheet is open; the pointer then becomes null and the
    // result is dropped.
    QPointer<TeamScreen> self(this);
    // Copied so that the sheet's factory captures a value and does not depend on the screen.
    const Filter current = filter_;
    const std::optional<QVariant> result = co_await showAppSheet(
        this, [current]() -> QWidget* { return new TeamFilterSheet(current, nullptr); });
    // No result means the sheet was closed without Apply, and the filter stays.
    if (self && result)
        self->setFilter(Filter(result->toInt()));
}

QCoro::Task<void> TeamScreen::addMember()
{
    QPointer<TeamScreen> self(this);
    // The connection is checked before the sheet opens. The second condition is evaluated after
    // the wait, so it sees whether the screen survived it.
    if (!co_await OnlineGuard::ensureOnline(QPointer<QObject>(this)) || !self)
        co_return;
    InviteMemberSheet::open(self, container_);
}

// Runs in a fixed order: find the member, ask, check the connection, then remove. The list is not
// edited here; it changes when teamMembersProvider delivers new members.
QCoro::Task<void> TeamScreen::removeMember(QString id)
{
    QPointer<TeamScreen> self(this);
    // A copy, because members_ may be replaced by a reload while the dialog is open or the removal
    // runs. The name in the messages stays valid that way.
    std::optional<TeamMember> member;
    for (const TeamMember& m : members_)
        if (m.id() == id)
            member = m;
    if (!member)
        co_return;
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Remove Member", "Ondoa Mwanachama"),
        tr2("Remove ", "Ondoa ") + member->name()
            + tr2(" from the team? This cannot be undone.", " kutoka timu? Haiwezi kurejeshwa."),
        tr2("Cancel", "Ghairi"), tr2("Remove", "Ondoa"), true);
    if (!self || !yes)
        co_return;
    if (!co_await OnlineGuard::ensureOnline(QPointer<QObject>(this)) || !self)
        co_return;
    // Read after the waits, so it belongs to the business and user current at this moment. The
    // shared pointer keeps these operations alive through the await even if the provider builds
    // new ones.
    const std::shared_ptr<TeamOperations> ops = container_.read(teamOperationsProvider);
    // Nobody is signed in, so the flow ends without a message.
    if (ops->context().uid.isEmpty())
        co_return;
    const TeamWriteResult result = co_await ops->remove(*member);
    if (!self)
        co_return;
    if (result.ok()) {
        AppNotification::success(self, member->name() + tr2(" removed.", " ameondolewa."));
        co_return;
    }
    // A known cause gets its own text; a failure without an exception falls back to the general
    // one.
    AppNotification::error(self, result.error ? removeMemberErrorText(result.error)
                                              : tr2("Could not remove member. Please try again.",
                                                  "Imeshindikana kuondoa mwanachama. Jaribu tena."));
}

} // namespace kivora
