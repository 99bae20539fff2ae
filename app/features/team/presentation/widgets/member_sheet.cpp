/*
 * Builds the sheet for one team member once, then drives it from two records and a few flags.
 * member_ is the member as last saved and pending_ is the role edit in progress. Taps flip an open
 * flag or change pending_, then call render or renderRolePanel, which work out again what is
 * shown. Writes are coroutines that go through TeamOperations: each awaits the answer and checks
 * that the sheet still exists before touching it. On success they either replace member_ and
 * render again or, for a removal, close the sheet. A details, role or status write called while
 * saving_ is set returns at once.
 */
#include "features/team/presentation/widgets/member_sheet.h"

#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/team/data/team_member_removal.h"
#include "features/team/data/team_operations.h"
#include "features/team/presentation/widgets/role_picker_sheet.h"
#include "features/team/presentation/widgets/team_phone_field.h"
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
#include "phone/phone_number_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

// fromRgba keeps the alpha byte of the constant, which the plain QColor(QRgb) constructor would
// ignore.
const QColor kNavy = QColor::fromRgba(AppColors::navy);
const QColor kGrey = QColor::fromRgba(AppColors::muted);

// Shared by both save buttons. The paler disabled colours are what the user sees while
// setSaving(true) holds.
QString saveButtonStyle()
{
    return QStringLiteral("QPushButton { background: #FFC107; color: #0D1B3E; border: none; border-radius: 10px;"
                          " font-weight: 700; min-height: 44px; max-height: 44px; }"
                          "QPushButton:disabled { background: #FDE68A; color: #64748B; }");
}

} // namespace

// Creates every widget up front, including those this viewer may not use; render then decides
// which are visible. A new section therefore needs its widgets here and its visibility rule in
// render.
MemberSheet::MemberSheet(ProviderContainer& container, TeamMember member, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , member_(std::move(member))
{
    setObjectName(QStringLiteral("memberSheet"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // #memberSheet selector below keeps the white from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding); // fills a side panel
    setStyleSheet(QStringLiteral("#memberSheet { background: white; }"));
    // The role edit starts from what the member holds now, so saving after one change keeps the
    // rest. This reads member_, not the parameter, which has already been moved from.
    // pending_.customRole stays empty until a saved role is picked.
    pending_.role = member_.role();
    pending_.permissions = member_.customPermissions();
    pending_.scope = member_.dataScope();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new SheetHandle(this));
    auto* header = new QWidget(this);
    auto* headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(20, 4, 20, 12);
    headRow->setSpacing(12);
    avatar_ = new QLabel(header);
    avatar_->setFixedSize(52, 52);
    avatar_->setAlignment(Qt::AlignCenter);
    headRow->addWidget(avatar_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = makeTextLabel({}, 17, QFont::Bold, kNavy, header);
    name_->setObjectName(QStringLiteral("memberNameLabel"));
    roleLine_ = makeTextLabel({}, 13, QFont::DemiBold, kNavy, header);
    phone_ = makeTextLabel({}, 12, QFont::Normal, kGrey, header);
    phone_->setObjectName(QStringLiteral("memberPhoneLabel"));
    email_ = makeTextLabel({}, 12, QFont::Normal, kGrey, header);
    texts->addWidget(name_);
    texts->addWidget(roleLine_);
    texts->addWidget(phone_);
    texts->addWidget(email_);
    headRow->addLayout(texts, 1);
    // An empty holder: render puts a fresh status badge in it each time, so the header layout
    // itself never has to change.
    badgeSlot_ = new QWidget(header);
    new QHBoxLayout(badgeSlot_);
    badgeSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(badgeSlot_, 0, Qt::AlignTop);
    outer->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    outer->addWidget(divider);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(10);

    // Details of a member not yet joined.
    detailsCard_ = new TeamActionCard(QStringLiteral("edit"), 0xFF1A6E8A, tr2("Edit Details", "Hariri Maelezo"),
        tr2("Name and phone number", "Jina na namba ya simu"), content);
    detailsCard_->setObjectName(QStringLiteral("editDetailsCard"));
    // The flag is the only record of whether the panel is open; render derives both the panel's
    // visibility and the arrow from it. The role and permissions cards work the same way.
    detailsCard_->onTap = [this] {
        detailsOpen_ = !detailsOpen_;
        render();
    };
    column->addWidget(detailsCard_);
    detailsPanel_ = new QWidget(content);
    auto* details = new QVBoxLayout(detailsPanel_);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(8);
    nameField_ = new OnboardingField(QStringLiteral("memberName"), tr2("Full Name", "Jina Kamili"),
        tr2("Enter full name", "Ingiza jina kamili"), detailsPanel_);
    nameField_->setPrefixIcon(QStringLiteral("person"));
    nameField_->lineEdit()->setText(member_.name());
    phoneRow_ = new TeamPhoneField(QStringLiteral("memberPhone"), tr2("Phone Number", "Namba ya Simu"), detailsPanel_);
    phoneRow_->setStored(member_.phone());
    phoneField_ = phoneRow_->field();
    saveDetailsButton_ = new QPushButton(tr2("Save Details", "Hifadhi Maelezo"), detailsPanel_);
    saveDetailsButton_->setObjectName(QStringLiteral("saveDetailsButton"));
    saveDetailsButton_->setFixedHeight(44);
    saveDetailsButton_->setStyleSheet(saveButtonStyle());
    saveDetailsButton_->setCursor(Qt::PointingHandCursor);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The same holds for the other handlers that start a coroutine.
    connect(saveDetailsButton_, &QPushButton::clicked, this, [this] { saveDetails(); });
    details->addWidget(nameField_);
    details->addWidget(phoneRow_);
    details->addWidget(saveDetailsButton_);
    column->addWidget(detailsPanel_);

    // Role.
    roleCard_ = new TeamActionCard(QStringLiteral("swap_horiz"), 0xFF0D1B3E, tr2("Change Role", "Badilisha Jukumu"), {}, content);
    roleCard_->setObjectName(QStringLiteral("changeRoleButton"));
    roleCard_->onTap = [this] {
        roleOpen_ = !roleOpen_;
        render();
    };
    column->addWidget(roleCard_);
    rolePanel_ = new QWidget(content);
    auto* role = new QVBoxLayout(rolePanel_);
    role->setContentsMargins(0, 0, 0, 0);
    role->setSpacing(8);
    rolePicker_ = new RolePickerButton(rolePanel_);
    rolePicker_->onTap = [this] { pickPendingRole(); };
    role->addWidget(rolePicker_);
    roleEditor_ = new PermissionEditor(rolePanel_);
    // pending_ owns the permission set and the editor only shows it: the new set is stored first,
    // then renderRolePanel hands it back to the editor. Nothing reaches the cloud until Save Role
    // is pressed.
    roleEditor_->onChanged = [this](const PermissionSet& next) {
        pending_.permissions = next;
        renderRolePanel();
    };
    role->addWidget(roleEditor_);
    roleToggle_ = new OwnRecordsToggle(rolePanel_);
    // On means the member sees only their own records (DataScope::own), off means DataScope::all.
    roleToggle_->onChanged = [this](bool on) {
        pending_.scope = on ? DataScope::own : DataScope::all;
        renderRolePanel();
    };
    role->addWidget(roleToggle_);
    roleSummary_ = new PermissionSummary(rolePanel_);
    role->addWidget(roleSummary_);
    saveRoleButton_ = new QPushButton(tr2("Save Role", "Hifadhi Jukumu"), rolePanel_);
    saveRoleButton_->setObjectName(QStringLiteral("saveRoleButton"));
    saveRoleButton_->setFixedHeight(44);
    saveRoleButton_->setStyleSheet(saveButtonStyle());
    saveRoleButton_->setCursor(Qt::PointingHandCursor);
    connect(saveRoleButton_, &QPushButton::clicked, this, [this] { savePendingRole(); });
    role->addWidget(saveRoleButton_);
    column->addWidget(rolePanel_);

    // Permissions, for every viewer.
    permissionsCard_ = new TeamActionCard(QStringLiteral("lock"), 0xFF1A6E8A, tr2("Permissions", "Ruhusa"), {}, content);
    permissionsCard_->setObjectName(QStringLiteral("memberPermissionsCard"));
    permissionsCard_->onTap = [this] {
        permissionsOpen_ = !permissionsOpen_;
        render();
    };
    column->addWidget(permissionsCard_);
    permissionsPanel_ = new PermissionSummary(content);
    column->addWidget(permissionsPanel_);

    // Status and removal.
    suspendCard_ = new TeamActionCard(QStringLiteral("pause_circle"), 0xFFD97706, tr2("Suspend Member", "Zuia Mwanachama"),
        tr2("Temporarily revoke access", "Zuia ufikiaji kwa muda"), content);
    suspendCard_->setObjectName(QStringLiteral("suspendMemberButton"));
    // Sends the status field alone, so role and permissions are not part of this write. When the
    // returned member says "suspended", render hides this card and shows the activate card
    // instead.
    suspendCard_->onTap = [this] { updateMember({ { QStringLiteral("status"), QStringLiteral("suspended") } }); };
    column->addWidget(suspendCard_);
    activateCard_ = new TeamActionCard(QStringLiteral("play_circle"), 0xFF059669, tr2("Activate Member", "Wezesha Mwanachama"),
        tr2("Restore access", "Rudisha ufikiaji"), content);
    activateCard_->setObjectName(QStringLiteral("activateMemberButton"));
    activateCard_->onTap = [this] { updateMember({ { QStringLiteral("status"), QStringLiteral("active") } }); };
    column->addWidget(activateCard_);
    removeCard_ = new TeamActionCard(QStringLiteral("person_remove"), 0xFFDC2626, tr2("Remove Member", "Ondoa Mwanachama"),
        tr2("Permanently remove from team", "Ondoa kabisa kutoka timu"), content);
    removeCard_->setObjectName(QStringLiteral("removeMemberButton"));
    removeCard_->onTap = [this] { removeMember(); };
    column->addWidget(removeCard_);
    column->addStretch(1);

    auto* area = new SheetScrollArea(content, this);
    outer->addWidget(area, 1);

    // Ownership can change while the sheet is open. render reads it afresh, so the owner's cards
    // appear or vanish without reopening. The direct call after it does the first fill of labels
    // and visibility.
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) { render(); });
    render();
}

void MemberSheet::open(QWidget* context, ProviderContainer& container, const TeamMember& member)
{
    // The builder keeps a pointer to the container and its own copy of the member, so it does not
    // depend on the caller's member object. The container must outlive the sheet, which holds a
    // reference to it.
    ProviderContainer* c = &container;
    openAppSheet(context, [c, member]() -> QWidget* { return new MemberSheet(*c, member); });
}

// Brings every label, card and panel in line with member_, the open flags and the current
// ownership; it can be called at any time. It leaves the name and phone inputs alone, so
// half-typed details survive a repaint caused by a permission change or another card.
void MemberSheet::render()
{
    const bool sw = LocalizationService::isSwahili();
    owner_ = container_.read(permissionServiceProvider).isOwner();
    const QColor roleColour = QColor::fromRgba(TeamRoles::color(member_.role()));
    avatar_->setText(member_.initials());
    // The radius of 26 is half of the fixed 52 by 52 size, which makes the square label a circle.
    // The fill is the role colour at 12% opacity, the initials use it in full.
    avatar_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 26px; font-size: 18px; font-weight: 700;")
                               .arg(AppColors::cssOpacity(roleColour.rgba(), 0.12), roleColour.name()));
    name_->setText(member_.name());
    roleLine_->setText(member_.roleLabel(sw));
    // The palette has to be copied, changed and set again; changing the copy alone would not
    // recolour the label.
    QPalette rp = roleLine_->palette();
    rp.setColor(QPalette::WindowText, roleColour);
    roleLine_->setPalette(rp);
    phone_->setText(PhoneNumberUtils::display(member_.phone()));
    // Visibility is judged on the stored number, not on the formatted text, and a number of spaces
    // only counts as none.
    phone_->setVisible(!member_.phone().trimmed().isEmpty());
    email_->setText(member_.email());
    email_->setVisible(!member_.email().isEmpty());
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
    // Without this loop each render would add one more badge beside the old one.
    while (QLayoutItem* item = badgeSlot_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    badgeSlot_->layout()->addWidget(new MemberStatusBadge(member_.status(), badgeSlot_));

    // Details can be edited only by the owner and only while the member is pending. The panel
    // repeats both conditions, so a detailsOpen_ left true cannot show it once the status has
    // moved on.
    const bool pending = member_.status() == QLatin1String("pending");
    detailsCard_->setVisible(owner_ && pending);
    detailsCard_->setTrailingIcon(detailsOpen_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    detailsPanel_->setVisible(owner_ && pending && detailsOpen_);
    roleCard_->setVisible(owner_);
    roleCard_->setSubtitle(member_.roleLabel(sw));
    roleCard_->setTrailingIcon(roleOpen_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    rolePanel_->setVisible(owner_ && roleOpen_);
    // A custom role counts the member's own set, any other role counts its default set. A custom
    // member holding 5 permissions reads "5 active", whatever the defaults for that role are.
    const int held = member_.role() == TeamRole::custom ? int(member_.customPermissions().size())
                                                        : int(TeamRoles::defaultPermissionsFor(member_.role()).size());
    permissionsCard_->setSubtitle(QString::number(held) + QLatin1Char(' ') + tr2("active", "amilifu"));
    permissionsCard_->setTrailingIcon(permissionsOpen_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    permissionsPanel_->setVisible(permissionsOpen_);
    // The explicit set is passed only for a custom role; for the others nullopt leaves the role
    // alone to say what is held.
    permissionsPanel_->setPermissions(member_.role(),
        member_.role() == TeamRole::custom ? std::optional<PermissionSet>(member_.customPermissions()) : std::nullopt);
    // The status tests exclude each other, so at most one of these two cards shows, and a pending
    // member gets neither.
    suspendCard_->setVisible(owner_ && member_.status() == QLatin1String("active"));
    activateCard_->setVisible(owner_ && member_.status() == QLatin1String("suspended"));
    removeCard_->setVisible(owner_);
    renderRolePanel();
}

// Shows pending_ in one of three shapes. A picked saved role shows a read-only summary, without
// editor or toggle. A custom role with no saved role picked shows the editor and the toggle. Any
// other role shows the toggle alone.
void MemberSheet::renderRolePanel()
{
    // The name of a picked saved role wins. The member's own role name is used only while the
    // pending role equals the held one, so choosing a different role does not keep the old name on
    // the button.
    std::optional<QString> name;
    if (pending_.customRole)
        name = pending_.customRole->name();
    else if (pending_.role == member_.role())
        name = member_.customRoleName();
    rolePicker_->setRole(pending_.role, name);
    const bool perMember = pending_.role == TeamRole::custom && !pending_.customRole;
    roleEditor_->setVisible(perMember);
    if (perMember)
        roleEditor_->setPermissions(pending_.permissions);
    roleToggle_->setVisible(!pending_.customRole);
    roleToggle_->setOn(pending_.scope == DataScope::own);
    roleSummary_->setVisible(pending_.customRole.has_value());
    if (pending_.customRole)
        roleSummary_->setPermissions(TeamRole::custom, pending_.customRole->permissions());
}

// The flag and the buttons change together. The status cards are not disabled; a tap on them
// during a save is turned away by the saving_ test in updateMember.
void MemberSheet::setSaving(bool saving)
{
    saving_ = saving;
    saveDetailsButton_->setEnabled(!saving);
    saveRoleButton_->setEnabled(!saving);
    rolePicker_->setEnabled(!saving);
}

// Opens the picker and stores the answer in pending_ only; savePendingRole does the writing.
QCoro::Task<void> MemberSheet::pickPendingRole()
{
    QPointer<MemberSheet> self(this);
    // Decides which saved role the picker marks: one picked here but not yet saved goes before the
    // one the member already holds.
    const std::optional<QString> marked = pending_.customRole ? std::optional<QString>(pending_.customRole->id())
                                                              : member_.customRoleId();
    const std::optional<RoleSelection> answer = co_await RolePickerSheet::pick(this, container_, pending_.role, marked);
    // The sheet may have been destroyed while the picker was open, so self is tested before any
    // member is touched. An empty answer means the picker closed without a choice, and pending_
    // stays as it was.
    if (!self || !answer)
        co_return;
    // Records that the role was chosen and not just carried over from the member. savePendingRole
    // needs the difference, and pending_.fields receives it too.
    rolePicked_ = true;
    pending_.apply(*answer);
    renderRolePanel();
}

// Turns the pending role into the fields to write and passes them to updateMember. For a member
// with a saved role and no new pick it only closes the panel and writes nothing.
void MemberSheet::savePendingRole()
{
    if (saving_)
        return;
    if (!rolePicked_ && member_.customRoleId()) {
        // A saved role's holder changes role only by picking one.
        roleOpen_ = false;
        render();
        return;
    }
    updateMember(pending_.fields(rolePicked_));
}

// Common path for role and status writes. The fields are taken by value because the coroutine
// needs them after the caller has returned.
QCoro::Task<void> MemberSheet::updateMember(QVariantMap fields)
{
    if (saving_)
        co_return;
    QPointer<MemberSheet> self(this);
    setSaving(true);
    // Taken before the await, so the toast has an overlay to go to that does not depend on this
    // sheet. The shared pointer below likewise keeps the operations object alive until the write
    // has answered.
    QPointer<OverlayHost> root = OverlayHost::root();
    const std::shared_ptr<TeamOperations> ops = container_.read(teamOperationsProvider);
    const TeamWriteResult result = co_await ops->updateMember(member_, fields);
    if (!self)
        co_return;
    setSaving(false);
    if (!result.ok()) {
        AppNotification::showVia(root, tr2("Could not update role. Please try again.", "Imeshindikana kusasisha jukumu. Jaribu tena."),
            toastOf(AppNotificationType::error));
        co_return;
    }
    // An ok result is expected to carry the member, which is dereferenced unchecked. Any
    // successful write through here, a status change included, closes the role panel and drops the
    // picked saved role.
    member_ = *result.member;
    pending_.customRole.reset();
    roleOpen_ = false;
    render();
}

// Checks run from cheapest to dearest: a name, a usable phone number, a real change, a connection,
// and only then the write. Each failed check returns with the panel and the typed text untouched.
QCoro::Task<void> MemberSheet::saveDetails()
{
    if (saving_)
        co_return;
    QPointer<MemberSheet> self(this);
    const QString name = nameField_->text().trimmed();
    if (name.isEmpty()) {
        AppNotification::info(this, tr2("Name is required.", "Jina linahitajika."));
        co_return;
    }
    // No value means the phone input gives no usable number, so nothing is written.
    const std::optional<QString> composed = phoneRow_->composed();
    if (!composed)
        co_return;
    const QString phone = *composed;
    // Compares the trimmed name and the composed number with the saved ones. Typing " Asha " over
    // "Asha" with the same number counts as no change: the panel closes and no write is made.
    if (name == member_.name() && phone == member_.phone()) {
        detailsOpen_ = false;
        render();
        co_return;
    }
    // self is tested after the await, because the sheet can go away while the connection is
    // checked. The saving state is set only after this, so an offline return never leaves the
    // buttons disabled.
    if (!co_await OnlineGuard::ensureOnline(QPointer<QObject>(this)) || !self)
        co_return;
    setSaving(true);
    QPointer<OverlayHost> root = OverlayHost::root();
    const std::shared_ptr<TeamOperations> ops = container_.read(teamOperationsProvider);
    const TeamWriteResult result = co_await ops->saveDetails(member_, name, phone);
    if (!self)
        co_return;
    setSaving(false);
    // Tested before the general failure so that the user learns the number is the cause. The panel
    // stays open for another one to be typed.
    if (result.status == TeamWriteStatus::phoneTaken) {
        AppNotification::info(self, tr2("This phone number already belongs to a Kivora account. Use a different number for this team member.",
                                        "Namba hii ya simu inatumika kwenye akaunti nyingine ya Kivora. Tumia namba tofauti kwa mwanachama huyu."));
        co_return;
    }
    if (!result.ok()) {
        AppNotification::showVia(root, tr2("Could not update details. Please try again.", "Imeshindikana kusasisha maelezo. Jaribu tena."),
            toastOf(AppNotificationType::error));
        co_return;
    }
    member_ = *result.member;
    detailsOpen_ = false;
    render();
    AppNotification::success(self, tr2("Details updated.", "Maelezo yamesasishwa."));
}

// Asks first, then checks the connection, then removes. It works on a copy of the member, since
// the name is still needed for the message after the sheet may have gone.
QCoro::Task<void> MemberSheet::removeMember()
{
    QPointer<MemberSheet> self(this);
    const TeamMember member = member_;
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Remove Member", "Ondoa Mwanachama"),
        tr2("Remove ", "Ondoa ") + member.name() + tr2(" from the team? This cannot be undone.", " kutoka timu? Haiwezi kurejeshwa."),
        tr2("Cancel", "Ghairi"), tr2("Remove", "Ondoa"), true);
    if (!self || !yes)
        co_return;
    if (!co_await OnlineGuard::ensureOnline(QPointer<QObject>(this)) || !self)
        co_return;
    QPointer<OverlayHost> root = OverlayHost::root();
    const std::shared_ptr<TeamOperations> ops = container_.read(teamOperationsProvider);
    const TeamWriteResult result = co_await ops->remove(member);
    // A failure is reported only while the sheet is still there. The specific error text is used
    // when the result carries an error, the general one otherwise.
    if (!result.ok()) {
        if (self)
            AppNotification::showVia(root,
                result.error ? removeMemberErrorText(result.error)
                             : tr2("Could not remove member. Please try again.", "Imeshindikana kuondoa mwanachama. Jaribu tena."),
                toastOf(AppNotificationType::error));
        co_return;
    }
    // The sheet closes before the message appears, so the message goes through the root overlay
    // and uses only locals. It is shown even if the user closed the sheet during the removal.
    if (self)
        OverlayEntry::closeOf(self);
    AppNotification::showVia(root, member.name() + tr2(" removed.", " ameondolewa."), toastOf(AppNotificationType::success));
}

} // namespace kivora
