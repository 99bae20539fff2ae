/*
 * Builds the settings page and runs what its rows start: the language choice, the motion setting,
 * links, further pages and the change of account. A few members hold the state, and rebuild()
 * makes the whole page anew from them and from the providers; listeners set up in the constructor
 * ask for that through scheduleRebuild(). The longer actions are coroutines that can outlive the
 * screen, so they hold a QPointer to it and test it after a wait before they touch a member. The
 * scroll area stays while its content is swapped, which lets the scroll position carry over.
 */
#include "features/settings/presentation/screens/settings_screen.h"

#include "core/constants/deployment_links.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/links_client.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "features/settings/data/switch_account_flow.h"
#include "features/settings/presentation/screens/settings_logic.h"
#include "features/settings/presentation/widgets/settings_widgets.h"
#include "shared/routing/page_payload.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/kit/toggle_switch.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "kivora.settings")

QColor navy()
{
    return QColor::fromRgba(AppColors::navy);
}

// The navy header of the profile card: the whole row opens the account details.
class ProfileHeader : public QWidget {
public:
    ProfileHeader(const QString& name, const QString& contact, std::function<void()> onTap,
        QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("profileCardButton"));
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget takes no keyboard focus by default, and without focus keyPressEvent
        // below would not be reached. StrongFocus accepts it by Tab and by click.
        setFocusPolicy(Qt::StrongFocus);
        // The accessible name is the whole name, since the visible label may show only a cut one.
        setAccessibleName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        auto* avatar = makeTextLabel(SettingsLogic::avatarText(name), 17, QFont::Black, navy(), this);
        avatar->setObjectName(QStringLiteral("profileAvatarLabel"));
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setFixedSize(40, 40);
        avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; "
                                             "border: 2px solid rgba(255,255,255,64); }")
                                  .arg(AppColors::css(AppColors::primary)));
        row->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        name_ = makeTextLabel(QString(), 14, QFont::Bold, Qt::white, this);
        name_->setObjectName(QStringLiteral("profileNameLabel"));
        contact_ = makeTextLabel(QString(), 12, QFont::Normal, QColor(255, 255, 255, 128), this);
        contact_->setObjectName(QStringLiteral("profileContactLabel"));
        // The labels start empty and the whole texts are kept here; resizeEvent writes the part
        // that fits. A QLabel without word wrap asks for the width of its text, so a long name set
        // directly could push the card wider than the page.
        full_ = { name, contact };
        texts->addWidget(name_);
        texts->addWidget(contact_);
        row->addLayout(texts, 1);
        auto* pencil = new QLabel(this);
        pencil->setPixmap(MaterialIcons::pixmap(QStringLiteral("edit"), 18, QColor(255, 255, 255, 200),
            devicePixelRatioF()));
        row->addWidget(pencil);
    }
    // Both give the whole text, not the shortened one in the label.
    QString nameText() const { return full_.first; }
    QString contactText() const { return full_.second; }

protected:
    // The texts get what the margins, the avatar, the pencil and the two gaps leave over. These
    // take 114 pixels, so a header 360 wide leaves 246. The numbers repeat the sizes set in the
    // constructor and have to change with them; the floor of 40 keeps the width positive in a very
    // narrow header. Cutting starts from full_ and not from the label, so a header that grows gets
    // its lost letters back.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // One line each, cut with an ellipsis.
        const int room = std::max(40, width() - 16 - 40 - 12 - 18 - 12 - 16);
        name_->setText(name_->fontMetrics().elidedText(full_.first, Qt::ElideRight, room));
        contact_->setText(contact_->fontMetrics().elidedText(full_.second, Qt::ElideRight, room));
    }
    // Paints the header itself because only its upper corners are round: the lower edge must stay
    // straight where the switch row joins it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, navy());
        g.setColorAt(1, QColor::fromRgba(AppColors::brightNavy));
        QPainterPath path;
        const QRectF r(rect());
        // Goes clockwise from the lower left. Each arc is a quarter of a 32 pixel circle, so the
        // radius is 16, the same as the card's. Qt counts angles anticlockwise from three o'clock,
        // hence the negative sweep: the first arc goes from 180 to 90 degrees, from the left edge
        // up to the top edge, and the second from 90 to 0.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + 16);
        path.arcTo(QRectF(r.left(), r.top(), 32, 32), 180, -90);
        path.lineTo(r.right() - 16, r.top());
        path.arcTo(QRectF(r.right() - 32, r.top(), 32, 32), 90, -90);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, g);
    }
    // Acts on release, and only if the pointer is still over the row, so a press can be called off
    // by sliding away.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
            // The tap may lead to a new page being built and this header being destroyed. Calling
            // a copy keeps the function and what it captured alive until it returns.
            const auto tap = onTap_;
            tap();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && onTap_) {
            const auto tap = onTap_;
            tap();
            return;
        }
        // Other keys go to the base class, which ignores them so that a parent widget can handle
        // them.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onTap_;
    QLabel* name_;
    QLabel* contact_;
    std::pair<QString, QString> full_;
};

// The white card behind the profile header and the switch row. It draws only the background and
// the shadow; buildProfileCard() puts the content in.
class ProfileCard : public QWidget {
public:
    explicit ProfileCard(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape stops 3 pixels above the lower edge to leave room for the shadow, which is the
        // same shape moved down by 2. In a card 140 high the surface ends at 137 and the shadow at
        // 139, so neither is clipped. The shadow has to be filled first, or it would tint the
        // surface.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -3), 16, 16);
        p.fillPath(path.translated(0, 2), AppColors::withAlpha(AppColors::navy, 24));
        p.fillPath(path, QColor::fromRgba(AppColors::surface));
    }
};

// The language sheet: one option per language, the current one highlighted; a tap closes the
// sheet with the chosen language.
class LanguagePickerSheet : public QWidget {
public:
    LanguagePickerSheet(AppLanguage current, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("languagePickerSheet"));
        // A subclass of QWidget does not paint a style sheet background without this attribute.
        // The selector by object name keeps the white from being passed on to the widgets inside.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#languagePickerSheet { background: white; }"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 8, 20, 32);
        column->setSpacing(0);
        column->addWidget(new SheetHandle(this));
        column->addSpacing(8);
        column->addWidget(makeTextLabel(tr2("Language", "Lugha"), 18, QFont::ExtraBold, navy(), this));
        column->addSpacing(4);
        column->addWidget(makeTextLabel(tr2("Choose your preferred language.", "Chagua lugha unayoipendelea."),
            13, QFont::Normal, QColor::fromRgba(AppColors::muted), this));
        column->addSpacing(16);
        // The names and greeting lines stand in their own language whatever the interface shows,
        // so that someone who cannot read the current language still finds theirs.
        const struct {
            AppLanguage language;
            const char* name;
            const char* flag;
            const char* line;
            const char* objectName;
        } options[] = {
            { AppLanguage::english, "English", "🇬🇧", "Continue in English", "languageEnglishButton" },
            { AppLanguage::swahili, "Kiswahili", "🇹🇿", "Endelea kwa Kiswahili", "languageSwahiliButton" },
        };
        bool first = true;
        for (const auto& o : options) {
            // The gap goes in front of each option but the first, so none is left over at the end.
            if (!first)
                column->addSpacing(10);
            first = false;
            column->addWidget(option(o.language, QString::fromUtf8(o.flag), QString::fromUtf8(o.name),
                QString::fromUtf8(o.line), o.language == current, QLatin1String(o.objectName)));
        }
        column->addStretch(1);
    }

private:
    // Makes one option as a push button with labels laid over it, which gives it the click and
    // keyboard handling of a button. Being selected changes the look only: the current language
    // can be tapped too and closes the sheet like the other.
    QWidget* option(AppLanguage language, const QString& flag, const QString& name,
        const QString& line, bool selected, const QString& objectName)
    {
        auto* box = new QPushButton(this);
        box->setObjectName(objectName);
        box->setCursor(Qt::PointingHandCursor);
        box->setCheckable(false);
        // A push button takes its size from its own text and icon, not from the layout inside it.
        // This one has neither, so the minimum height is what makes room for the flag and the two
        // lines.
        box->setMinimumHeight(64);
        box->setAccessibleName(name);
        // The tints are partly transparent and so are written with HexArgb, as #AARRGGBB. The
        // default form of name() leaves out the alpha, and the selected option would become solid
        // navy.
        box->setStyleSheet(selected
                ? QStringLiteral("QPushButton { background: %1; border: 1.5px solid %2; border-radius: 14px; }")
                      .arg(AppColors::withAlpha(AppColors::navy, 15).name(QColor::HexArgb),
                          AppColors::withAlpha(AppColors::navy, 64).name(QColor::HexArgb))
                : QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline)));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        QLabel* f = makeTextLabel(flag, 26, QFont::Normal, navy(), box);
        // The labels lie on top of the button and would otherwise be the ones under the pointer.
        // Letting the mouse through makes the whole area one button, with its hand cursor.
        f->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(f);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* n = makeTextLabel(name, 15, QFont::Bold, navy(), box);
        QLabel* l = makeTextLabel(line, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), box);
        n->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(n);
        texts->addWidget(l);
        row->addLayout(texts, 1);
        if (selected) {
            auto* check = new QLabel(box);
            check->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 22, navy(), devicePixelRatioF()));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(check);
        }
        // The sheet is looked up at the time of the click, since this widget is built before it is
        // placed in one. The language travels as an int in the QVariant, and openLanguagePicker()
        // turns it back.
        QObject::connect(box, &QPushButton::clicked, this, [this, language] {
            if (OverlayEntry* entry = OverlayEntry::of(this))
                entry->close(QVariant(static_cast<int>(language)));
        });
        return box;
    }
};

} // namespace

// Takes the current language and motion setting from the two services as first values, then
// follows their notifiers. The page is built once at the end, when the scroll area it goes into
// exists.
SettingsScreen::SettingsScreen(ProviderContainer& container, Router& router, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , router_(&router)
    , hooks_(std::move(hooks))
    , language_(LocalizationService::languageNotifier().value())
    , reducedMotion_(MotionService::reducedMotionNotifier().value())
{
    setObjectName(QStringLiteral("settingsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#settingsScreen { background: white; }"));
    // A caller can pass its own way of opening links; without one, LinksClient is used. The lambda
    // captures nothing and takes the address by value, so the coroutine does not depend on
    // anything outside its own frame while it waits, and `links` lives there until the launch is
    // done.
    if (!hooks_.launch) {
        hooks_.launch = [](QUrl url) -> QCoro::Task<bool> {
            const LinksClient links;
            co_return co_await links.launch(url);
        };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsScrollArea"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    AppScrollBehavior::apply(scroll_);
    column->addWidget(scroll_);

    // This also catches a language change made elsewhere in the app. Ending the busy state here as
    // well as in changeLanguage() means the order in which the two run does not matter.
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this, [this] {
        language_ = LocalizationService::languageNotifier().value();
        languageBusy_ = false;
        scheduleRebuild();
    });
    connect(&MotionService::reducedMotionNotifier(), &ValueNotifierBase::changed, this, [this] {
        reducedMotion_ = MotionService::reducedMotionNotifier().value();
        scheduleRebuild();
    });
    // The new values are not used here, as rebuild() reads the providers itself. A change of role
    // adds or removes the owner's section, and a profile that arrives late replaces the fallback
    // name on the card.
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) { scheduleRebuild(); });
    container_.listen(userProfileStreamProvider, this, [this](const auto&, const auto&) { scheduleRebuild(); });
    // Direct and not scheduled, so the screen has content before it is first shown.
    rebuild();
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed in the shell only after it was built: start below the shell's top bar.
    const int inset = TopBarInset::of(this);
    // The page is rebuilt only if the inset differs from the one it was built with. Showing the
    // screen again under the same top bar costs nothing.
    if (inset != topInset_) {
        topInset_ = inset;
        rebuild();
    }
}

// Merges requests: if the profile and the permissions change in the same turn of the event loop,
// the page is built once. The delay also lets the signal handler that asked for it finish before
// the widget it came from is replaced.
void SettingsScreen::scheduleRebuild()
{
    if (rebuildQueued_)
        return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the build, so a change that comes in during rebuild() queues another one
        // and is not lost.
        rebuildQueued_ = false;
        rebuild();
    });
}

// Builds a complete new page and swaps it in, with no row updated in place. What has to survive,
// such as the chosen language or the busy mark, must therefore be held in a member, and rows are
// reachable from outside only by object name, as their pointers go stale with each build.
void SettingsScreen::rebuild()
{
    const int scrollTop = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settingsContent"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#settingsContent { background: white; }"));
    auto* column = new QVBoxLayout(page);
    // The page begins 16 pixels below the shell's bar: with an inset of 56 the top margin is 72.
    column->setContentsMargins(20, 16 + topInset_, 20, 40);
    column->setSpacing(0);

    column->addWidget(makeTextLabel(tr2("Settings", "Mipangilio"), 26, QFont::ExtraBold, navy(), page));
    column->addSpacing(2);
    column->addWidget(makeTextLabel(tr2("Account & preferences", "Akaunti na mipangilio"), 13,
        QFont::Normal, QColor::fromRgba(AppColors::muted), page));
    column->addSpacing(18);
    column->addWidget(buildProfileCard());

    const QColor tealTint = AppColors::withAlpha(AppColors::tertiary, 26);
    const QColor navyTint = AppColors::withAlpha(AppColors::navy, 18);
    const QColor amberTint = AppColors::withAlpha(AppColors::primary, 46);
    const QColor grey = QColor::fromRgba(AppColors::faint);
    // A function and not a single widget, because a widget can sit in only one row. The references
    // it captures are used only while rebuild() runs.
    auto chevron = [&] { return makeTrailingIcon(QStringLiteral("chevron_right"), grey); };
    auto section = [&](const QString& title, const QList<QWidget*>& rows) {
        column->addSpacing(22);
        column->addWidget(makeSectionHeader(title, page));
        column->addSpacing(8);
        column->addWidget(makeSettingCard(rows, page));
    };
    // The row callbacks stay behind after this function has returned, so they take this pointer by
    // value and test it before use. It becomes null when the screen is destroyed.
    QPointer<SettingsScreen> self(this);

    // Preferences.
    QWidget* languageTrailing = nullptr;
    // While a choice is being stored, an ellipsis takes the place of the arrow. It is 18 pixels
    // wide.
    if (languageBusy_) {
        auto* spin = makeTextLabel(QStringLiteral("…"), 16, QFont::Bold, navy());
        spin->setObjectName(QStringLiteral("languageBusyIndicator"));
        spin->setFixedWidth(18);
        languageTrailing = spin;
    } else {
        languageTrailing = chevron();
    }
    // The task returned by the picker is dropped on purpose: a QCoro task starts at once and runs
    // on without its handle.
    auto* languageRow = new SettingTile(QStringLiteral("language"), navyTint, navy(), tr2("Language", "Lugha"),
        SettingsLogic::languageName(language_), languageTrailing, [self] {
            if (self)
                self->openLanguagePicker();
        });
    languageRow->setObjectName(QStringLiteral("languageButton"));
    auto* motionSwitch = new ToggleSwitch;
    motionSwitch->setObjectName(QStringLiteral("reducedMotionSwitch"));
    motionSwitch->setAccessibleName(tr2("Reduced Motion", "Punguza Mwendo"));
    // Set before the signal is connected. The other way round, building a page with the setting on
    // would emit toggled and store the setting again, with a message on each rebuild.
    motionSwitch->setChecked(reducedMotion_);
    connect(motionSwitch, &QAbstractButton::toggled, this, [self](bool on) {
        if (!self)
            return;
        // The member is set before the setting is stored, so a rebuild for some other reason in
        // the meantime does not flip the switch back under the user.
        self->reducedMotion_ = on; // the switch follows the finger
        self->toggleReducedMotion(on);
    });
    auto* motionRow = new SettingTile(QStringLiteral("motion_photos_paused"), tealTint,
        QColor::fromRgba(AppColors::tertiary), tr2("Reduced Motion", "Punguza Mwendo"),
        tr2("Less animations for accessibility", "Punguza michoro kwa urahisi"), motionSwitch);
    motionRow->setObjectName(QStringLiteral("reducedMotionRow"));
    auto* tourRow = new SettingTile(QStringLiteral("explore"), amberTint, QColor::fromRgba(AppColors::warning),
        tr2("Take the Tour Again", "Onyesha Tena Mwongozo"),
        tr2("Replay the quick nav walkthrough", "Rudia mwongozo mfupi wa uelekezi"), chevron(), [self] {
            if (self && self->hooks_.replayTour)
                self->hooks_.replayTour();
        });
    tourRow->setObjectName(QStringLiteral("tourReplayButton"));
    section(tr2("Preferences", "Mipangilio ya Msingi"), { languageRow, motionRow, tourRow });

    // The export and the audit log are shown to the owner only. This decides just what is listed
    // here; the listener on the permissions has the question asked again when they change.
    if (container_.read(permissionServiceProvider).isOwner()) {
        auto* exportRow = new SettingTile(QStringLiteral("download"), tealTint, QColor::fromRgba(AppColors::tertiary),
            tr2("Export Data", "Hamisha Data"), tr2("Download as CSV or PDF", "Pakua kama CSV au PDF"), chevron(),
            [self] {
                if (self)
                    self->openPage(QStringLiteral("dataExport"));
            });
        exportRow->setObjectName(QStringLiteral("exportDataButton"));
        auto* auditRow = new SettingTile(QStringLiteral("history"), navyTint, navy(), tr2("Audit Log", "Kumbukumbu ya Matukio"),
            tr2("View account activity history", "Angalia historia ya shughuli za akaunti"), chevron(), [self] {
                if (self)
                    self->openPage(QStringLiteral("auditLog"));
            });
        auditRow->setObjectName(QStringLiteral("auditLogButton"));
        section(tr2("Data & Sync", "Data na Usawazishaji"), { exportRow, auditRow });
    }

    // Both device rows lead to the same download page. The callbacks hold copies of the address,
    // because this local is gone by the time a row is tapped.
    const QUrl download = DeploymentLinks::downloadPage();
    auto openNew = [&] { return makeTrailingIcon(QStringLiteral("open_in_new"), grey); };
    auto* posRow = new SettingTile(QStringLiteral("point_of_sale"), amberTint, QColor::fromRgba(AppColors::warning),
        tr2("POS handheld", "Mashine ya POS ya mkononi"),
        tr2("Android POS with receipt printer — install, or buy/rent one",
            "POS ya Android yenye printa ya risiti — sakinisha, au nunua/kodi"),
        openNew(), [self, download] {
            if (self)
                self->openExternalLink(download);
        });
    posRow->setObjectName(QStringLiteral("posHandheldButton"));
    auto* desktopRow = new SettingTile(QStringLiteral("computer"), navyTint, navy(),
        tr2("Windows & Mac computer", "Kompyuta ya Windows na Mac"),
        tr2("Sign in with this same phone number and PIN", "Ingia kwa namba hii hii ya simu na PIN yako"),
        openNew(), [self, download] {
            if (self)
                self->openExternalLink(download);
        });
    desktopRow->setObjectName(QStringLiteral("desktopAppButton"));
    section(tr2("Use on other devices", "Tumia kwenye vifaa vingine"), { posRow, desktopRow });

    const QColor red = QColor::fromRgba(AppColors::error);
    auto* legalRow = new SettingTile(QStringLiteral("shield"), tealTint, QColor::fromRgba(AppColors::tertiary),
        tr2("Legal & Compliance", "Kisheria na Uzingatiaji"),
        tr2("BRELA, TRA, BoT, data protection & more", "BRELA, TRA, BoT, ulinzi wa data na zaidi"), chevron(), [self] {
            if (self)
                self->openPage(QStringLiteral("legal"));
        });
    legalRow->setObjectName(QStringLiteral("legalComplianceButton"));
    auto* deleteRow = new SettingTile(QStringLiteral("delete_forever"), AppColors::withAlpha(AppColors::error, 26), red,
        tr2("Delete Account", "Futa Akaunti"), tr2("Permanently remove your data", "Futa data yako kabisa"),
        makeTrailingIcon(QStringLiteral("chevron_right"), red), [self] {
            if (self)
                self->openPage(QStringLiteral("deleteAccount"));
        });
    deleteRow->setObjectName(QStringLiteral("deleteAccountButton"));
    section(tr2("Legal & Compliance", "Kisheria na Uzingatiaji"), { legalRow, deleteRow });

    column->addSpacing(28);
    column->addWidget(buildBrandRow(), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    QLabel* version = makeTextLabel(QStringLiteral("v1.1.0"), 12, QFont::DemiBold, grey, page);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
    column->addStretch(1);

    // setWidget() deletes the widget it replaces at once, so the old page is taken out first,
    // which hands it over to this function. deleteLater() then removes it when control is back in
    // the event loop, since one of its own rows may still be handling an event.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(page);
    content_ = page;
    if (old)
        old->deleteLater();
    // The new page has not been laid out yet, so the scroll range may still be too short and
    // setValue() would cut the position down to it. One turn later the range fits. If the page has
    // become shorter, for example without the owner's section, the bar stops at its new end.
    if (scroll_->verticalScrollBar())
        QTimer::singleShot(0, scroll_, [s = QPointer<QScrollArea>(scroll_), scrollTop] {
            if (s && s->verticalScrollBar())
                s->verticalScrollBar()->setValue(scrollTop);
        });
}

// Works without a loaded profile: the map is then empty and SettingsLogic falls back to the
// signed-in user, then to fixed texts. When the profile arrives, the listener in the constructor
// has the card built again.
QWidget* SettingsScreen::buildProfileCard()
{
    const AsyncValue<RoleProfile> profile = container_.read(userProfileStreamProvider);
    // The profile can be missing at two levels: the stream may have no data yet, or its data may
    // be an empty optional. Both end up as an empty map here, and the value is dereferenced only
    // after the check.
    const std::optional<QVariantMap> map
        = profile.isData() && profile.hasValue() ? *profile.value() : std::optional<QVariantMap>();
    CloudAuth* auth = container_.read(cloudAuthProvider);
    const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
    const bool sw = LocalizationService::isSwahili();
    QPointer<SettingsScreen> self(this);

    auto* card = new ProfileCard(nullptr);
    card->setObjectName(QStringLiteral("profileCard"));
    auto* column = new QVBoxLayout(card);
    // No margin at the top and sides lets the navy header cover the card's upper corners. The 4
    // pixels below keep the switch row off the rounded edge and the shadow.
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    column->addWidget(new ProfileHeader(SettingsLogic::displayName(map, user, sw),
        SettingsLogic::contactLine(map, user, sw),
        [self] {
            if (self)
                self->openPage(QStringLiteral("accountDetails"));
        },
        card));
    auto* switchRow = new SettingTile(QStringLiteral("swap_horiz"), AppColors::withAlpha(AppColors::navy, 18), navy(),
        tr2("Switch Account", "Badili Akaunti"),
        tr2("Sign out and use a different account", "Toka na utumie akaunti nyingine"),
        makeTrailingIcon(QStringLiteral("chevron_right"), QColor::fromRgba(AppColors::faint)), [self] {
            if (self)
                self->switchAccount();
        });
    switchRow->setObjectName(QStringLiteral("switchAccountButton"));
    column->addWidget(switchRow);
    return card;
}

QWidget* SettingsScreen::buildBrandRow()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("socialLinksRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QPointer<SettingsScreen> self(this);
    // Makes one callback per address, each with its own copy. The screen is tested on each tap, as
    // the row can outlive this call but not rely on the screen.
    auto open = [self](QUrl url) {
        return [self, url] {
            if (self)
                self->openExternalLink(url);
        };
    };
    const auto links = DeploymentLinks::socialLinks();
    // The names have to match exactly, including upper and lower case. A network without an entry
    // gives an empty address; its circle is drawn all the same.
    auto urlOf = [&](const QString& network) {
        for (const auto& l : links) {
            if (l.network == network)
                return l.url;
        }
        return QUrl();
    };
    // The points lie in a unit square with y growing downwards, so the colours run from the lower
    // left to the upper right.
    QLinearGradient instagram(0, 1, 1, 0);
    instagram.setColorAt(0, QColor(0xFE, 0xDA, 0x75));
    instagram.setColorAt(0.35, QColor(0xFA, 0x7E, 0x1E));
    instagram.setColorAt(0.65, QColor(0xD6, 0x29, 0x76));
    instagram.setColorAt(1, QColor(0x4F, 0x5B, 0xD5));
    // One entry per network; the name does triple duty as the key for the address, the accessible
    // name and, in lower case, the object name, such as "facebookLinkButton". The glyph is a code
    // point in the brand font, with 0 for none.
    const struct {
        const char* network;
        char32_t glyph;
        QColor fill;
        std::optional<QLinearGradient> gradient;
    } brands[] = {
        { "Facebook", 0xF09A, QColor(0x18, 0x77, 0xF2), std::nullopt },
        { "Instagram", 0xF16D, QColor(0xD6, 0x29, 0x76), instagram },
        // The brand font predates the X mark: its initial stands in.
        { "X", 0, QColor(0x14, 0x17, 0x1A), std::nullopt },
        { "LinkedIn", 0xF0E1, QColor(0x0A, 0x66, 0xC2), std::nullopt },
        { "YouTube", 0xF16A, QColor(0xFF, 0x00, 0x00), std::nullopt },
    };
    for (const auto& b : brands) {
        BrandCircle::Look look;
        // Without a glyph the look keeps its default one. The initial is set in either case, so an
        // entry without a glyph still has a letter to show.
        if (b.glyph)
            look.glyph = QString::fromUcs4(&b.glyph, 1);
        look.initial = QString::fromLatin1(b.network).left(1);
        look.fill = b.fill;
        look.gradient = b.gradient;
        auto* circle = new BrandCircle(look, open(urlOf(QString::fromLatin1(b.network))), row);
        circle->setObjectName(QString::fromLatin1(b.network).toLower() + QStringLiteral("LinkButton"));
        circle->setAccessibleName(QString::fromLatin1(b.network));
        layout->addWidget(circle);
    }
    BrandCircle::Look web;
    web.materialIcon = QStringLiteral("public");
    web.fill = navy();
    auto* site = new BrandCircle(web, open(DeploymentLinks::website()), row);
    site->setObjectName(QStringLiteral("websiteLinkButton"));
    site->setAccessibleName(QStringLiteral("Website"));
    layout->addWidget(site);
    return row;
}

void SettingsScreen::showMessage(const QString& message)
{
    AppNotification::info(this, message, 2000);
}

// Opens a page by name on top of this one. The screen does not know the pages: the names, such as
// "dataExport" or "legal", have to be ones that the buildPage hook understands. Without a router
// or a hook a tap does nothing.
void SettingsScreen::openPage(const QString& page)
{
    if (!router_ || !hooks_.buildPage)
        return;
    // The builder given to the router holds copies of the hook and the page name and no pointer to
    // this screen, so it still works if it is called after the screen is gone.
    auto build = hooks_.buildPage;
    router_->pushTask(pageBuilder([build, page](const RouterState&, Router& router) -> QWidget* {
        return build(page, router);
    }),
        PageKind::detail);
}

QCoro::Task<void> SettingsScreen::openLanguagePicker()
{
    QPointer<SettingsScreen> self(this);
    // Copied before the wait, because the sheet marks the language that was current when it was
    // opened.
    const AppLanguage current = language_;
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    const std::optional<QVariant> picked = co_await showAppSheet(
        this, [current] { return new LanguagePickerSheet(current); }, options);
    // No value means the sheet was closed without a choice, and the language stays as it is.
    if (!self || !picked)
        co_return;
    co_await self->changeLanguage(picked->toInt() == static_cast<int>(AppLanguage::swahili)
            ? AppLanguage::swahili
            : AppLanguage::english);
}

// Stores the language and shows the busy mark meanwhile. On success the member, the page and a
// message follow; on failure the member keeps the old language, so the rebuilt row shows it again
// with its arrow.
QCoro::Task<void> SettingsScreen::changeLanguage(AppLanguage language)
{
    QPointer<SettingsScreen> self(this);
    languageBusy_ = true;
    // Built directly, so that the busy mark is in place before the wait starts. A page queued for
    // later could come only after the storing is over.
    rebuild();
    try {
        co_await LocalizationService::changeLanguage(language);
    } catch (const std::exception&) {
        qCWarning(lcSettings, "The language could not be stored.");
        if (self) {
            self->languageBusy_ = false;
            self->scheduleRebuild();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The notifier's listener may have set the same values already. Doing it again is harmless,
    // and two requests for a rebuild in one turn make one page.
    self->language_ = language;
    self->languageBusy_ = false;
    self->scheduleRebuild();
    // The message takes the language from the argument and so appears in the one just chosen.
    self->showMessage(SettingsLogic::languageChangedMessage(language));
}

// Stores the setting and confirms it only once that has succeeded. The language for the message is
// read after the wait, so it follows a change made in between.
QCoro::Task<void> SettingsScreen::toggleReducedMotion(bool enabled)
{
    QPointer<SettingsScreen> self(this);
    try {
        co_await MotionService::setReducedMotionEnabled(enabled);
    } catch (const std::exception&) {
        qCWarning(lcSettings, "The motion setting could not be stored.");
        co_return;
    }
    if (!self)
        co_return;
    self->showMessage(SettingsLogic::motionMessage(enabled, LocalizationService::isSwahili()));
}

// Opens an address outside the app. The address is taken by value, as a reference could dangle
// once the coroutine is suspended. Success needs no message, because the user sees the link open.
QCoro::Task<void> SettingsScreen::openExternalLink(QUrl url)
{
    QPointer<SettingsScreen> self(this);
    // Only the address that httpsOnly() gives back is launched, not the one passed in. If that is
    // empty, nothing is launched and the user gets the same message as for a failed launch.
    const QUrl safe = DeploymentLinks::httpsOnly(url.toString());
    bool opened = false;
    if (!safe.isEmpty()) {
        try {
            opened = co_await hooks_.launch(safe);
        } catch (const std::exception&) {
            // A launcher that throws counts as one that answered no, so both lead to the message
            // below.
            opened = false;
        }
    }
    if (!self || opened)
        co_return;
    self->showMessage(tr2("Could not open link right now.", "Imeshindikana kufungua kiungo kwa sasa."));
}

// Runs in a fixed order: send waiting changes, ask the user, sign out, go to the phone page.
// Sending comes first so that the question can say how many changes are still left, while the user
// can yet cancel.
QCoro::Task<void> SettingsScreen::switchAccount()
{
    // The flag stays set through the waits below, so a second tap while changes are being sent or
    // the question is open does not start a second run.
    if (switching_)
        co_return;
    QPointer<SettingsScreen> self(this);
    // Router and container are held apart from the screen, because the sign-out step can run when
    // the screen no longer exists.
    QPointer<Router> router = router_;
    ProviderContainer* container = &container_;
    switching_ = true;
    const SwitchAccountFlow flow(container_);
    // What this account has not pushed yet goes now if it can.
    qint64 unsent = 0;
    const AsyncValue<qint64> pending = container_.read(pendingSyncCountProvider);
    // With nothing waiting, or no count known, sending is skipped and the question comes at once
    // without a warning. Otherwise the number that flush() returns, not the earlier count, decides
    // on the warning: 5 waiting and 0 returned gives none, 2 returned gives "2 changes have not
    // reached the cloud yet."
    if (pending.valueOr(0) > 0)
        unsent = co_await flow.flush();
    if (!self)
        co_return;
    QString text = tr2("You will be signed out and can log in with a different account.",
        "Utatoka kwenye akaunti hii na unaweza kuingia kwa akaunti nyingine.");
    if (unsent > 0)
        text += QStringLiteral("\n\n") + SettingsLogic::unsentWarning(unsent, LocalizationService::isSwahili());
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Sign out?", "Toka kwenye akaunti?"), text,
        tr2("Cancel", "Ghairi"), tr2("Sign out", "Toka"), true);
    if (!self)
        co_return;
    if (!yes) {
        // Cancelling frees the flag, so the row works again.
        self->switching_ = false;
        co_return;
    }
    // The callback uses only its two captures and never the screen. The onboarding state is reset
    // before the router moves, so the phone page does not start from the steps of the previous
    // account.
    const bool signedOut = co_await flow.signOut([router, container] {
        if (!router)
            return;
        if (OnboardingNotifier* notifier = container->read(onboardingNotifierProvider))
            notifier->resetToPhoneEntry();
        router->go(QStringLiteral("/phone"), QVariantMap { { QStringLiteral("switchAccount"), true } });
    });
    // The flag is cleared whether or not the sign-out succeeded, so that after a failure the user
    // can try again. If the screen is gone, there is nothing to clear.
    if (self)
        self->switching_ = false;
    (void)signedOut;
}

} // namespace kivora
