/*
 * Builds the form for adding a team member and carries its entries through to the write. The role
 * choice lives in pending_ and ownRecords_: the picker, the permission editor and the toggle
 * change these two, then renderRole() redraws the role part of the form from them. save()
 * validates, checks the connection, copies the entries into an invite and awaits the write, after
 * which it closes the sheet or makes the button usable again. Both coroutines can outlive the
 * sheet, so they test a QPointer after a wait before they touch a member.
 */
#include "features/team/presentation/widgets/invite_member_sheet.h"

#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/state/provider_container.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/team/data/team_operations.h"
#include "features/team/presentation/widgets/role_picker_sheet.h"
#include "features/team/presentation/widgets/team_phone_field.h"
#include "features/team/presentation/widgets/team_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/sheet_scroll_area.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

const QColor kNavy = QColor::fromRgba(AppColors::navy);
const QColor kGrey = QColor::fromRgba(AppColors::muted);

// A plain widget that reports a left-button release through a callback, which spares it a signal
// and the Q_OBJECT macro. The callback is tested first because calling an empty std::function
// throws.
class TapArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && onTap)
            onTap();
    }
};

} // namespace

InviteMemberSheet::InviteMemberSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("inviteMemberSheet"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The id
    // selector below keeps the white and its rule from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding); // fills a side panel
    setStyleSheet(QStringLiteral("#inviteMemberSheet { background: white; }"));
    // The form starts as a cashier with that role's default permissions. Role and permissions must
    // be set together, since save() sends both as they stand.
    pending_.role = TeamRole::cashier;
    pending_.permissions = TeamRoles::defaultPermissionsFor(TeamRole::cashier);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(10);
    column->addWidget(new SheetHandle(content));
    QLabel* title = makeTextLabel(tr2("Add Team Member", "Ongeza Mwanachama"), 20, QFont::Bold, kNavy, content);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* subtitle = makeTextLabel(tr2("Invite someone to join your business team.",
                                         "Mkaribishe mtu kujiunga na timu yako ya biashara."),
        13, QFont::Normal, kGrey, content);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    column->addWidget(teamSectionLabel(tr2("Member Details", "Maelezo ya Mwanachama"), content));
    name_ = new OnboardingField(QStringLiteral("inviteName"), tr2("Full Name *", "Jina Kamili *"),
        tr2("Enter full name", "Ingiza jina kamili"), content);
    name_->setPrefixIcon(QStringLiteral("person"));
    name_->setAutofocus(true);
    // Gives the error text, or nullopt when the name will do. Trimming makes a name of blanks
    // count as missing, in line with save(), which sends the trimmed text.
    name_->setValidator([](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return tr2("Name is required.", "Jina linahitajika.");
        return std::nullopt;
    });
    PageTour::setTarget(name_, QStringLiteral("invite_tour_name"));
    column->addWidget(name_);
    phoneRow_ = new TeamPhoneField(QStringLiteral("invitePhone"), tr2("Phone Number *", "Namba ya Simu *"), content);
    // The row owns the composed number that save() reads; the inner field is kept because the tour
    // needs its line edit.
    phone_ = phoneRow_->field();
    PageTour::setTarget(phoneRow_, QStringLiteral("invite_tour_phone"));
    column->addWidget(phoneRow_);

    column->addWidget(teamSectionLabel(tr2("Role", "Jukumu"), content));
    auto* card = new TapArea(content);
    roleCard_ = card;
    card->setObjectName(QStringLiteral("inviteRoleButton"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("#inviteRoleButton { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without a holder.
    card->onTap = [this] { pickRole(); };
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 10, 12, 10);
    cardRow->setSpacing(12);
    roleIcon_ = new QLabel(card);
    roleIcon_->setFixedSize(38, 38);
    roleIcon_->setAlignment(Qt::AlignCenter);
    cardRow->addWidget(roleIcon_);
    auto* roleTexts = new QVBoxLayout;
    roleTexts->setSpacing(2);
    roleName_ = makeTextLabel({}, 14, QFont::Bold, kNavy, card);
    roleDescription_ = makeTextLabel({}, 12, QFont::Normal, kGrey, card);
    roleDescription_->setWordWrap(true);
    roleTexts->addWidget(roleName_);
    roleTexts->addWidget(roleDescription_);
    cardRow->addLayout(roleTexts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(MaterialIcons::pixmap(QStringLiteral("chevron_right"), 20, QColor(0x94, 0xA3, 0xB8)));
    cardRow->addWidget(chevron);
    column->addWidget(card);

    permissionsCaption_ = teamSectionLabel(tr2("Permissions", "Ruhusa"), content);
    column->addWidget(permissionsCaption_);
    editor_ = new PermissionEditor(content);
    // The edited set goes into pending_ first, because renderRole() writes pending_.permissions
    // back into the editor and would otherwise restore the old choice.
    editor_->onChanged = [this](const PermissionSet& next) {
        pending_.permissions = next;
        renderRole();
    };
    column->addWidget(editor_);
    summary_ = new PermissionSummary(content);
    column->addWidget(summary_);
    savedNote_ = makeTextLabel({}, 12, QFont::Normal, kGrey, content);
    savedNote_->setWordWrap(true);
    column->addWidget(savedNote_);
    toggle_ = new OwnRecordsToggle(content);
    // The toggle has its own field beside pending_, so the choice survives a change to another
    // built-in role.
    toggle_->onChanged = [this](bool on) {
        ownRecords_ = on;
        renderRole();
    };
    column->addWidget(toggle_);

    notes_ = new OnboardingField(QStringLiteral("inviteNotes"), tr2("Notes (optional)", "Maelezo (hiari)"),
        tr2("Any extra info...", "Maelezo ya ziada..."), content);
    notes_->setPrefixIcon(QStringLiteral("notes"));
    column->addWidget(notes_);

    saveButton_ = new QPushButton(tr2("Add to Team", "Ongeza kwenye Timu"), content);
    saveButton_->setObjectName(QStringLiteral("addToTeamButton"));
    saveButton_->setFixedHeight(52);
    saveButton_->setCursor(Qt::PointingHandCursor);
    PageTour::setTarget(saveButton_, QStringLiteral("invite_tour_save"));
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton_);
    column->addStretch(1);

    auto* area = new SheetScrollArea(content, this);
    outer->addWidget(area);
    // Must come after the widgets above exist: it fills the icon, the texts, the editor, the
    // summary, the note and the toggle, whose pointers have no value before that.
    renderRole();
}

void InviteMemberSheet::open(QWidget* context, ProviderContainer& container)
{
    // The factory captures a pointer by value instead of a reference to the parameter. The sheet
    // keeps a reference to the same container, which therefore has to outlive it.
    ProviderContainer* c = &container;
    openAppSheet(context, [c]() -> QWidget* { return new InviteMemberSheet(*c); });
}

void InviteMemberSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once in its life, for example after being hidden, so the
    // flag limits the tour request to one for this sheet.
    if (tourAsked_)
        return;
    tourAsked_ = true;
    TourStep name;
    // The target names must match those given to PageTour::setTarget() in the constructor, or a
    // step has no widget to point at.
    name.target = QStringLiteral("invite_tour_name");
    name.title = tr2("Enter Their Name", "Weka Jina Lao");
    name.description = tr2("Type their full name here.", "Andika jina lao kamili hapa.");
    name.inputController = name_->lineEdit();
    TourStep phone;
    phone.target = QStringLiteral("invite_tour_phone");
    phone.title = tr2("Add Their Phone", "Ongeza Namba Yao");
    phone.description = tr2("Their phone number here — this is what they use to sign in.",
        "Namba yao ya simu hapa — hii ndiyo watakayoitumia kuingia.");
    phone.inputController = phone_->lineEdit();
    TourStep send;
    send.target = QStringLiteral("invite_tour_save");
    send.title = tr2("Send the Invite", "Tuma Mwaliko");
    send.description = tr2("Pick a role above, then tap here to invite them.",
        "Chagua wadhifa hapo juu, kisha bonyeza hapa kuwaalika.");
    PageTour::maybeAutoStart(this, TourKeys::inviteMember, { name, phone, send });
}

void InviteMemberSheet::applySelection(const RoleSelection& selection)
{
    // The scope follows the selection only for a saved custom role, whose data scope replaces the
    // toggle's value. Pick a saved role with DataScope::own and ownRecords_ turns true; pick a
    // cashier next and it stays true, now with the toggle visible again so it can be changed.
    pending_.apply(selection);
    if (selection.customRole)
        ownRecords_ = selection.customRole->dataScope() == DataScope::own;
    renderRole();
}

void InviteMemberSheet::renderRole()
{
    const bool sw = LocalizationService::isSwahili();
    // Three cases come out of pending_. A built-in role shows its own icon and texts with a
    // read-only summary, TeamRole::custom without a saved role shows the editor, and a saved role
    // shows its name, a summary and a note.
    const TeamRole role = pending_.role;
    const QColor accent = QColor::fromRgba(RolePresentation::accent(role));
    setTintedIcon(roleIcon_, pending_.customRole ? QStringLiteral("badge") : RolePresentation::icon(role), accent);
    if (pending_.customRole) {
        roleName_->setText(pending_.customRole->name());
        roleDescription_->setText(tr2("Saved custom role", "Jukumu maalum lililohifadhiwa"));
    } else {
        roleName_->setText(RolePresentation::label(role, sw));
        roleDescription_->setText(RolePresentation::description(role, sw));
    }
    // A saved role is excluded even if its role value is custom, since its permissions belong to
    // the saved role and are not edited here.
    const bool editable = role == TeamRole::custom && !pending_.customRole;
    permissionsCaption_->setVisible(editable || pending_.customRole);
    editor_->setVisible(editable);
    if (editable)
        editor_->setPermissions(pending_.permissions);
    summary_->setVisible(!editable);
    // A saved role passes its own permission set, while a built-in role passes no set and is
    // identified by the role alone. In the editable case neither branch runs, and the hidden
    // summary keeps what it had.
    if (pending_.customRole)
        summary_->setPermissions(TeamRole::custom, pending_.customRole->permissions());
    else if (!editable)
        summary_->setPermissions(role, std::nullopt);
    savedNote_->setVisible(pending_.customRole.has_value());
    if (pending_.customRole) {
        const QString n = pending_.customRole->name();
        savedNote_->setText(tr2("From the \"", "Kutoka jukumu la \"") + n
            + tr2("\" role. Edit the role to change these.", "\". Hariri jukumu kubadilisha ruhusa hizi."));
    }
    // A saved role brings its own scope, so the toggle is hidden for it. The value is still set,
    // which keeps the toggle in step with ownRecords_ when it returns.
    toggle_->setVisible(!pending_.customRole);
    toggle_->setOn(ownRecords_);
}

QCoro::Task<void> InviteMemberSheet::pickRole()
{
    // The sheet may be destroyed while the picker is open. The QPointer then turns null, and the
    // answer is dropped instead of being applied to a dead object.
    QPointer<InviteMemberSheet> self(this);
    // The id of the saved role tells the picker which entry is the current one; nullopt means that
    // a built-in role or the free custom one is chosen.
    const std::optional<QString> marked
        = pending_.customRole ? std::optional<QString>(pending_.customRole->id()) : std::nullopt;
    const std::optional<RoleSelection> answer = co_await RolePickerSheet::pick(this, container_, pending_.role, marked);
    // An empty answer leaves the selection as it was.
    if (self && answer)
        self->applySelection(*answer);
}

QCoro::Task<void> InviteMemberSheet::save()
{
    // Turns a call away while the write of an earlier one is running. After a success the flag
    // stays set, as the sheet is closing.
    if (saving_)
        co_return;
    QPointer<InviteMemberSheet> self(this);
    // Both fields are asked before the return, so a bad name does not keep the phone number from
    // being checked in the same press.
    const bool nameBad = name_->validate().has_value();
    const std::optional<QString> composed = phoneRow_->composed();
    if (nameBad || !composed)
        co_return;
    const QString name = name_->text().trimmed();
    const QString phone = *composed;
    // The order matters: self is tested after the wait has ended, because the sheet may have gone
    // during it. Without a connection the function ends here with the entries untouched.
    if (!co_await OnlineGuard::ensureOnline(QPointer<QObject>(this)) || !self)
        co_return;
    saving_ = true;
    saveButton_->setEnabled(false);
    saveButton_->setText(tr2("Adding…", "Inaongeza…"));
    // Taken before the write so that the result can be announced after the sheet has closed. It is
    // a QPointer because the host, too, could go away during the wait.
    QPointer<OverlayHost> root = OverlayHost::root();

    // The invite is a local copy, so the running write does not depend on the sheet or its fields.
    // Name and phone are the values checked above; role, permissions, scope and notes are read
    // now, after the connection check.
    TeamOperations::Invite invite;
    invite.name = name;
    invite.phone = phone;
    invite.role = pending_.role;
    invite.permissions = pending_.permissions;
    invite.ownRecordsOnly = ownRecords_;
    invite.savedRole = pending_.customRole;
    invite.notes = notes_->text().trimmed();
    // The shared pointer sits in the coroutine's frame and keeps the operations object alive until
    // the write returns, even if the sheet is destroyed meanwhile.
    const std::shared_ptr<TeamOperations> ops = container_.read(teamOperationsProvider);
    const TeamWriteResult result = co_await ops->invite(invite);
    // The member has been added whether or not the sheet still exists, so the message is sent in
    // both cases and just the closing depends on self. The text uses the local name for the same
    // reason.
    if (result.ok()) {
        if (self)
            OverlayEntry::closeOf(self);
        AppNotification::showVia(root, name + tr2(" added to the team!", " ameongezwa kwenye timu!"),
            toastOf(AppNotificationType::success));
        co_return;
    }
    // From here on the code touches the sheet's button and flag, so a failure that arrives after
    // the sheet has gone ends without a message.
    if (!self)
        co_return;
    // Undoes the busy state while leaving the fields and the role alone, so the same entries can
    // be corrected or sent again.
    saving_ = false;
    saveButton_->setEnabled(true);
    saveButton_->setText(tr2("Add to Team", "Ongeza kwenye Timu"));
    // A taken number is something the user can correct, so it is shown as information and not as
    // an error. The remaining failures share the error style, with a separate text for a timeout.
    if (result.status == TeamWriteStatus::phoneTaken) {
        AppNotification::info(self, tr2("This phone number already belongs to a Kivora account. Use a different number for this team member.",
                                        "Namba hii ya simu inatumika kwenye akaunti nyingine ya Kivora. Tumia namba tofauti kwa mwanachama huyu."));
        co_return;
    }
    AppNotification::showVia(root,
        result.status == TeamWriteStatus::timedOut
            ? tr2("Your connection is too weak to add a team member right now. Try again on a stronger connection.",
                "Muunganisho wako ni dhaifu kuongeza mwanachama sasa. Jaribu tena kwenye muunganisho imara zaidi.")
            : tr2("Could not add team member. Please try again.", "Imeshindikana kuongeza mwanachama. Jaribu tena."),
        toastOf(AppNotificationType::error));
}

} // namespace kivora
