/*
 * Holds two sheets: one to pick a role, one to create or edit a saved custom role. The picker
 * builds the built-in roles once and rebuilds the saved ones whenever customRolesProvider reports
 * a change. A tap closes it with a RoleSelection, which pick awaits and returns to its caller. The
 * editor opens over the picker and returns nothing to it; created, edited and deleted roles reach
 * the picker's list only through the provider. Writes go through TeamOperations after a check that
 * the device is online.
 */
#include "features/team/presentation/widgets/role_picker_sheet.h"

#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/state/provider_container.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/team/data/team_operations.h"
#include "features/team/data/team_providers.h"
#include "features/team/presentation/widgets/team_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/sheet_scroll_area.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

const QColor kNavy = QColor::fromRgba(AppColors::navy);
const QColor kGrey = QColor::fromRgba(AppColors::muted);

// A clickable row that can be selected.
class ChoiceRow : public QWidget {
public:
    // The name is both the object name and the style sheet selector, so it has to be usable as a
    // "#name" selector. Selection is fixed at construction; showing another choice means building
    // new rows.
    ChoiceRow(const QString& name, QColor accent, bool selected, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(name);
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        // The several-argument form of arg fills all places in one pass, so a percent sign in the
        // name cannot be taken for a later placeholder. Selected rows use the accent at 8% for the
        // fill and 50% for the border.
        setStyleSheet(selected
                ? QStringLiteral("#%1 { background: %2; border: 1.5px solid %3; border-radius: 12px; }")
                      .arg(name, AppColors::cssOpacity(accent.rgba(), 0.08), AppColors::cssOpacity(accent.rgba(), 0.5))
                : QStringLiteral("#%1 { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }").arg(name));
    }
    // A plain callback instead of a signal, so this local class needs no Q_OBJECT. It may be left
    // empty.
    std::function<void()> onTap;

protected:
    // Labels inside the row ignore mouse events, so a click on the text arrives here as well. Tool
    // buttons take their own clicks, which is why editing or deleting does not also pick the row.
    // Nothing is touched after onTap, which may close the whole sheet.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && onTap)
            onTap();
    }
};

} // namespace

// The built-in cards are made once, since nothing here changes them while the sheet is open. The
// saved roles get a box of their own that renderRoles can empty and refill.
RolePickerSheet::RolePickerSheet(ProviderContainer& container, TeamRole current,
    std::optional<QString> currentCustomRoleId, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , current_(current)
    , currentCustomRoleId_(std::move(currentCustomRoleId))
{
    setObjectName(QStringLiteral("rolePickerSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding); // fills a side panel
    setStyleSheet(QStringLiteral("#rolePickerSheet { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(8);
    column->addWidget(new SheetHandle(content));
    column->addWidget(makeTextLabel(tr2("Select Role", "Chagua Jukumu"), 20, QFont::Bold, kNavy, content));
    const bool sw = LocalizationService::isSwahili();
    for (TeamRole role : RolePresentation::pickable()) {
        // With a saved role in use, current_ is also custom, so the plain custom card would be
        // marked next to the saved row. The second test prevents that: custom with an id marks
        // only the saved row, custom without an id marks this card, and cashier marks the cashier
        // card.
        const bool selected = role == current_ && (role != TeamRole::custom || !currentCustomRoleId_);
        const QColor accent = QColor::fromRgba(RolePresentation::accent(role));
        auto* card = new ChoiceRow(QStringLiteral("roleCard_") + TeamRoles::name(role), accent, selected, content);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        row->addWidget(tintedIconTile(RolePresentation::icon(role), accent, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTextLabel(RolePresentation::label(role, sw), 14, QFont::Bold, selected ? accent : kNavy, card));
        QLabel* description = makeTextLabel(RolePresentation::description(role, sw), 12, QFont::Normal, kGrey, card);
        description->setWordWrap(true);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        row->addWidget(new QLabel(card));
        if (selected) {
            auto* tick = new QLabel(card);
            tick->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 22, accent));
            row->addWidget(tick);
        }
        // Closing with a value is how the choice travels: pick unpacks the same RoleSelection from
        // the QVariant. The empty second part says that no saved role was chosen. The role is
        // captured by value because the loop variable is gone by the time of the tap.
        card->onTap = [this, role] { OverlayEntry::closeOf(this, QVariant::fromValue(RoleSelection { role, std::nullopt })); };
        column->addWidget(card);
    }
    column->addSpacing(8);
    column->addWidget(makeTextLabel(tr2("CUSTOM ROLES", "MAJUKUMU MAALUM"), 11, QFont::DemiBold, kGrey, content));
    // Keeps the saved roles in place between their heading and the create button; a rebuild
    // changes only what is inside this box.
    rolesBox_ = new QWidget(content);
    auto* rolesColumn = new QVBoxLayout(rolesBox_);
    rolesColumn->setContentsMargins(0, 0, 0, 0);
    rolesColumn->setSpacing(8);
    column->addWidget(rolesBox_);
    auto* create = new QPushButton(MaterialIcons::icon(QStringLiteral("add"), 18, kNavy),
        tr2("Create custom role", "Tengeneza jukumu maalum"), content);
    create->setObjectName(QStringLiteral("createCustomRoleButton"));
    create->setProperty("variant", QStringLiteral("outlined"));
    create->setFixedHeight(46);
    create->setCursor(Qt::PointingHandCursor);
    // An empty role tells the editor to create a new one. The picker stays open beneath it.
    connect(create, &QPushButton::clicked, this,
        [this] { CustomRoleEditorSheet::open(this, container_, std::nullopt); });
    column->addWidget(create);
    column->addStretch(1);
    outer->addWidget(new SheetScrollArea(content, this));

    // The roles may still be loading when the sheet opens: the direct call shows whatever state
    // there is, and the listener replaces it when the provider changes.
    container_.listen(customRolesProvider, this, [this](const auto&, const auto&) { renderRoles(); });
    renderRoles();
}

// Empties the box and fills it with one of four states: load error, loading, no roles yet, or one
// row per role. The order of the tests matters, because a failed first load also has no value and
// would otherwise read as still loading.
void RolePickerSheet::renderRoles()
{
    QLayout* column = rolesBox_->layout();
    // Widgets go through deleteLater so that a row or button whose own event is still being
    // handled is not destroyed under it. The layout item is no QObject and is deleted directly.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const auto value = container_.read(customRolesProvider);
    const bool sw = LocalizationService::isSwahili();
    // An error alone does not hide the list. If three roles were loaded and a later refresh fails,
    // the value is still there and the three rows stay.
    if (value.hasError() && !value.hasValue()) {
        column->addWidget(makeTextLabel(tr2("Could not load custom roles.", "Imeshindwa kupakia majukumu maalum."),
            13, QFont::Medium, QColor(0xDC, 0x26, 0x26), rolesBox_));
        return;
    }
    if (!value.hasValue()) {
        column->addWidget(makeTextLabel(tr2("Loading…", "Inapakia…"), 12, QFont::Normal, kGrey, rolesBox_));
        return;
    }
    const QList<CustomRole>& roles = *value.value();
    if (roles.isEmpty()) {
        QLabel* hint = makeTextLabel(tr2("No custom roles yet. Create one to reuse across team members.",
                                         "Hakuna majukumu maalum bado. Tengeneza moja ili kulitumia kwa wanachama wengi."),
            12, QFont::Normal, kGrey, rolesBox_);
        hint->setWordWrap(true);
        column->addWidget(hint);
        return;
    }
    const QColor accent = QColor::fromRgba(RolePresentation::accent(TeamRole::custom));
    for (const CustomRole& role : roles) {
        // Matched by id, not by name, so a renamed role keeps its mark and two roles of the same
        // name are not confused.
        const bool selected = currentCustomRoleId_ && *currentCustomRoleId_ == role.id();
        auto* row = new ChoiceRow(QStringLiteral("customRoleRow_") + role.id(), accent, selected, rolesBox_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 8, 6, 8);
        h->setSpacing(10);
        h->addWidget(tintedIconTile(QStringLiteral("badge"), accent, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTextLabel(role.name(), 14, QFont::Bold, kNavy, row));
        texts->addWidget(makeTextLabel(RolePresentation::savedRoleCount(role, sw), 12, QFont::Normal, kGrey, row));
        h->addLayout(texts, 1);
        // Plain icon buttons: the theme's push button would draw them as filled amber blocks.
        const auto iconButton = [row](const QString& icon, QColor colour, const QString& name, const QString& tip) {
            auto* b = new QToolButton(row);
            b->setObjectName(name);
            b->setIcon(MaterialIcons::icon(icon, 18, colour));
            b->setIconSize(QSize(18, 18));
            b->setFixedSize(36, 36);
            b->setCursor(Qt::PointingHandCursor);
            b->setToolTip(tip);
            // The button shows only an icon, so the tip text also serves as its name for screen
            // readers.
            b->setAccessibleName(tip);
            return b;
        };
        QToolButton* edit = iconButton(QStringLiteral("edit"), kGrey, QStringLiteral("editCustomRoleButton_") + role.id(), tr2("Edit", "Hariri"));
        // The role is copied into each handler. A reference into the list would not be valid by
        // the time of the click, after this method has returned.
        connect(edit, &QToolButton::clicked, this, [this, role] { CustomRoleEditorSheet::open(this, container_, role); });
        h->addWidget(edit);
        QToolButton* remove = iconButton(QStringLiteral("delete_outline"), QColor::fromRgba(AppColors::error),
            QStringLiteral("deleteCustomRoleButton_") + role.id(), tr2("Delete", "Futa"));
        connect(remove, &QToolButton::clicked, this, [this, role] { confirmDelete(role); });
        h->addWidget(remove);
        // Returns the whole role and not just its id, so the member sheet can show its name and
        // permissions without looking it up again.
        row->onTap = [this, role] {
            OverlayEntry::closeOf(this, QVariant::fromValue(RoleSelection { TeamRole::custom, role }));
        };
        column->addWidget(row);
    }
}

// Shows the picker and waits until it closes. The container must outlive the sheet, because the
// builder and the sheet refer to it and do not copy it.
QCoro::Task<std::optional<RoleSelection>> RolePickerSheet::pick(QWidget* context,
    ProviderContainer& container, TeamRole current, std::optional<QString> currentCustomRoleId)
{
    ProviderContainer* c = &container;
    const std::optional<QVariant> result = co_await showAppSheet(context, [c, current, currentCustomRoleId]() -> QWidget* {
        return new RolePickerSheet(*c, current, currentCustomRoleId);
    });
    // Closing without a value, or with one that is not a RoleSelection, gives nullopt, which the
    // caller takes as no change.
    if (!result || !result->canConvert<RoleSelection>())
        co_return std::nullopt;
    co_return result->value<RoleSelection>();
}

// Confirms, checks the connection, then deletes by id. The role is taken by value because the row
// it came from may be rebuilt during any of the waits.
QCoro::Task<void> RolePickerSheet::confirmDelete(CustomRole role)
{
    QPointer<RolePickerSheet> self(this);
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Delete Role", "Futa Jukumu"),
        tr2("Delete the \"", "Futa jukumu la \"") + role.name()
            + tr2("\" role? Members already assigned it keep their current permissions.",
                "\"? Wanachama waliopewa tayari watabaki na ruhusa zao za sasa."),
        tr2("Cancel", "Ghairi"), tr2("Delete", "Futa"), true);
    // self is tested after each await before a member is used, since the picker can be closed
    // while the dialog or the connection check is pending.
    if (!self || !yes)
        co_return;
    if (!co_await OnlineGuard::ensureOnline(QPointer<QObject>(this)) || !self)
        co_return;
    const std::shared_ptr<TeamOperations> ops = container_.read(teamOperationsProvider);
    // Without a user id in the context nothing is deleted and no message is shown.
    if (ops->context().uid.isEmpty())
        co_return;
    const TeamWriteResult result = co_await ops->deleteCustomRole(role.id());
    // Only a failure is announced, and only while the picker is open. On success nothing is
    // redrawn here: the row goes when the provider reports the new list.
    if (self && !result.ok())
        AppNotification::error(self, tr2("Could not delete role.", "Imeshindwa kufuta jukumu."));
}

// One form for both jobs: an empty editing_ means a new role. It decides the title, the button
// text, the prefilled name and the note about assigned members.
CustomRoleEditorSheet::CustomRoleEditorSheet(
    ProviderContainer& container, std::optional<CustomRole> editing, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , editing_(std::move(editing))
{
    setObjectName(QStringLiteral("customRoleEditorSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding); // fills a side panel
    setStyleSheet(QStringLiteral("#customRoleEditorSheet { background: white; }"));
    // A new role starts from the cashier defaults rather than from nothing, so it already has a
    // set to adjust. The && below reads editing_ only when it holds a role, so a new role starts
    // with the own-records limit off.
    permissions_ = editing_ ? editing_->permissions() : TeamRoles::defaultPermissionsFor(TeamRole::cashier);
    ownRecords_ = editing_ && editing_->dataScope() == DataScope::own;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(10);
    column->addWidget(new SheetHandle(content));
    QLabel* title = makeTextLabel(editing_ ? tr2("Edit Role", "Hariri Jukumu") : tr2("New Custom Role", "Jukumu Maalum Jipya"),
        20, QFont::Bold, kNavy, content);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(teamSectionLabel(tr2("Role name", "Jina la jukumu"), content));
    name_ = new OnboardingField(QStringLiteral("roleName"), tr2("Name *", "Jina *"), tr2("e.g. Driver", "mf. Dereva"), content);
    name_->setPrefixIcon(QStringLiteral("badge"));
    // Only a new role starts with the cursor in the name, since an existing one already has a
    // name.
    name_->setAutofocus(!editing_);
    if (editing_)
        name_->lineEdit()->setText(editing_->name());
    // Returns the message for a bad name and nullopt for a good one. A name of spaces only counts
    // as empty, in line with the trimming in save.
    name_->setValidator([](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return tr2("Name is required.", "Jina linahitajika.");
        return std::nullopt;
    });
    column->addWidget(name_);
    column->addWidget(teamSectionLabel(tr2("Permissions", "Ruhusa"), content));
    editor_ = new PermissionEditor(content);
    // permissions_ is the real set and the editor only displays it, so each change is stored
    // before it is handed back to the editor.
    editor_->onChanged = [this](const PermissionSet& next) {
        permissions_ = next;
        renderPermissions();
    };
    column->addWidget(editor_);
    toggle_ = new OwnRecordsToggle(content);
    toggle_->onChanged = [this](bool on) { ownRecords_ = on; };
    column->addWidget(toggle_);
    if (editing_) {
        QLabel* note = makeTextLabel(tr2("Saving updates every team member currently assigned this role.",
                                         "Kuhifadhi kunasasisha kila mwanachama aliye na jukumu hili sasa."),
            12, QFont::Normal, kGrey, content);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    saveButton_ = new QPushButton(editing_ ? tr2("Save Changes", "Hifadhi Mabadiliko") : tr2("Create Role", "Tengeneza Jukumu"), content);
    saveButton_->setObjectName(QStringLiteral("saveCustomRoleButton"));
    saveButton_->setFixedHeight(52);
    saveButton_->setCursor(Qt::PointingHandCursor);
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton_);
    column->addStretch(1);
    outer->addWidget(new SheetScrollArea(content, this));
    // Must come after the editor and the toggle exist and permissions_ and ownRecords_ are set, as
    // it copies those values into the widgets.
    renderPermissions();
}

// Copies in one direction only, from the fields to the widgets. save reads the fields, so a value
// set on a widget alone would not be saved.
void CustomRoleEditorSheet::renderPermissions()
{
    editor_->setPermissions(permissions_);
    toggle_->setOn(ownRecords_);
}

// The builder holds its own copy of the role, so the editor does not depend on the picker's rows,
// which may be rebuilt while it is open.
void CustomRoleEditorSheet::open(QWidget* context, ProviderContainer& container, std::optional<CustomRole> editing)
{
    ProviderContainer* c = &container;
    openAppSheet(context, [c, editing]() -> QWidget* { return new CustomRoleEditorSheet(*c, editing); });
}

// Validates the name and the permissions, checks the connection, and only then locks the form and
// writes. The early returns therefore leave the button usable.
QCoro::Task<void> CustomRoleEditorSheet::save()
{
    if (saving_)
        co_return;
    QPointer<CustomRoleEditorSheet> self(this);
    // A true result means there is a complaint, matching the validator that returns text for a bad
    // name, so this stops on an invalid name.
    if (name_->validate())
        co_return;
    // A role without any permission is refused here, before any connection check or write.
    if (permissions_.isEmpty()) {
        AppNotification::warning(this, tr2("Select at least one permission.", "Chagua angalau ruhusa moja."));
        co_return;
    }
    if (!co_await OnlineGuard::ensureOnline(QPointer<QObject>(this)) || !self)
        co_return;
    // Cleared again only on failure. After a success the sheet closes, so the button is left
    // disabled.
    saving_ = true;
    saveButton_->setEnabled(false);
    saveButton_->setText(tr2("Saving…", "Inahifadhi…"));
    // Fetched before the write, so the final message has an overlay that does not depend on this
    // sheet.
    QPointer<OverlayHost> root = OverlayHost::root();
    // Kept as a local because the field can still be edited during the write; the message then
    // names the role as it was saved.
    const QString name = name_->text().trimmed();
    const std::shared_ptr<TeamOperations> ops = container_.read(teamOperationsProvider);
    // An empty editing_ asks for a new role, a filled one for an update of that role. The toggle
    // becomes the data scope: on is own, off is all.
    const TeamWriteResult result = co_await ops->saveCustomRole(
        editing_, name, permissions_, ownRecords_ ? DataScope::own : DataScope::all);
    if (!result.ok()) {
        // The lines below touch the sheet's own members, so they must not run if it was closed
        // during the write.
        if (!self)
            co_return;
        // Unlocks the form and restores the label that "Saving…" replaced. The entries are
        // untouched, so the user can simply press again.
        saving_ = false;
        saveButton_->setEnabled(true);
        saveButton_->setText(editing_ ? tr2("Save Changes", "Hifadhi Mabadiliko") : tr2("Create Role", "Tengeneza Jukumu"));
        AppNotification::showVia(root, tr2("Could not save role. Please try again.", "Imeshindwa kuhifadhi jukumu. Jaribu tena."),
            toastOf(AppNotificationType::error));
        co_return;
    }
    // Put together from pieces because the name and the count sit inside sentences whose wording
    // differs by language. Editing "Driver" with 3 members refreshed gives "Driver" role updated —
    // 3 member(s) refreshed; with 0 the count is left out, and a new role says created.
    QString text;
    if (!editing_)
        text = tr2("\"", "Jukumu la \"") + name + tr2("\" role created.", "\" limetengenezwa.");
    else if (result.refreshed != 0)
        text = tr2("\"", "Jukumu la \"") + name
            + tr2("\" role updated — ", "\" limesasishwa — wanachama ") + QString::number(result.refreshed)
            + tr2(" member(s) refreshed.", " wamesasishwa.");
    else
        text = tr2("\"", "Jukumu la \"") + name + tr2("\" role updated.", "\" limesasishwa.");
    // Closes the editor before the message appears, so the message is sent through root and not
    // through this sheet.
    if (self)
        OverlayEntry::closeOf(self);
    AppNotification::showVia(root, text, toastOf(AppNotificationType::success));
}

} // namespace kivora
