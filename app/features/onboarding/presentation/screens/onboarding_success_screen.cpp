/*
 * Builds the closing page once, with empty labels, and lets refresh() write all the wording from
 * the onboarding state. The constructor ties refresh() to two sources, the notifier's changes and
 * the loading of the permissions, and ends by calling it for the first fill. isReady() guards the
 * dashboard button twice, in its busy look and in its click handler. Leaving backwards goes
 * through goBack(), which picks a route from the same state flags.
 */
#include "features/onboarding/presentation/screens/onboarding_success_screen.h"

#include "core/session/session_providers.h"
#include "features/onboarding/domain/onboarding_strings.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivora {

namespace {

constexpr QRgb kFeatureFill = 0xFFF0FDF4; // pale green behind the feature icons
constexpr QRgb kReadyPillFill = 0xFFDCFCE7; // light green behind "ready"

// Both texts are read as UTF-8 because several literals hold an emoji, a tick or a curly
// apostrophe, which a Latin-1 reading would garble.
QString pick(bool sw, const char* en, const char* s)
{
    return sw ? QString::fromUtf8(s) : QString::fromUtf8(en);
}

} // namespace

OnboardingSuccessScreen::OnboardingSuccessScreen(OnboardingScreenContext context, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
{
    setObjectName(QStringLiteral("onboardingSuccessScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new OnboardingPage(OnboardingImages::signUpProvider(), this);
    outer->addWidget(page_);
    page_->setBackButton([this] { goBack(); });
    // The label is empty here because refresh() sets it in the right language. The message is
    // chosen inside the lambda, so it follows the language in force when help is pressed.
    page_->setHelpButton(QString(), [this] {
        HelpLink::open(this, pick(swahili(), "Hello Kivora Help Desk, I have completed onboarding.",
                                 "Habari Kivora Help Desk, nimekamilisha usajili wangu."));
    });
    // The page's button, this handler and handleBack() all end in goBack(), so every way back
    // leads to the same route.
    new OnboardingBackHandler(this, [this] { goBack(); });
    QWidget* content = page_->contentWidget();
    QVBoxLayout* col = page_->column();
    const QColor navy(AppColors::navy);
    title_ = onboardingText(QString(), 26, 800, navy, Qt::AlignCenter, content);
    subtitle_
        = onboardingText(QString(), 15, 500, QColor(AppColors::muted), Qt::AlignCenter, content);
    col->addWidget(title_);
    col->addWidget(subtitle_);
    auto* features = new QHBoxLayout;
    // The order of these icons must match the rows of the table in refresh(), which pairs them by
    // index: the second icon gets the second row, "Stock". A fourth icon needs a fourth row there,
    // or the loop would read past the table.
    for (const char* icon : { "point_of_sale", "inventory_2", "receipt_long" }) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(8);
        auto* circle = new QLabel(content);
        circle->setFixedSize(64, 64);
        circle->setAlignment(Qt::AlignCenter);
        circle->setPixmap(MaterialIcons::pixmap(
            QString::fromLatin1(icon), 28, QColor(AppColors::success), devicePixelRatioF()));
        // A radius of 32 is half the fixed 64 pixel side, which turns the square label into a
        // circle. Change the two together.
        circle->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 32px;")
                .arg(AppColors::css(kFeatureFill), AppColors::css(AppColors::outline)));
        auto* label = onboardingText(QString(), 12, 600, navy, Qt::AlignCenter, content);
        label->setWordWrap(false);
        featureLabels_ << label;
        cell->addWidget(circle, 0, Qt::AlignHCenter);
        cell->addWidget(label);
        features->addLayout(cell, 1);
    }
    col->addSpacing(6);
    col->addLayout(features);
    col->addSpacing(6);
    businessCard_ = onboardingBox(QStringLiteral("businessReadyCard"), QStringLiteral("white"),
        QStringLiteral("1px solid %1").arg(AppColors::css(AppColors::outline)), 16, content);
    auto* brow = new QHBoxLayout(businessCard_);
    brow->setContentsMargins(14, 12, 14, 12);
    brow->setSpacing(12);
    auto* shop = new QLabel(businessCard_);
    shop->setFixedSize(44, 44);
    shop->setAlignment(Qt::AlignCenter);
    shop->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("storefront"), 24, QColor(AppColors::primary), devicePixelRatioF()));
    shop->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                            .arg(AppColors::css(AppColors::navy)));
    auto* bcol = new QVBoxLayout;
    bcol->setSpacing(2);
    businessName_ = onboardingText(QString(), 15, 700, navy, Qt::AlignLeft, businessCard_);
    // The name stays on one line; refresh() shortens it to fit.
    businessName_->setWordWrap(false);
    businessReady_ = onboardingText(
        QString(), 12, 500, QColor(AppColors::muted), Qt::AlignLeft, businessCard_);
    bcol->addWidget(businessName_);
    bcol->addWidget(businessReady_);
    businessPill_ = onboardingText(
        QString(), 12, 700, QColor(AppColors::success), Qt::AlignCenter, businessCard_);
    businessPill_->setWordWrap(false);
    businessPill_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 11px; padding: 3px 10px;")
            .arg(AppColors::css(kReadyPillFill)));
    brow->addWidget(shop);
    brow->addLayout(bcol, 1);
    brow->addWidget(businessPill_);
    col->addWidget(businessCard_);
    startLine_
        = onboardingText(QString(), 13, 500, QColor(AppColors::muted), Qt::AlignCenter, content);
    col->addWidget(startLine_);
    dashboard_ = new OnboardingButton(OnboardingButton::Kind::navy, QString(), content);
    dashboard_->setObjectName(QStringLiteral("goToDashboardButton"));
    col->addWidget(dashboard_);
    col->addStretch(1);
    // The click checks isReady() itself, so an early press does nothing even if the button still
    // delivers clicks while it is busy.
    connect(dashboard_, &QPushButton::clicked, this, [this] {
        if (isReady())
            context_.goTo(QStringLiteral("/"));
    });
    // Without a notifier nothing is connected and refresh() returns at once, so the labels stay
    // empty.
    if (OnboardingNotifier* n = context_.notifier())
        connect(n, &OnboardingNotifier::changed, this, &OnboardingSuccessScreen::refresh);
    // The permissions can finish loading without any change in the onboarding state. Without this
    // listener a new owner's button could stay busy until some other change called refresh().
    if (context_.container)
        context_.container->listen(permissionsLoadedProvider, this,
            [this](const std::optional<bool>&, const bool&) { refresh(); });
    refresh();
}

bool OnboardingSuccessScreen::swahili() const
{
    const OnboardingNotifier* n = context_.notifier();
    return n && n->state().language == AppLanguage::swahili;
}

// Someone who is neither returning nor a team member counts as a new owner and waits for the
// permissions. With both flags false and the permissions not loaded the result is false; with
// isReturningUser true it is true at once. A missing notifier also gives true, as nobody then
// counts as a new owner.
bool OnboardingSuccessScreen::isReady() const
{
    const OnboardingNotifier* n = context_.notifier();
    const bool newOwner = n && !n->state().isReturningUser && !n->state().isTeamMember;
    return !newOwner || context_.permissionsLoaded();
}

void OnboardingSuccessScreen::refresh()
{
    const OnboardingNotifier* n = context_.notifier();
    if (!n)
        return;
    const OnboardingState& s = n->state();
    const bool sw = swahili();
    if (s.firstName.isEmpty())
        title_->setText(pick(sw, "You're all set! 🎉", "Umewekwa vizuri! 🎉"));
    else
        title_->setText(sw ? OnboardingStrings::successTitleSw(s.firstName) : OnboardingStrings::successTitleEn(s.firstName));
    subtitle_->setText(pick(sw, "Your workspace is ready.", "Eneo lako liko tayari."));
    // Column 0 is English and column 1 Swahili; the rows follow the order in which the constructor
    // filled featureLabels_.
    const char* features[][2] = { { "Sales", "Mauzo" }, { "Stock", "Stoo" }, { "Invoices", "Risiti" } };
    for (int i = 0; i < featureLabels_.size(); ++i)
        featureLabels_[i]->setText(pick(sw, features[i][0], features[i][1]));
    businessCard_->setVisible(!s.businessName.isEmpty());
    // An unwrapped label asks for the full width of its text, so a long name would widen the card.
    // It is cut to 220 pixels with an ellipsis, measured in the label's own font.
    businessName_->setText(QFontMetrics(businessName_->font()).elidedText(s.businessName, Qt::ElideRight, 220));
    businessReady_->setText(pick(sw, "Your workspace is ready", "Eneo lako liko tayari"));
    businessPill_->setText(pick(sw, "Ready ✓", "Tayari ✓"));
    startLine_->setText(pick(sw, "Let’s get started.", "Tuanze sasa."));
    page_->setHelpLabel(pick(sw, "Help", "Msaada"));
    dashboard_->setText(pick(sw, "Go to Dashboard", "Nenda kwenye Dashibodi"));
    dashboard_->setBusy(!isReady());
}

// Returns to the step that led here. The team member flag is tested first, so it wins if both
// flags are set; a new owner matches neither and goes to "/security". Without a notifier the
// screen stays where it is.
void OnboardingSuccessScreen::goBack()
{
    const OnboardingNotifier* n = context_.notifier();
    if (!n)
        return;
    if (n->state().isTeamMember)
        context_.goTo(QStringLiteral("/team-setup"));
    else if (n->state().isReturningUser)
        context_.goTo(QStringLiteral("/pin-login"));
    else
        context_.goTo(QStringLiteral("/security"));
}

bool OnboardingSuccessScreen::handleBack()
{
    goBack();
    return true;
}

} // namespace kivora
