/*
 * Builds the widgets that show who is assigned and let the user pick someone else. The picker
 * sheet reads the member list once, while it is constructed, and a click on a row closes its
 * overlay with that row's value, which pick hands to its awaiting caller. The section and the
 * field each hold an assignee id and listen to the same members provider, so a name that was
 * missing at first fills in when the list changes. Neither opens the picker itself: both only call
 * the callback they were given.
 */
#include "features/inventory/presentation/widgets/assignee_views.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/inventory/presentation/widgets/assignee_logic.h"
#include "features/team/data/team_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Returns a copy, so callers can loop over it whatever the provider does next. With no value to
// read, the result is an empty list, which does not tell loading from a team without members.
std::vector<TeamMember> membersOf(ProviderContainer& container)
{
    const auto value = container.read(teamMembersProvider);
    return value.hasValue() ? *value.value() : std::vector<TeamMember> {};
}

// True only while there is nothing to show yet. A reload that still carries the earlier list
// counts as not loading, so names already on screen are not replaced by a placeholder.
bool membersLoading(ProviderContainer& container)
{
    const auto value = container.read(teamMembersProvider);
    return value.isLoading() && !value.hasValue();
}

// The corner radius of 20 is half the fixed 40 pixel side, which makes the square label a circle;
// change both together.
QLabel* avatar(const QString& initials, QWidget* parent)
{
    QLabel* a = makeTextLabel(initials, 14, QFont::Bold, QColor::fromRgba(AppColors::tertiary), parent);
    a->setFixedSize(40, 40);
    a->setAlignment(Qt::AlignCenter);
    a->setStyleSheet(QStringLiteral("background: #E0F2FE; border-radius: 20px;"));
    return a;
}

// Lays out one clickable row of the picker: lead widget, texts, then the optional check mark. The
// row takes over the lead widget by reparenting it, so callers may create it without a parent. The
// button has no text of its own, which is why the title is also set as its accessible name.
QPushButton* pickRow(const QString& name, QWidget* lead, const QString& title, const QString& subtitle, bool marked,
    QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setAccessibleName(title);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(60);
    row->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; text-align: left; }"
                                      "QPushButton:hover { background: #F8F9FC; } QPushButton:focus { background: #F1F5F9; }"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(20, 8, 20, 8);
    line->setSpacing(12);
    lead->setParent(row);
    // The lead, labels and check mark cover much of the button; letting the mouse pass through
    // them makes a press anywhere on the row reach the button and keeps its hover style.
    lead->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(lead);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* t = makeTextLabel(title, 15, QFont::DemiBold, QColor::fromRgba(AppColors::navy), row);
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(t);
    // An empty subtitle adds no label, so the title stands alone and centred instead of sharing
    // the height with a blank line.
    if (!subtitle.isEmpty()) {
        QLabel* s = makeTextLabel(subtitle, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), row);
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(s);
    }
    line->addLayout(texts, 1);
    if (marked) {
        auto* check = new QLabel(row);
        check->setObjectName(QStringLiteral("assigneeCheckMark"));
        check->setPixmap(MaterialIcons::pixmap(QStringLiteral("check"), 20, QColor::fromRgba(AppColors::tertiary),
            row->devicePixelRatioF()));
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(check);
    }
    return row;
}

} // namespace

// The member list is read here and not listened to, so an open sheet keeps the rows it started
// with. Handle, title and line stay fixed above the scroll area, which takes the remaining height.
AssigneePickerSheet::AssigneePickerSheet(ProviderContainer& container, QString assigneeId, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("assigneePickerSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#assigneePickerSheet { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(new SheetHandle(this));
    QLabel* title = makeTextLabel(tr2("Assign to", "Mpangie"), 18, QFont::Bold, QColor::fromRgba(AppColors::navy), this);
    title->setContentsMargins(20, 0, 20, 12);
    column->addWidget(title);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    column->addWidget(line);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("assigneeList"));
    list->setStyleSheet(QStringLiteral("#assigneeList { background: white; }"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    auto* offIcon = new QLabel;
    offIcon->setFixedSize(40, 40);
    offIcon->setAlignment(Qt::AlignCenter);
    offIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("person_off"), 22, QColor::fromRgba(AppColors::muted),
        devicePixelRatioF()));
    QPushButton* none = pickRow(QStringLiteral("unassignedRowButton"), offIcon, tr2("Unassigned", "Hajapangiwa"), {},
        assigneeId.isEmpty(), list);
    // Closing with empty text is still a result, which lets pick tell this choice from a dismissed
    // sheet.
    connect(none, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this, QString(QLatin1String(""))); });
    rows->addWidget(none);
    const std::vector<TeamMember> offered = AssigneeLogic::offered(membersOf(container));
    if (offered.empty()) {
        QLabel* hint = makeTextLabel(tr2("No team members yet. Invite one from Team settings first.",
                                         "Bado hakuna wanachama wa timu. Mwalike mmoja kwenye mipangilio ya Timu kwanza."),
            13, QFont::Normal, QColor::fromRgba(AppColors::muted), list);
        hint->setObjectName(QStringLiteral("noTeamMembersLabel"));
        hint->setWordWrap(true);
        hint->setContentsMargins(20, 12, 20, 12);
        rows->addWidget(hint);
    }
    int n = 0;
    for (const TeamMember& m : offered) {
        // The empty check is needed because matches would accept a member without a user id for an
        // empty assignee, and that row would be marked together with the unassigned one.
        const bool marked = !assigneeId.isEmpty() && AssigneeLogic::matches(assigneeId, m);
        QPushButton* row = pickRow(QStringLiteral("assigneeRow%1Button").arg(n++), avatar(m.initials(), nullptr), m.name(),
            AssigneeLogic::pickerSubtitle(m), marked, list);
        // The click comes long after the loop and its vector are gone, so the handler keeps its
        // own copy of the id. It is the record id even when the stored assignee matched by user
        // id.
        const QString id = m.id();
        connect(row, &QPushButton::clicked, this, [this, id] { OverlayEntry::closeOf(this, id); });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

// The assignee id is taken by value because the coroutine outlives the caller's expression while
// it waits. The container is only referenced, so it must stay alive until the sheet has been
// built.
QCoro::Task<std::optional<QString>> AssigneePickerSheet::pick(
    QWidget* context, ProviderContainer& container, QString assigneeId)
{
    ProviderContainer* c = &container;
    const std::optional<QVariant> result = co_await showAppSheet(
        context, [c, assigneeId]() -> QWidget* { return new AssigneePickerSheet(*c, assigneeId); });
    // No result means the sheet was dismissed and the caller should leave the assignee alone; an
    // empty string in the result is a real choice.
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

// An empty onChange makes the row read-only, and busy suspends it for this instance's lifetime,
// since the flag is set only here. Cursor, focus, the trailing label and both event handlers
// follow the same two conditions, so keep them in step.
AssignedToSection::AssignedToSection(ProviderContainer& container, QString assigneeId, std::function<void()> onChange,
    bool busy, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , assigneeId_(std::move(assigneeId))
    , onChange_(std::move(onChange))
    , busy_(busy)
{
    setObjectName(QStringLiteral("assignedToSection"));
    setFocusPolicy(onChange_ && !busy_ ? Qt::StrongFocus : Qt::NoFocus);
    if (onChange_ && !busy_)
        setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* heading = makeTextLabel(tr2("Assigned to", "Amepangiwa"), 12, QFont::Bold, QColor::fromRgba(AppColors::muted), this);
    column->addWidget(heading);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    avatar_ = avatar(QStringLiteral("?"), this);
    row->addWidget(avatar_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = makeTextLabel({}, 15, QFont::DemiBold, QColor::fromRgba(AppColors::navy), this);
    name_->setObjectName(QStringLiteral("assigneeNameLabel"));
    role_ = makeTextLabel({}, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), this);
    texts->addWidget(name_);
    texts->addWidget(role_);
    row->addLayout(texts, 1);
    // Busy is tested first: while a change is under way the row shows the dots in place of
    // "Change", even if a callback is present.
    if (busy_) {
        QLabel* spin = makeTextLabel(QStringLiteral("…"), 15, QFont::Bold, QColor::fromRgba(AppColors::muted), this);
        spin->setObjectName(QStringLiteral("assigneeBusyIndicator"));
        row->addWidget(spin);
    } else if (onChange_) {
        QLabel* change = makeTextLabel(tr2("Change", "Badilisha"), 13, QFont::Bold, QColor::fromRgba(AppColors::tertiary), this);
        change->setObjectName(QStringLiteral("assigneeChangeLabel"));
        row->addWidget(change);
    }
    column->addLayout(row);
    // Later changes of the list arrive through the listener. The labels were created empty, so the
    // direct call below fills them from the current state.
    container_.listen(teamMembersProvider, this, [this](const auto&, const auto&) { refresh(); });
    refresh();
}

// Looks the member up again on each call instead of keeping one, so a renamed member or a changed
// role shows up with the next provider change.
void AssignedToSection::refresh()
{
    const std::optional<TeamMember> m = AssigneeLogic::find(assigneeId_, membersOf(container_));
    avatar_->setText(m ? m->initials() : QStringLiteral("?"));
    if (m) {
        name_->setText(m->name());
        role_->setText(m->roleLabel(LocalizationService::isSwahili()));
        role_->show();
    } else {
        // An id that finds nobody is reported as unknown only when the first load is over; until
        // then the dots avoid a false message. The role line is hidden because there is no role to
        // show.
        name_->setText(membersLoading(container_) ? QStringLiteral("…") : tr2("Unknown member", "Mwanachama hajulikani"));
        role_->hide();
    }
}

void AssignedToSection::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // The release must fall inside the widget, so pressing and then dragging off cancels the
    // click. The callback comes last, and no member is touched after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onChange_ && !busy_)
        onChange_();
}

void AssignedToSection::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Space do what a click does. When the row is read-only or busy they go on
    // to the base class like other keys.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onChange_
        && !busy_) {
        onChange_();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Unlike the section, the field can take focus and shows the hand cursor even without a callback;
// the handlers test onTap_ before calling it.
AssignedToField::AssignedToField(ProviderContainer& container, QString assigneeId, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , assigneeId_(std::move(assigneeId))
    , onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("assignedToField"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#assignedToField { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    icon_ = new QLabel(this);
    row->addWidget(icon_);
    text_ = makeTextLabel({}, 14, QFont::Normal, QColor::fromRgba(AppColors::navy), this);
    text_->setObjectName(QStringLiteral("assignedToFieldLabel"));
    row->addWidget(text_, 1);
    auto* arrow = new QLabel(this);
    arrow->setPixmap(MaterialIcons::pixmap(QStringLiteral("keyboard_arrow_down"), 20, QColor::fromRgba(AppColors::muted),
        devicePixelRatioF()));
    row->addWidget(arrow);
    container_.listen(teamMembersProvider, this, [this](const auto&, const auto&) { refresh(); });
    refresh();
}

// Updates the display only and does not call onTap_, so the owner can set a picked value from
// within its own tap handling.
void AssignedToField::setAssigneeId(const QString& assigneeId)
{
    assigneeId_ = assigneeId;
    refresh();
}

QString AssignedToField::shownText() const
{
    return text_->text();
}

// The empty id is settled first, with muted icon and text, because it means nobody is assigned and
// needs no lookup. Other ids get the accent icon, whether or not a member is found.
void AssignedToField::refresh()
{
    const bool none = assigneeId_.isEmpty();
    const QColor colour = QColor::fromRgba(none ? AppColors::muted : AppColors::tertiary);
    icon_->setPixmap(MaterialIcons::pixmap(QStringLiteral("person"), 20, colour, devicePixelRatioF()));
    if (none) {
        text_->setText(tr2("Unassigned", "Hajapangiwa"));
        text_->setStyleSheet(QStringLiteral("color: #64748B;"));
        return;
    }
    const std::optional<TeamMember> m = AssigneeLogic::find(assigneeId_, membersOf(container_));
    text_->setText(m ? m->name() : tr2("Unknown member", "Mwanachama hajulikani"));
    text_->setStyleSheet(QStringLiteral("color: #0D1B3E;"));
}

void AssignedToField::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

void AssignedToField::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap_) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kivora
