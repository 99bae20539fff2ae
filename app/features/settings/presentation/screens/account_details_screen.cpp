/*
 * Shows the account form and moves its data between the user document and the fields. The
 * constructor builds a stack with a skeleton and the form, then starts loadProfile, which fills
 * the fields and switches to the form. Save stays disabled until a document has been loaded, and
 * saveProfile validates, writes the trimmed fields and reports the outcome. The loading and saving
 * coroutines can outlive the screen, so after each await they test a guarded pointer before
 * touching a member. The phone is only shown here and passed on to the PIN sheet.
 */
#include "features/settings/presentation/screens/account_details_screen.h"

#include "core/platform/cloud_auth.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/settings/data/account_profile_repository.h"
#include "features/settings/data/pin_change_service.h"
#include "features/settings/presentation/screens/account_details_logic.h"
#include "features/settings/presentation/widgets/change_pin_sheet.h"
#include "features/settings/presentation/widgets/settings_widgets.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcAccount, "kivora.settings.account")

QColor navy()
{
    return QColor::fromRgba(AppColors::navy);
}

QLabel* groupLabel(const QString& text, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, 12, QFont::Bold, QColor::fromRgba(AppColors::muted), parent);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    l->setFont(f);
    return l;
}

// Capitalises each word as it is typed, keeping the cursor where it was.
void capitalizeWhileTyping(QLineEdit* edit)
{
    // textEdited fires for the user's edits only, so the setText below does not call this handler
    // again, and names filled in by a load are left as stored.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString fixed = AccountDetailsLogic::capitalizeWords(text);
        if (fixed == text)
            return;
        // setText moves the cursor to the end, so the position is taken before it. Without this,
        // typing in the middle of a name would jump to its end after a correction.
        const int cursor = edit->cursorPosition();
        edit->setText(fixed);
        edit->setCursorPosition(cursor);
    });
}

// A plain widget that acts as a button: a left click released inside it, Return or Space runs the
// callback. The callback is called without a test, so it must not be empty.
class PinRow : public QWidget {
public:
    PinRow(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("changePinButton"));
        // A QWidget subclass does not paint a style sheet background by itself; without this
        // attribute the fill and border would be missing.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        // Lets the row take focus by Tab as well as by click, which keyPressEvent needs to receive
        // keys.
        setFocusPolicy(Qt::StrongFocus);
        setStyleSheet(QStringLiteral("#changePinButton { background: %1; border: 1px solid %2; border-radius: 14px; }")
                          .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* square = new QLabel(this);
        square->setFixedSize(36, 36);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(MaterialIcons::pixmap(QStringLiteral("password"), 18, navy(), devicePixelRatioF()));
        square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; border: none; }")
                                  .arg(AppColors::withAlpha(AppColors::navy, 18).name(QColor::HexArgb)));
        row->addWidget(square);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTextLabel(tr2("Change login PIN", "Badili PIN ya Kuingia"), 15, QFont::DemiBold, navy(), this));
        texts->addWidget(makeTextLabel(tr2("Your password to sign in to Kivora", "Nenosiri lako la kuingia Kivora"), 12,
            QFont::Normal, QColor::fromRgba(AppColors::muted), this));
        row->addLayout(texts, 1);
        row->addWidget(makeTrailingIcon(QStringLiteral("chevron_right"), QColor::fromRgba(AppColors::faint)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the row cancels the tap, as on an ordinary button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
            onTap_();
            return;
        }
        // Other keys go to the base class, which leaves them unaccepted so that a parent can
        // handle them.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onTap_;
};

} // namespace

AccountDetailsScreen::AccountDetailsScreen(
    ProviderContainer& container, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("accountDetailsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#accountDetailsScreen { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsTopBar(tr2("Account Details", "Maelezo ya Akaunti"), std::move(onBack), this));

    // The order of insertion matters: the skeleton is page 0 and the scrolled form page 1, and
    // loadProfile switches to the form by that number.
    stack_ = new QStackedWidget(this);
    stack_->addWidget(SkeletonForm());
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppScrollBehavior::apply(scroll);
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("accountDetailsForm"));
    form->setAttribute(Qt::WA_StyledBackground);
    form->setStyleSheet(QStringLiteral("#accountDetailsForm { background: white; }"));
    auto* f = new QVBoxLayout(form);
    f->setContentsMargins(20, 8, 20, 40);
    f->setSpacing(12);
    f->addWidget(groupLabel(tr2("Personal information", "Taarifa Binafsi"), form));
    FormField first = makeFormField(tr2("First name", "Jina la Kwanza"), QStringLiteral("person"),
        QStringLiteral("firstNameLineEdit"), form);
    FormField last = makeFormField(tr2("Last name", "Jina la Mwisho"), QStringLiteral("person"),
        QStringLiteral("lastNameLineEdit"), form);
    // The edits and error labels are kept as members because loading, validating and saving reach
    // them later; the remaining widgets are left to the layout.
    firstName_ = first.edit;
    lastName_ = last.edit;
    firstNameError_ = first.error;
    capitalizeWhileTyping(firstName_);
    capitalizeWhileTyping(lastName_);
    f->addWidget(first.box);
    f->addWidget(last.box);
    f->addSpacing(8);
    f->addWidget(groupLabel(tr2("Authentication", "Uthibitishaji"), form));
    FormField mail = makeFormField(tr2("Email", "Barua Pepe"), QStringLiteral("mail"), QStringLiteral("emailLineEdit"), form);
    email_ = mail.edit;
    // This is a hint for on-screen keyboards; the check that counts is emailError, run on Save.
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    emailError_ = mail.error;
    f->addWidget(mail.box);
    QLabel* hint = makeTextLabel(tr2("Used for password reset and important notices.",
                                     "Inatumika kwa kuweka upya nenosiri na taarifa muhimu."),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), form);
    hint->setContentsMargins(4, 0, 0, 0);
    hint->setWordWrap(true);
    f->addWidget(hint);

    auto* phoneBox = new QWidget(form);
    phoneBox->setObjectName(QStringLiteral("phoneRow"));
    phoneBox->setAttribute(Qt::WA_StyledBackground);
    phoneBox->setStyleSheet(QStringLiteral("#phoneRow { background: %1; border-radius: 14px; }")
                                .arg(AppColors::css(AppColors::paleSurface)));
    auto* phoneRow = new QHBoxLayout(phoneBox);
    phoneRow->setContentsMargins(14, 12, 14, 12);
    phoneRow->setSpacing(12);
    auto* phoneIcon = new QLabel(phoneBox);
    phoneIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("phone"), 18, QColor::fromRgba(AppColors::muted), devicePixelRatioF()));
    phoneRow->addWidget(phoneIcon);
    auto* phoneTexts = new QVBoxLayout;
    phoneTexts->setSpacing(2);
    phoneTexts->addWidget(makeTextLabel(tr2("Phone number", "Namba ya Simu"), 12, QFont::Normal,
        QColor::fromRgba(AppColors::muted), phoneBox));
    // The dash stands until a load supplies the phone. It is a label and not an edit, and
    // updateFields has no phone key, so Save never writes the number.
    phoneLabel_ = makeTextLabel(QStringLiteral("—"), 15, QFont::DemiBold, navy(), phoneBox);
    phoneLabel_->setObjectName(QStringLiteral("phoneLabel"));
    phoneTexts->addWidget(phoneLabel_);
    phoneRow->addLayout(phoneTexts, 1);
    auto* lock = new QLabel(phoneBox);
    lock->setPixmap(MaterialIcons::pixmap(QStringLiteral("lock"), 16, QColor::fromRgba(AppColors::faint), devicePixelRatioF()));
    phoneRow->addWidget(lock);
    f->addWidget(phoneBox);

    // Both callbacks below share this guarded pointer, which reads as null once the screen is
    // gone.
    QPointer<AccountDetailsScreen> self(this);
    f->addWidget(new PinRow([self] {
        if (self)
            self->openChangePinSheet();
    },
        form));
    f->addSpacing(12);
    save_ = makePrimaryButton(tr2("Save Changes", "Hifadhi Mabadiliko"), QStringLiteral("saveChangesButton"), form);
    connect(save_, &QPushButton::clicked, this, [self] {
        if (self)
            self->saveProfile();
    });
    f->addWidget(save_);
    f->addStretch(1);
    scroll->setWidget(form);
    stack_->addWidget(scroll);
    column->addWidget(stack_, 1);
    // The button state is set before the load starts, so Save cannot be pressed while the document
    // is on its way.
    updateSaveButton();
    // Must come last: the coroutine starts at once, still inside the constructor, and without a
    // user it runs to its end there, using the stack built above. The returned task is dropped and
    // the load goes on by itself.
    loadProfile();
}

void AccountDetailsScreen::updateSaveButton()
{
    // Both conditions matter: loaded_ keeps blank fields from overwriting a document that was
    // never read, and saving_ blocks a second write during the first.
    save_->setEnabled(loaded_ && !saving_);
    save_->setText(saving_ ? QStringLiteral("…") : tr2("Save Changes", "Hifadhi Mabadiliko"));
}

QCoro::Task<void> AccountDetailsScreen::loadProfile()
{
    QPointer<AccountDetailsScreen> self(this);
    CloudAuth* auth = container_.read(cloudAuthProvider);
    const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
    // Without a user there is nothing to read, so the form replaces the skeleton with its fields
    // empty. loaded_ is not set on this path, so saveProfile is not unlocked by it.
    if (!user) {
        loading_ = false;
        stack_->setCurrentIndex(1);
        co_return;
    }
    const AccountProfileRepository repository(container_.read(cloudDocumentsProvider));
    std::optional<QVariantMap> profile;
    try {
        profile = co_await repository.load(user->uid);
    } catch (const std::exception&) {
        qCWarning(lcAccount, "The user document could not be read.");
        // The screen may have been closed during the await. From here on members are reached
        // through self, and only after this test.
        if (!self)
            co_return;
        // A failed read still leaves the skeleton, so the user sees the form and the notice rather
        // than an endless loading state. loaded_ is not set, as the fields do not hold what is
        // stored.
        self->loading_ = false;
        self->stack_->setCurrentIndex(1);
        self->updateSaveButton();
        AppNotification::info(self, tr2("Could not load your details.", "Imeshindikana kupakia maelezo yako."));
        co_return;
    }
    if (!self)
        co_return;
    // With no document the names and the e-mail come out empty and the phone is the sign-in one.
    const AccountDetailsLogic::Loaded loaded = AccountDetailsLogic::fromProfile(profile, user->phoneNumber);
    self->firstName_->setText(loaded.firstName);
    self->lastName_->setText(loaded.lastName);
    self->email_->setText(loaded.email);
    self->savedEmail_ = loaded.email;
    // The raw phone is kept for deriving the PIN passwords, while the label gets the display form.
    // An empty phone is therefore a dash on screen but still empty here.
    self->phone_ = loaded.phone;
    self->phoneLabel_->setText(AccountDetailsLogic::phoneShown(loaded.phone));
    self->loading_ = false;
    // Only a document that exists can be updated.
    self->loaded_ = profile.has_value();
    self->stack_->setCurrentIndex(1);
    self->updateSaveButton();
}

bool AccountDetailsScreen::validate()
{
    const bool sw = LocalizationService::isSwahili();
    // Both checks run before either result is used, so a blank first name and a bad e-mail are
    // reported together instead of one per press.
    const std::optional<QString> first = AccountDetailsLogic::firstNameError(firstName_->text(), sw);
    const std::optional<QString> mail = AccountDetailsLogic::emailError(email_->text(), sw);
    // Called for a passing field too, with nullopt. The field is rebuilt from its edit and error
    // label, and the box is left null because the screen does not keep it.
    setFieldError(FormField { nullptr, firstName_, firstNameError_ }, first);
    setFieldError(FormField { nullptr, email_, emailError_ }, mail);
    return !first && !mail;
}

QCoro::Task<void> AccountDetailsScreen::saveProfile()
{
    // validate comes last because it touches the error labels; a press that is refused for another
    // reason leaves them alone.
    if (saving_ || !loaded_ || !validate())
        co_return;
    CloudAuth* auth = container_.read(cloudAuthProvider);
    const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
    if (!user)
        co_return;
    QPointer<AccountDetailsScreen> self(this);
    // Set before the first suspension, so a second press during the write returns at the guard
    // above. Each path that finds the screen still there has to reset it, or Save would stay
    // locked.
    saving_ = true;
    updateSaveButton();
    // The texts are read once, before the await, so typing during the write does not change what
    // is stored.
    const QVariantMap fields = AccountDetailsLogic::updateFields(firstName_->text(), lastName_->text(), email_->text());
    const AccountProfileRepository repository(container_.read(cloudDocumentsProvider));
    try {
        // The e-mail lives on the document only: the sign-in identity keeps the phone's address.
        co_await repository.update(user->uid, fields);
    } catch (const std::exception&) {
        qCWarning(lcAccount, "The user document could not be updated.");
        if (!self)
            co_return;
        // loaded_ stays true and the typed text is untouched, so the user can simply press Save
        // again.
        self->saving_ = false;
        self->updateSaveButton();
        AppNotification::error(self, tr2("Could not save your details. Try again.", "Imeshindikana kuhifadhi maelezo. Jaribu tena."));
        co_return;
    }
    if (!self)
        co_return;
    self->saving_ = false;
    self->savedEmail_ = fields.value(QStringLiteral("email")).toString();
    self->updateSaveButton();
    AppNotification::info(self, tr2("Account details saved.", "Maelezo ya akaunti yamehifadhiwa."));
}

QCoro::Task<void> AccountDetailsScreen::openChangePinSheet()
{
    // Shared ownership lets the sheet keep the service for as long as it needs it, independent of
    // this function. A null auth object is accepted: change then answers noAccount.
    auto service = std::make_shared<PinChangeService>(container_.read(cloudAuthProvider));
    // The phone is copied so that the lambda building the sheet does not have to reach back into
    // the screen.
    const QString phone = phone_;
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    co_await showAppSheet(this, [service, phone] { return new ChangePinSheet(service, phone); }, options);
}

} // namespace kivora
