/*
 * Shows an invited person the invitation card, and the warning that comes before leaving it for a
 * new account. The invitation widget is built with empty labels and holds no invitation data; one
 * call to setView fills in its texts, rows and button states, and clicks leave through two
 * callbacks its owner sets. The warning sheet takes its texts once, in its constructor, and
 * reports its answer by closing its overlay with a boolean. The small helpers at the top build the
 * icons, lines and rows of the dark card.
 */
#include "features/onboarding/presentation/screens/team_member_views.h"

#include "features/onboarding/presentation/screens/bilingual.h"
#include "features/onboarding/presentation/screens/pin_setup_logic.h"
#include "features/onboarding/presentation/screens/tick_row.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/sign_in/onboarding_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The label is fixed to a square of the given size and scales its contents, so the icon fills that
// square whatever pixel size the pixmap comes in.
QLabel* iconLabel(const QString& name, QRgb color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::pixmap(name, size, QColor::fromRgba(color), 2.0));
    label->setFixedSize(size, size);
    label->setScaledContents(true);
    return label;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(AppColors::cssOpacity(AppColors::white, 0.12)));
    return line;
}

// One row of the dark card: an icon, a caption and the value.
QWidget* cardRow(const QString& icon, QLabel** caption, QLabel** value, QWidget* parent)
{
    // The row becomes the parent of both labels. They go back to the caller through the two out
    // parameters, still empty, so that setView can fill them later.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(icon, AppColors::primary, 20, row));
    *caption = onboardingText(QString(), 14, 500, AppColors::withAlpha(AppColors::white, 190),
        Qt::AlignLeft | Qt::AlignVCenter, row);
    layout->addWidget(*caption);
    *value = onboardingText(QString(), 14, 700, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, row);
    // The stretch gives the value the spare width, while the caption keeps its natural size.
    layout->addWidget(*value, 1);
    return row;
}

} // namespace

// Creates the whole tree once, with no text in it. The owner has to call setView before the card
// says anything, and may call it again whenever the language, the data or the busy state changes.
InvitationBody::InvitationBody(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invitationWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    title_ = onboardingText(
        QString(), 26, 800, AppColors::navy, Qt::AlignLeft | Qt::AlignVCenter, this);
    title_->setWordWrap(true);
    column->addWidget(title_);
    lead_ = onboardingText(
        QString(), 15, 400, AppColors::muted, Qt::AlignLeft | Qt::AlignVCenter, this);
    lead_->setWordWrap(true);
    column->addWidget(lead_);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("invitationCardWidget"));
    // The id selector below keeps the navy background and the rounding on the card itself; without
    // it the rule would also reach the labels and rows inside.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#invitationCardWidget { background: %1; border-radius: 16px; }")
            .arg(AppColors::css(AppColors::navy)));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(18, 16, 18, 16);
    inner->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* storeBox = new QWidget(card);
    storeBox->setFixedSize(40, 40);
    storeBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                .arg(AppColors::cssOpacity(AppColors::primary, 0.16)));
    auto* storeLayout = new QVBoxLayout(storeBox);
    // Margins of 9 on each side of the 40 pixel box leave 40 - 18 = 22, exactly the size of the
    // icon.
    storeLayout->setContentsMargins(9, 9, 9, 9);
    storeLayout->addWidget(iconLabel(QStringLiteral("store"), AppColors::primary, 22, storeBox));
    top->addWidget(storeBox);
    auto* businessColumn = new QVBoxLayout;
    businessColumn->setSpacing(2);
    businessCaption_ = onboardingText(QString(), 12, 500,
        AppColors::withAlpha(AppColors::white, 170), Qt::AlignLeft | Qt::AlignVCenter, card);
    businessColumn->addWidget(businessCaption_);
    business_
        = onboardingText(QString(), 17, 800, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, card);
    business_->setObjectName(QStringLiteral("invitationBusinessLabel"));
    businessColumn->addWidget(business_);
    top->addLayout(businessColumn, 1);
    inner->addLayout(top);

    // The dividers are kept as members because setView hides each one together with the row
    // beneath it.
    roleDivider_ = divider(card);
    inner->addWidget(roleDivider_);
    roleRow_ = cardRow(QStringLiteral("badge"), &roleCaption_, &role_, card);
    role_->setObjectName(QStringLiteral("invitationRoleLabel"));
    role_->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: 10px;"
                       " padding: 2px 10px;")
            .arg(AppColors::css(AppColors::primary), AppColors::css(AppColors::navy)));
    // The role is drawn as a pill, so its label must not grow past its text. The Maximum policy
    // caps its width, and the stretch added next takes what is left of the row. The cast there
    // holds because cardRow installs a QHBoxLayout.
    role_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    static_cast<QHBoxLayout*>(roleRow_->layout())->addStretch(1);
    inner->addWidget(roleRow_);
    nameDivider_ = divider(card);
    inner->addWidget(nameDivider_);
    nameRow_ = cardRow(QStringLiteral("person"), &nameCaption_, &name_, card);
    name_->setObjectName(QStringLiteral("invitationNameLabel"));
    inner->addWidget(nameRow_);
    column->addWidget(card);

    error_ = new OnboardingErrorBanner(QString(), this);
    column->addWidget(error_);
    continue_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), this);
    continue_->setObjectName(QStringLiteral("continueAsMemberButton"));
    column->addWidget(continue_);
    startFresh_ = new OnboardingButton(OnboardingButton::Kind::text, QString(), this);
    startFresh_->setObjectName(QStringLiteral("startFreshButton"));
    column->addWidget(startFresh_, 0, Qt::AlignHCenter);
    // Spare height collects below the buttons, which keeps the content at the top.
    column->addStretch(1);
    // The callback is looked up at the time of the click, so the owner may set or replace it after
    // construction. The test matters because calling an empty std::function throws.
    connect(continue_, &QPushButton::clicked, this, [this] {
        if (onContinue)
            onContinue();
    });
    connect(startFresh_, &QPushButton::clicked, this, [this] {
        if (onStartFresh)
            onStartFresh();
    });
}

// Rewrites the whole card from its arguments and keeps none of them, so nothing from an earlier
// call remains and a language switch takes just another call with the other flag.
void InvitationBody::setView(bool swahili, const QString& name, const QString& role,
    const QString& businessName, bool busy, const std::optional<QString>& errorMessage)
{
    title_->setText(bilingual(swahili, "Your got invited 🎉", "Umepata mwaliko 🎉"));
    lead_->setText(bilingual(swahili, "You've been invited to join this business as a team member.",
        "Uliombwa kujiunga na biashara hii kama mwanachama wa timu."));
    businessCaption_->setText(bilingual(swahili, "Business", "Biashara"));
    const QString shownBusiness = PinSetupLogic::cardBusinessName(businessName);
    // The name is cut to 300 pixels, measured in the label's own font, so that a long one can't
    // widen the card. The tooltip carries it uncut.
    business_->setText(business_->fontMetrics().elidedText(shownBusiness, Qt::ElideRight, 300));
    business_->setToolTip(shownBusiness);
    roleCaption_->setText(bilingual(swahili, "Your role: ", "Jukumu lako: "));
    role_->setText(role);
    // An empty role hides the row and the line above it. With no role but a name, the card shows
    // the business, one line and the name, not two lines in a row.
    roleRow_->setVisible(!role.isEmpty());
    roleDivider_->setVisible(!role.isEmpty());
    nameCaption_->setText(bilingual(swahili, "Your name: ", "Jina lako: "));
    name_->setText(name);
    nameRow_->setVisible(!name.isEmpty());
    nameDivider_->setVisible(!name.isEmpty());
    // The presence of a value decides whether there is an error, not its text. Without one the
    // message is emptied too, so an old text can't come back later.
    error_->setVisible(errorMessage.has_value());
    error_->setMessage(errorMessage.value_or(QString()));
    continue_->setText(bilingual(swahili, "Continue with this account", "Endelea na akaunti hii"));
    continue_->setBusy(busy);
    startFresh_->setText(bilingual(swahili, "Start fresh instead", "Anza upya badala yake"));
    // Starting fresh is blocked while the other choice is in progress, so a click can't set off
    // both.
    startFresh_->setEnabled(!busy);
}

// All texts are chosen here and there is no setter, so another language or business name needs a
// new sheet.
StartFreshWarningSheet::StartFreshWarningSheet(
    bool swahili, const QString& businessName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startFreshSheetWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 20);
    column->setSpacing(14);
    column->addWidget(new SheetHandle(this));
    auto* warning = new QWidget(this);
    warning->setFixedSize(52, 52);
    // A radius of 26 is half of the 52 pixel side, which makes the box a circle; margins of 13
    // leave 26 for the icon.
    warning->setStyleSheet(QStringLiteral("background: %1; border-radius: 26px;")
                               .arg(AppColors::css(AppColors::primaryContainer)));
    auto* warningLayout = new QVBoxLayout(warning);
    warningLayout->setContentsMargins(13, 13, 13, 13);
    warningLayout->addWidget(
        iconLabel(QStringLiteral("warning_amber"), AppColors::primary, 26, warning));
    column->addWidget(warning);

    QLabel* title = onboardingText(bilingual(swahili, "This number is already linked to an account",
                                       "Nambari hii tayari imeunganishwa na akaunti"),
        19, 800, AppColors::navy, Qt::AlignLeft | Qt::AlignVCenter, this);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* text = onboardingText(PinSetupLogic::startFreshText(businessName, swahili), 14, 400,
        AppColors::muted, Qt::AlignLeft | Qt::AlignVCenter, this);
    text->setObjectName(QStringLiteral("startFreshTextLabel"));
    text->setWordWrap(true);
    column->addWidget(text);

    acknowledge_ = new TickRow(
        bilingual(swahili,
            "I understand I am creating a separate profile and leaving this invitation "
            "behind.",
            "Naelewa kwamba ninaunda wasifu mpya na kuacha mwaliko huu."),
        QStringLiteral("acknowledgeCheckBox"), this);
    acknowledge_->setObjectName(QStringLiteral("acknowledgeRowWidget"));
    column->addWidget(acknowledge_);

    create_ = new OnboardingButton(OnboardingButton::Kind::amber,
        bilingual(swahili, "Yes, create a new account", "Ndiyo, anza akaunti mpya"), this);
    create_->setObjectName(QStringLiteral("createNewAccountButton"));
    // The tick signal fires on changes only, so the button's first state has to be set by hand to
    // match the empty box.
    create_->setEnabled(false);
    column->addWidget(create_);
    auto* claim = new OnboardingButton(OnboardingButton::Kind::text,
        bilingual(swahili, "Go back and claim my invitation", "Rudi kudai mwaliko wangu"), this);
    claim->setObjectName(QStringLiteral("claimInvitationButton"));
    column->addWidget(claim, 0, Qt::AlignHCenter);

    // The signal's boolean goes straight into setEnabled, so removing the tick disables the button
    // again.
    connect(acknowledge_, &TickRow::tickedChanged, create_, &QWidget::setEnabled);
    connect(create_, &QPushButton::clicked, this,
        [this] { OverlayEntry::closeOf(this, QVariant(true)); });
    // Going back needs no acknowledgement and closes with false.
    connect(claim, &QPushButton::clicked, this,
        [this] { OverlayEntry::closeOf(this, QVariant(false)); });
}

// Asks for a fixed width of 420 and leaves the height to the base class, which takes it from the
// layout.
QSize StartFreshWarningSheet::sizeHint() const
{
    return QSize(420, QWidget::sizeHint().height());
}

void StartFreshWarningSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape runs 24 pixels past the bottom edge, more than the corner radius of 20, so the
    // lower curves are clipped away and only the top corners look round. At a height of 300 the
    // path ends at 324 and its lower curves start at 304, out of sight.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 20, 20);
    p.fillPath(path, Qt::white);
}

} // namespace kivora
