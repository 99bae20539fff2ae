/*
 * Shows what an account deletion removes and runs it once the user has ticked the box and
 * confirmed. The constructor builds the page; confirmed_ follows the tick, deleting_ marks a run,
 * and updateControls() derives both controls from the two, so it has to be called after either
 * changes. initiateDelete() is a coroutine that asks, tries to send waiting changes, runs the
 * AccountDeletion steps and then reports a failure or goes to the welcome page. The screen may be
 * destroyed while it waits, so it works on local copies and checks its guard before touching the
 * page again.
 */
#include "features/settings/presentation/screens/delete_account_screen.h"

#include "core/constants/deployment_links.h"
#include "core/routing/router.h"
#include "core/services/callable_function_exception.h"
#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "features/settings/data/account_deletion.h"
#include "features/settings/data/switch_account_flow.h"
#include "features/settings/presentation/screens/delete_account_logic.h"
#include "features/settings/presentation/widgets/settings_widgets.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/toast/app_notification.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcDeleteScreen, "kivora.settings.deletion")

QWidget* box(const QString& objectName, const QString& fill, const QString& border, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(objectName);
    w->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border on the box itself; a bare rule would also reach the labels
    // inside.
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                         .arg(objectName, fill, border));
    return w;
}

QLabel* text(const QString& t, int px, int weight, QColor color, QWidget* parent)
{
    QLabel* l = makeTextLabel(t, px, weight, color, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Takes the given deletion or builds one with the default steps. It is held by shared_ptr because
// a run keeps its own reference and can outlast the screen.
DeleteAccountScreen::DeleteAccountScreen(ProviderContainer& container, Router& router, std::function<void()> onBack,
    std::shared_ptr<AccountDeletion> deletion, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
    , deletion_(deletion ? std::move(deletion) : std::make_shared<AccountDeletion>(AccountDeletion::defaultSteps(container)))
{
    setObjectName(QStringLiteral("deleteAccountScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#deleteAccountScreen { background: white; }"));
    const QColor darkRed(0x99, 0x1B, 0x1B);
    const QColor navy = QColor::fromRgba(AppColors::navy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsTopBar(tr2("Delete Account", "Futa Akaunti"), std::move(onBack), this,
        QColor::fromRgba(AppColors::errorContainer)));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppScrollBehavior::apply(scroll);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("deleteAccountContent"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#deleteAccountContent { background: white; }"));
    auto* c = new QVBoxLayout(page);
    c->setContentsMargins(20, 16, 20, 32);
    c->setSpacing(16);

    QWidget* warning = box(QStringLiteral("deleteWarningBox"), QStringLiteral("#FEF2F2"), AppColors::css(AppColors::error), page);
    auto* w = new QVBoxLayout(warning);
    w->setContentsMargins(16, 14, 16, 14);
    auto* wHead = new QHBoxLayout;
    auto* icon = new QLabel(warning);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("warning"), 22, QColor::fromRgba(AppColors::error), devicePixelRatioF()));
    wHead->addWidget(icon);
    wHead->addWidget(text(tr2("Permanent Action", "Hatua ya Kudumu"), 15, QFont::Bold, darkRed, warning), 1);
    w->addLayout(wHead);
    w->addWidget(text(tr2("Deleting your account permanently removes your Kivora login and data. This action cannot be undone.",
                          "Kufuta akaunti yako kutaondoa kabisa akaunti yako ya Kivora na taarifa zako. Hatua hii haiwezi kughairiwa."),
        13, QFont::Normal, darkRed, warning));
    c->addWidget(warning);

    c->addWidget(text(tr2("What will be deleted:", "Vitakavyofutwa:"), 15, QFont::Bold, navy, page));
    QWidget* list = box(QStringLiteral("deletedListBox"), AppColors::css(AppColors::paleSurface), AppColors::css(AppColors::paleSurface), page);
    auto* l = new QVBoxLayout(list);
    l->setContentsMargins(16, 14, 16, 14);
    // Joined with newlines, the empty entry becomes a blank line that sets the note for team
    // members apart from the six bullets.
    const QStringList lines {
        tr2("• All invoices and payment records", "• Ankara zote na kumbukumbu za malipo"),
        tr2("• All customer information", "• Taarifa zote za wateja"),
        tr2("• All expense records", "• Kumbukumbu zote za matumizi"),
        tr2("• Inventory and stock data", "• Taarifa za stoo na bidhaa"),
        tr2("• Account settings and preferences", "• Mipangilio na mapendeleo ya akaunti"),
        tr2("• Your Kivora login account", "• Akaunti yako ya kuingia Kivora"),
        QString(),
        tr2("If you are a team member, records that belong to your employer's business may be retained for bookkeeping, fraud prevention, or legal obligations.",
            "Ikiwa wewe ni mfanyakazi wa timu, rekodi za biashara ya mwajiri wako zinaweza kuhifadhiwa kwa uhasibu, kuzuia udanganyifu, au kutimiza wajibu wa kisheria."),
    };
    l->addWidget(text(lines.join(u'\n'), 13, QFont::Normal, QColor::fromRgba(AppColors::body), list));
    c->addWidget(list);

    QWidget* tick = box(QStringLiteral("understandBox"), QStringLiteral("white"), AppColors::css(AppColors::outlineStrong), page);
    auto* t = new QHBoxLayout(tick);
    t->setContentsMargins(12, 10, 12, 10);
    understand_ = new QCheckBox(tr2("I understand this is permanent", "Naelewa hii ni ya kudumu"), tick);
    understand_->setObjectName(QStringLiteral("understandCheckBox"));
    understand_->setCursor(Qt::PointingHandCursor);
    QFont bold = understand_->font();
    bold.setBold(true);
    understand_->setFont(bold);
    // The slot reaches delete_, which is created further down; that holds because the user can't
    // toggle the box before the constructor ends.
    connect(understand_, &QCheckBox::toggled, this, [this](bool on) {
        confirmed_ = on;
        updateControls();
    });
    t->addWidget(understand_);
    c->addWidget(tick);

    delete_ = new QPushButton(tr2("Delete My Account", "Futa Akaunti Yangu"), page);
    delete_->setObjectName(QStringLiteral("deleteMyAccountButton"));
    delete_->setCursor(Qt::PointingHandCursor);
    delete_->setMinimumHeight(52);
    delete_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px; "
                                          "font-size: 15px; font-weight: 700; } QPushButton:disabled { background: %2; }")
                               .arg(AppColors::css(AppColors::error), AppColors::withAlpha(AppColors::error, 90).name(QColor::HexArgb)));
    QPointer<DeleteAccountScreen> self(this);
    // Nothing awaits the returned task, so the coroutine carries on by itself after the click and
    // has to deal with its own errors and lifetime.
    connect(delete_, &QPushButton::clicked, this, [self] {
        if (self)
            self->initiateDelete();
    });
    c->addWidget(delete_);

    QWidget* before = box(QStringLiteral("beforeBox"), QStringLiteral("#FFF7ED"), QStringLiteral("#FED7AA"), page);
    auto* b = new QVBoxLayout(before);
    b->setContentsMargins(16, 14, 16, 14);
    b->addWidget(text(tr2("Before you proceed:", "Kabla hujaendelea:"), 14, QFont::Bold, QColor(0x9A, 0x34, 0x12), before));
    b->addWidget(text(QStringList {
                          tr2("1. Export your data first (for your records)", "1. Hamisha taarifa zako kwanza (kwa ajili ya kumbukumbu zako)"),
                          tr2("2. Settle any outstanding payments", "2. Kamilisha malipo yoyote yaliyobaki"),
                          tr2("3. Notify your customers if needed", "3. Wajulishe wateja wako ikiwa inahitajika") }
                          .join(u'\n'),
        13, QFont::Normal, QColor(0x9A, 0x34, 0x12), before));
    c->addWidget(before);

    QWidget* rights = box(QStringLiteral("rightsBox"), AppColors::withAlpha(AppColors::navy, 12).name(QColor::HexArgb),
        AppColors::withAlpha(AppColors::navy, 30).name(QColor::HexArgb), page);
    auto* r = new QVBoxLayout(rights);
    r->setContentsMargins(16, 14, 16, 14);
    r->addWidget(text(tr2("Your deletion right", "Haki yako ya kufutwa"), 14, QFont::Bold, navy, rights));
    r->addWidget(text(DeleteAccountLogic::rightsText(DeploymentLinks::supportEmail(), LocalizationService::isSwahili()), 13,
        QFont::Normal, QColor::fromRgba(AppColors::body), rights));
    c->addWidget(rights);
    c->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
    updateControls();
}

// Sets both controls from confirmed_ and deleting_. Idle and unticked: the box is active, the
// button isn't. Idle and ticked: both are active. During a run both are off and the button shows
// "…", so the tick can't be withdrawn midway.
void DeleteAccountScreen::updateControls()
{
    understand_->setEnabled(!deleting_);
    delete_->setEnabled(confirmed_ && !deleting_);
    delete_->setText(deleting_ ? QStringLiteral("…") : tr2("Delete My Account", "Futa Akaunti Yangu"));
}

QCoro::Task<void> DeleteAccountScreen::initiateDelete()
{
    // The disabled button already covers this for clicks; the test also covers direct calls to
    // this public method.
    if (deleting_ || !confirmed_)
        co_return;
    // What is needed after a wait is copied here, since `this` may be gone by then. The container
    // is a bare pointer and so must outlive the run, while the shared_ptr keeps the deletion
    // alive. The language is read once so that the later messages of this run agree.
    QPointer<DeleteAccountScreen> self(this);
    QPointer<Router> router = router_;
    ProviderContainer* container = &container_;
    const std::shared_ptr<AccountDeletion> deletion = deletion_;
    const bool sw = LocalizationService::isSwahili();
    const bool yes = co_await ConfirmDialog::askModal(this, tr2("Delete account?", "Futa akaunti?"),
        tr2("Your account and associated data will be permanently deleted now.",
            "Akaunti yako na taarifa zinazohusiana nayo zitafutwa kabisa sasa.")
            + QStringLiteral("\n\n") + tr2("Are you absolutely sure?", "Una uhakika kabisa?"),
        tr2("Cancel", "Ghairi"), tr2("Yes, Delete Account", "Ndiyo, Futa Akaunti"), true);
    // self is tested first: a page that closed under the question ends the run even if the answer
    // was yes.
    if (!self || !yes)
        co_return;
    // From here on, an exit that leaves the page in place without finishing the deletion must
    // clear deleting_ and call updateControls(), or the page stays locked.
    self->deleting_ = true;
    self->updateControls();
    // Changes still on their way (a member's sales among them) would be wiped unsent.
    if (deletion->nextStep() == AccountDeletion::Step::pauseSync
        && container->read(pendingSyncCountProvider).valueOr(0) > 0) {
        // Tries to send them before asking. With 5 waiting and 2 left over, the question names 2;
        // with 0 left the deletion goes on without it.
        const qint64 left = co_await SwitchAccountFlow(*container).flush();
        if (!self)
            co_return;
        if (left > 0) {
            const bool anyway = co_await ConfirmDialog::ask(self, tr2("Changes not sent yet", "Mabadiliko hayajatumwa"),
                DeleteAccountLogic::unsentWarning(left, sw), tr2("Cancel", "Ghairi"), tr2("Delete anyway", "Futa hata hivyo"), true);
            if (!self)
                co_return;
            if (!anyway) {
                // Cancelling unlocks the page but leaves the tick set, so the button is active
                // again at once.
                self->deleting_ = false;
                self->updateControls();
                co_return;
            }
        }
    }
    // The handlers pick the text; unlocking the page and showing the toast follow once, below, for
    // the three kinds of failure. The std::exception handler has to stay last, since it would take
    // any type derived from it.
    std::optional<QString> failure;
    try {
        co_await AccountDeletion::run(deletion);
    } catch (const CallableFunctionException& e) {
        // The code picks the sentence: "unauthenticated" asks for a new sign-in, other codes point
        // to the connection.
        failure = DeleteAccountLogic::failureMessage(true, e.code(), sw);
        qCWarning(lcDeleteScreen, "The cloud deletion failed (%s).", qPrintable(e.code()));
    } catch (const AccountDeletion::StepFailed& e) {
        failure = DeleteAccountLogic::stepFailureMessage(e.step(), sw);
    } catch (const std::exception&) {
        failure = DeleteAccountLogic::failureMessage(false, QString(), sw);
        qCWarning(lcDeleteScreen, "A local deletion step failed.");
    }
    if (failure) {
        if (!self)
            co_return;
        // deletion_ isn't replaced, so the next press hands the same object, with the progress it
        // holds, to run().
        self->deleting_ = false;
        self->updateControls();
        AppNotification::error(self, *failure);
        co_return;
    }
    // Signing out may already have moved the router off this page; the start of onboarding is
    // where the user goes either way.
    if (OnboardingNotifier* notifier = container->read(onboardingNotifierProvider))
        notifier->reset();
    // self isn't tested on success: leaving for the welcome page has to happen even if this screen
    // is gone, and only the router is needed for it. deleting_ stays true, so a page still shown
    // can't start a second run.
    if (router)
        router->go(QStringLiteral("/welcome"));
}

} // namespace kivora
