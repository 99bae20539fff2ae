/*
 * Lets the user pick data kinds and a file format, runs the export and shows its progress and the
 * resulting path. The constructor builds the page; ticks go into selected_ and the format into
 * format_, and handleExport() copies both into a request for the export service. While the service
 * runs, its phase callback feeds showProgress(). What can be clicked and which card is visible
 * follows from exporting_ and exportedPath_, so updateControls() has to run after either changes.
 * The export is a coroutine that can outlive the page, hence the guarded pointers.
 */
#include "features/settings/presentation/screens/data_export_screen.h"

#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/settings/data/data_export_service.h"
#include "features/settings/presentation/screens/data_export_logic.h"
#include "features/settings/presentation/widgets/settings_widgets.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/toast/app_notification.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcExport, "kivora.settings.export")

QColor navy()
{
    return QColor::fromRgba(AppColors::navy);
}

// Centres an icon of half the badge's size on a round fill. The radius is also half the size,
// which turns the square label into a circle: size 36 gives an 18 pixel icon and an 18 pixel
// radius.
QLabel* badge(const QString& icon, QColor fill, QColor ink, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    l->setAlignment(Qt::AlignCenter);
    // The device pixel ratio is passed along so that the icon can be drawn sharp on high-density
    // screens.
    l->setPixmap(MaterialIcons::pixmap(icon, size / 2, ink, l->devicePixelRatioF()));
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }").arg(fill.name(QColor::HexArgb)).arg(size / 2));
    return l;
}

// A data kind's row: the whole row flips the tick.
class TypeRow : public QWidget {
public:
    TypeRow(QCheckBox* box, QWidget* parent)
        : QWidget(parent)
        , box_(box)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release, and only with the pointer still inside the row, so a press can be
        // called off by dragging away. setChecked() emits toggled(), so the handler that updates
        // selected_ runs just as for a click on the box.
        if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            box_->setChecked(!box_->isChecked());
    }

private:
    QCheckBox* box_;
};

} // namespace

// An empty `folder` means the user's download folder. The cards for progress and success are built
// here too but stay hidden until updateControls() shows them.
DataExportScreen::DataExportScreen(ProviderContainer& container, std::function<void()> onBack, QString folder, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : std::move(folder))
{
    setObjectName(QStringLiteral("dataExportScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#dataExportScreen { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsTopBar(tr2("Export Data", "Hamisha Data"), std::move(onBack), this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppScrollBehavior::apply(scroll);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("dataExportContent"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#dataExportContent { background: white; }"));
    auto* c = new QVBoxLayout(page);
    c->setContentsMargins(20, 8, 20, 32);
    c->setSpacing(0);

    auto* header = new QHBoxLayout;
    auto* headTexts = new QVBoxLayout;
    headTexts->setSpacing(4);
    headTexts->addWidget(makeTextLabel(tr2("Download Your Data", "Pakua Data Yako"), 24, QFont::ExtraBold, navy(), page));
    QLabel* sub = makeTextLabel(tr2("Export all your business data as a backup.", "Hamisha data yako yote kwa ajili ya kuweka muhtasari."),
        13, QFont::Normal, QColor::fromRgba(AppColors::muted), page);
    sub->setWordWrap(true);
    headTexts->addWidget(sub);
    header->addLayout(headTexts, 1);
    header->addWidget(badge(QStringLiteral("download"), AppColors::withAlpha(AppColors::navy, 20), navy(), 48, page), 0, Qt::AlignTop);
    c->addLayout(header);
    c->addSpacing(22);

    c->addWidget(makeSectionHeader(tr2("Select Data to Export", "Chagua Data ya Kuhamisha"), page));
    c->addSpacing(8);
    // The key does three jobs: it names the kind in the request, indexes selected_ and boxes_, and
    // forms the check box's object name, such as "invoicesCheckBox".
    const struct {
        const char* key;
        const char* en;
        const char* sw;
        const char* subEn;
        const char* subSw;
        const char* icon;
        bool ticked;
    } types[] = {
        { "invoices", "Invoices", "Ankara", "All sales invoices", "Ankara zote za mauzo", "receipt_long", true },
        { "customers", "Customers", "Wateja", "Customer database", "Database ya wateja", "people", true },
        { "expenses", "Expenses", "Matumizi", "All business expenses", "Matumizi yote", "trending_down", true },
        { "inventory", "Inventory", "Hazina", "Stock & products", "Bidhaa na stock", "inventory_2", true },
        { "accounts", "Financial Accounts", "Akaunti", "Bank & payment accounts", "Akaunti za benki", "account_balance", true },
        { "settings", "Account Settings", "Mipangilio", "Profile & preferences", "Profaili na mipangilio", "tune", false },
    };
    QList<QWidget*> rows;
    for (const auto& t : types) {
        const QString key = QString::fromLatin1(t.key);
        // The starting tick is stored by hand because toggled() is connected further down, after
        // setChecked() has already run.
        selected_.insert(key, t.ticked);
        auto* box = new QCheckBox;
        box->setObjectName(key + QStringLiteral("CheckBox"));
        box->setChecked(t.ticked);
        box->setAccessibleName(tr2(t.en, t.sw));
        box->setCursor(Qt::PointingHandCursor);
        boxes_.insert(key, box);
        auto* row = new TypeRow(box, nullptr);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(14, 12, 14, 12);
        r->setSpacing(14);
        // Icon colours for the starting state; the toggled() handler below repeats the same choice
        // for later changes, so the two must be kept alike.
        QLabel* icon = badge(QString::fromLatin1(t.icon), t.ticked ? navy() : QColor::fromRgba(AppColors::paleSurface),
            t.ticked ? Qt::white : QColor::fromRgba(AppColors::muted), 36, row);
        r->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTextLabel(tr2(t.en, t.sw), 15, QFont::Bold, navy(), row));
        texts->addWidget(makeTextLabel(tr2(t.subEn, t.subSw), 12, QFont::Normal, QColor::fromRgba(AppColors::muted), row));
        r->addLayout(texts, 1);
        r->addWidget(box);
        const QString iconName = QString::fromLatin1(t.icon);
        // Keeps the stored choice and the row's icon in step with the box. The 18s are half of the
        // 36 given to badge() above and have to change with it.
        connect(box, &QCheckBox::toggled, this, [this, key, icon, iconName](bool on) {
            selected_.insert(key, on);
            icon->setPixmap(MaterialIcons::pixmap(iconName, 18, on ? Qt::white : QColor::fromRgba(AppColors::muted),
                icon->devicePixelRatioF()));
            icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 18px; }")
                                    .arg((on ? navy() : QColor::fromRgba(AppColors::paleSurface)).name(QColor::HexArgb)));
        });
        rows << row;
        // Kept so that updateControls() can lock the rows during an export; a disabled row also
        // disables the check box inside it.
        rows_ << row;
    }
    c->addWidget(makeSettingCard(rows, page));
    c->addSpacing(22);
    c->addWidget(makeSectionHeader(tr2("Select Format", "Chagua Muundo"), page));
    c->addSpacing(8);
    // Builds one format button with its own layout of icon, two texts and a check mark. It
    // captures by reference, which is fine as it is called only inside this constructor.
    auto formatTile = [&](const QString& objectName, const QString& icon, const QString& title, const QString& subtitle) {
        auto* b = new QPushButton(page);
        b->setObjectName(objectName);
        b->setCursor(Qt::PointingHandCursor);
        // A push button sizes itself by its own text and icon, not by a layout placed in it, so
        // the height is set here: 68 less the two margins of 10 leaves 48 for the content.
        b->setMinimumHeight(68);
        b->setAccessibleName(title);
        auto* r = new QHBoxLayout(b);
        r->setContentsMargins(14, 10, 14, 10);
        r->setSpacing(14);
        QLabel* i = badge(icon, AppColors::withAlpha(AppColors::navy, 20), navy(), 36, b);
        // The labels cover the button, so they let the mouse through and presses reach the button
        // itself.
        i->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(i);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* t = makeTextLabel(title, 15, QFont::Bold, navy(), b);
        QLabel* s = makeTextLabel(subtitle, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), b);
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(t);
        texts->addWidget(s);
        r->addLayout(texts, 1);
        QLabel* check = badge(QStringLiteral("check"), navy(), Qt::white, 24, b);
        // setFormat() finds the mark by this name. Both tiles use the same name, which works
        // because the search starts from one tile at a time.
        check->setObjectName(QStringLiteral("formatCheck"));
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(check);
        return b;
    };
    json_ = formatTile(QStringLiteral("jsonFormatButton"), QStringLiteral("backup"), QStringLiteral("JSON"),
        QStringLiteral("Complete backup • Best for archives"));
    csv_ = formatTile(QStringLiteral("csvFormatButton"), QStringLiteral("table_chart"), QStringLiteral("CSV"),
        QStringLiteral("Spreadsheet format • Open in Excel"));
    connect(json_, &QPushButton::clicked, this, [this] { setFormat(QStringLiteral("json")); });
    connect(csv_, &QPushButton::clicked, this, [this] { setFormat(QStringLiteral("csv")); });
    c->addWidget(json_);
    c->addSpacing(10);
    c->addWidget(csv_);
    c->addSpacing(24);

    download_ = makePrimaryButton(tr2("Download Now", "Pakua Sasa"), QStringLiteral("downloadNowButton"), page);
    download_->setIcon(MaterialIcons::icon(QStringLiteral("download"), 20, Qt::white));
    QPointer<DataExportScreen> self(this);
    // The returned task is dropped here. A QCoro coroutine goes on running without it, so
    // handleExport() has to watch for the page's end by itself.
    connect(download_, &QPushButton::clicked, this, [self] {
        if (self)
            self->handleExport();
    });
    c->addWidget(download_);
    c->addSpacing(16);

    progressCard_ = new QWidget(page);
    progressCard_->setObjectName(QStringLiteral("exportProgressCard"));
    progressCard_->setAttribute(Qt::WA_StyledBackground);
    progressCard_->setStyleSheet(QStringLiteral("#exportProgressCard { background: %1; border-radius: 14px; }")
                                     .arg(AppColors::css(AppColors::surface)));
    auto* pc = new QVBoxLayout(progressCard_);
    pc->setContentsMargins(16, 14, 16, 14);
    pc->setSpacing(8);
    status_ = makeTextLabel(QString(), 14, QFont::DemiBold, navy(), progressCard_);
    status_->setObjectName(QStringLiteral("exportStatusLabel"));
    pc->addWidget(status_);
    bar_ = new QProgressBar(progressCard_);
    bar_->setObjectName(QStringLiteral("exportProgressBar"));
    // Whole percent, matching the value showProgress() sets.
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                            .arg(AppColors::css(AppColors::outline), AppColors::css(AppColors::navy)));
    pc->addWidget(bar_);
    percent_ = makeTextLabel(QString(), 12, QFont::Normal, QColor::fromRgba(AppColors::muted), progressCard_);
    percent_->setObjectName(QStringLiteral("exportPercentLabel"));
    pc->addWidget(percent_);
    progressCard_->hide();
    c->addWidget(progressCard_);

    successCard_ = new QWidget(page);
    successCard_->setObjectName(QStringLiteral("exportSuccessCard"));
    successCard_->setAttribute(Qt::WA_StyledBackground);
    successCard_->setStyleSheet(QStringLiteral("#exportSuccessCard { background: #ECFDF5; border: 1px solid #A7F3D0; border-radius: 14px; }"));
    auto* sc = new QVBoxLayout(successCard_);
    sc->setContentsMargins(16, 14, 16, 14);
    sc->setSpacing(8);
    auto* doneRow = new QHBoxLayout;
    doneRow->setSpacing(10);
    doneRow->addWidget(badge(QStringLiteral("check"), QColor::fromRgba(AppColors::success), Qt::white, 28, successCard_));
    doneRow->addWidget(makeTextLabel(tr2("Download Complete!", "Pakua Kumalizika!"), 15, QFont::Bold,
                           QColor::fromRgba(AppColors::success), successCard_),
        1);
    sc->addLayout(doneRow);
    sc->addWidget(makeTextLabel(tr2("File location:", "Mahali pa faili:"), 12, QFont::Normal, QColor::fromRgba(AppColors::muted), successCard_));
    // A long path scrolls sideways in its own strip instead of widening the page.
    auto* pathScroll = new QScrollArea(successCard_);
    pathScroll->setFrameShape(QFrame::NoFrame);
    pathScroll->setWidgetResizable(true);
    pathScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pathScroll->setFixedHeight(40);
    pathScroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; border-radius: 8px; }"));
    path_ = makeTextLabel(QString(), 12, QFont::Normal, navy());
    path_->setObjectName(QStringLiteral("exportPathLabel"));
    QFont mono(QStringLiteral("JetBrains Mono"));
    mono.setPixelSize(12);
    path_->setFont(mono);
    path_->setContentsMargins(8, 0, 8, 0);
    // Lets the user select the path with the mouse to copy it.
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The scroll area takes ownership of the label, which was made without a parent.
    pathScroll->setWidget(path_);
    sc->addWidget(pathScroll);
    successCard_->hide();
    c->addWidget(successCard_);
    c->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
    // Marks the tile for the initial format; it needs both tiles to exist, so it comes after they
    // are built.
    setFormat(format_);
}

void DataExportScreen::setFormat(const QString& format)
{
    format_ = format;
    for (QPushButton* b : { json_, csv_ }) {
        // True for the JSON tile when the format is "json" and for the CSV tile otherwise. With
        // "csv" the JSON tile compares true with false and is off, while the CSV tile compares
        // false with false and is on. One tile is thus marked for whatever string comes in.
        const bool on = (b == json_) == (format == QLatin1String("json"));
        b->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; border: 2px solid %2; border-radius: 14px; text-align: left; }")
                                  .arg(AppColors::withAlpha(AppColors::navy, 10).name(QColor::HexArgb), AppColors::css(AppColors::navy))
                            : QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 14px; text-align: left; }")
                                  .arg(AppColors::css(AppColors::outline)));
        if (auto* check = b->findChild<QLabel*>(QStringLiteral("formatCheck")))
            check->setVisible(on);
    }
}

// Takes a fraction from 0 to 1 and updates status, bar and percent text together. It does not show
// the card; that is left to updateControls().
void DataExportScreen::showProgress(double progress, const QString& status)
{
    status_->setText(status);
    // Adding 0.5 before the cut rounds to the nearest percent, so the bar agrees with the text
    // from percent().
    bar_->setValue(int(progress * 100 + 0.5));
    percent_->setText(DataExportLogic::percent(progress));
}

// Derives the whole page state from exporting_ and exportedPath_. The two cards exclude each
// other: progress needs a running export, success needs a finished one with a path.
void DataExportScreen::updateControls()
{
    for (QWidget* row : rows_)
        row->setEnabled(!exporting_);
    json_->setEnabled(!exporting_);
    csv_->setEnabled(!exporting_);
    download_->setEnabled(!exporting_);
    download_->setText(exporting_ ? tr2("Exporting...", "Inahamishaishwa...") : tr2("Download Now", "Pakua Sasa"));
    progressCard_->setVisible(exporting_);
    successCard_->setVisible(!exporting_ && exportedPath_.has_value());
}

// Runs one export from the permission check to the closing message. Everything up to the co_await
// runs directly in the click, so the controls are locked before the event loop can deliver another
// one.
QCoro::Task<void> DataExportScreen::handleExport()
{
    // A second call during a running export ends here without a message.
    if (exporting_)
        co_return;
    // Read once and reused, so the status lines and closing messages of one run keep the same
    // language.
    const bool sw = LocalizationService::isSwahili();
    const PermissionService rights = container_.read(permissionServiceProvider);
    if (!rights.can(AppPermission::exportData)) {
        AppNotification::error(this, DataExportLogic::refusedMessage(sw));
        co_return;
    }
    // The page can be closed during the wait. After the co_await, members are reached only through
    // this pointer.
    QPointer<DataExportScreen> self(this);
    exporting_ = true;
    // Forgets the previous result, so its success card does not come back if this run fails.
    exportedPath_.reset();
    showProgress(0, DataExportLogic::statusText(DataExportLogic::Phase::preparing, sw));
    updateControls();

    DataExportService::Request request;
    // Only ticked kinds go into the request. With nothing ticked the set is empty and is passed on
    // like that.
    for (auto it = selected_.cbegin(); it != selected_.cend(); ++it) {
        if (it.value())
            request.types.insert(it.key());
    }
    request.format = format_;
    request.folder = folder_;
    request.now = QDateTime::currentDateTime();
    request.businessId = container_.read(currentBusinessIdProvider).valueOr(QString());
    // The same rights that passed the check above go to the service, which can still refuse by
    // throwing ExportRefused.
    request.rights = rights;
    request.uid = container_.read(currentUserIdProvider).value_or(QString());
    const AsyncValue<RoleProfile> profile = container_.read(userProfileStreamProvider);
    // The profile is copied only if the stream holds data and the profile in it is not null; hence
    // the double dereference. Otherwise request.profile stays at its default.
    if (profile.isData() && profile.hasValue() && *profile.value())
        request.profile = **profile.value();
    request.language = LocalizationService::isSwahili() ? QStringLiteral("sw") : QStringLiteral("en");
    request.reducedMotion = MotionService::reducedMotionEnabled();

    // Service and request are locals of the coroutine, so they live in its frame and last through
    // the wait.
    const DataExportService service(*container_.read(appDatabaseProvider));
    std::optional<DataExportService::Result> result;
    bool refused = false;
    try {
        // The service reports its phases here. Gathering moves the bar to 30%, and any other phase
        // counts as building at 70%. The callback may fire after the page is gone, so it checks
        // the pointer first.
        result = co_await service.run(request, [self, sw](DataExportService::Phase phase) {
            if (!self)
                return;
            const auto p = phase == DataExportService::Phase::gathering ? DataExportLogic::Phase::gathering
                                                                        : DataExportLogic::Phase::building;
            self->showProgress(DataExportLogic::progressOf(p), DataExportLogic::statusText(p, sw));
        });
    } catch (const ExportRefused&) {
        // A refusal is caught apart from other failures so that the user reads about the missing
        // permission and not about a failed export. In both handlers `result` stays empty.
        refused = true;
    } catch (const std::exception& e) {
        // The cause goes to the log only; the user gets the general failure text.
        qCWarning(lcExport, "The export failed (%s).", e.what());
    }
    // Without the page there is nothing left to update or to hang a message on.
    if (!self)
        co_return;
    self->exporting_ = false;
    // Unlocks the controls before the message appears, so the user can try again at once.
    if (!result) {
        self->exportedPath_.reset();
        self->updateControls();
        AppNotification::error(self, refused ? DataExportLogic::refusedMessage(sw) : DataExportLogic::failureMessage(sw));
        co_return;
    }
    // Sets bar and text to 100%, though updateControls() hides the progress card a few lines on.
    self->showProgress(1, QString());
    self->exportedPath_ = result->path;
    // The label has to be filled before updateControls() brings up the success card.
    self->path_->setText(result->path);
    self->updateControls();
    // The page holds two scroll areas. findChild() prefers direct children over deeper ones, so
    // this is the outer one and not the strip around the path. The timer waits for the event loop,
    // which gives the layout a chance to place the newly shown card before scrolling to it. Using
    // `scroll` as context cancels the call if the page goes first.
    if (auto* scroll = self->findChild<QScrollArea*>())
        QTimer::singleShot(0, scroll, [scroll, card = QPointer<QWidget>(self->successCard_)] {
            if (card)
                scroll->ensureWidgetVisible(card);
        });
    AppNotification::success(self, DataExportLogic::successMessage(result->fileName, sw));
}

} // namespace kivora
