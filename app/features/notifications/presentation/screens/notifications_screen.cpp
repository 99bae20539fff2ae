/*
 * Builds the notifications inbox and the settings sheet that opens from its header. Both are views
 * of stored data: a change of the log list runs render(), a change of the preferences runs
 * showStored(), and marking read or flipping a switch goes to the store first. render() keeps the
 * unread rows in rows_, counts them for the pill and passes only those matching query_ to the list
 * model. The actions are coroutines, so code after a co_await has to allow for the widget being
 * gone by then.
 */
#include "features/notifications/presentation/screens/notifications_screen.h"

#include "core/services/localization_service.h"
#include "core/services/notification_prefs_controller.h"
#include "core/services/notification_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/notifications/data/notification_actions.h"
#include "features/notifications/data/notification_prefs_provider.h"
#include "features/notifications/data/notification_providers.h"
#include "features/notifications/presentation/screens/notifications_logic.h"
#include "features/notifications/presentation/widgets/notification_row_delegate.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/toggle_switch.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/skeleton/skeletons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Takes the palette's QRgb as it is. QColor::fromRgba keeps the alpha byte, which the plain
// QColor(QRgb) constructor would drop.
QLabel* plainLabel(const QString& text, int pixelSize, int weight, QRgb colour, QWidget* parent)
{
    return makeTextLabel(text, pixelSize, weight, QColor::fromRgba(colour), parent);
}

// One switch of the sheet as constant data. A null subEnglish means the row has no second line,
// and the pointer to member lets one row builder and one save() serve each preference.
struct SettingRow {
    const char* english;
    const char* swahili;
    const char* subEnglish;
    const char* subSwahili;
    const char* icon;
    QRgb colour;
    const char* objectName;
    bool NotificationPrefs::*key;
};

// The order here is the order on screen. The sheet needs nothing but an entry here to show another
// bool of NotificationPrefs.
const SettingRow kSettingRows[] = {
    { "Enable Notifications", "Washa Arifa", "Master switch for all alerts",
        "Kibadilisha kikuu cha arifa zote", "notifications_active", AppColors::tertiary,
        "masterNotificationsSwitch", &NotificationPrefs::masterEnabled },
    { "Low Stock Alerts", "Arifa za Bidhaa Zinazoisha", nullptr, nullptr, "inventory_2",
        AppColors::tertiary, "lowStockAlertsSwitch", &NotificationPrefs::lowStockEnabled },
    { "Overdue Debt Alerts", "Arifa za Madeni Yaliyochelewa", nullptr, nullptr,
        "account_balance_wallet", AppColors::warning, "overdueDebtAlertsSwitch",
        &NotificationPrefs::overdueDebtEnabled },
    { "Overdue Invoice Alerts", "Arifa za Ankara Zilizochelewa", nullptr, nullptr, "receipt_long",
        AppColors::error, "overdueInvoiceAlertsSwitch", &NotificationPrefs::overdueInvoiceEnabled },
    { "Sync Issue Alerts", "Arifa za Matatizo ya Usawazishaji", nullptr, nullptr, "sync_problem",
        AppColors::navy, "syncIssueAlertsSwitch", &NotificationPrefs::syncFailureEnabled },
};

// Which kinds of notices to receive; each switch saves at once.
class NotificationSettingsSheet : public QWidget {
public:
    // The container is kept by reference, so it must outlive the sheet.
    NotificationSettingsSheet(ProviderContainer& container, QWidget* parent)
        : QWidget(parent)
        , container_(container)
    {
        setObjectName(QStringLiteral("notificationSettingsSheet"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#notificationSettingsSheet { background: white; }"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 0, 20, 24);
        column->setSpacing(0);
        column->addWidget(new SheetHandle(this));
        column->addWidget(plainLabel(
            tr2("Notification Settings", "Mipangilio ya Arifa"), 20, QFont::Bold, AppColors::navy, this));
        column->addSpacing(4);
        column->addWidget(plainLabel(tr2("Choose which alerts you want to receive",
                                         "Chagua arifa unazotaka kupokea"),
            13, QFont::Normal, AppColors::muted, this));
        column->addSpacing(16);

        auto* card = new QWidget(this);
        card->setObjectName(QStringLiteral("notificationSettingCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(
            QStringLiteral("#notificationSettingCard { background: %1;"
                           " border: 1px solid %2; border-radius: 16px; }")
                .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline)));
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        bool first = true;
        // The hairline goes in before each row but the first, so five rows get four lines and none
        // at the card's edges.
        for (const SettingRow& row : kSettingRows) {
            if (!first) {
                auto* hairline = new QWidget(card);
                hairline->setFixedHeight(1);
                hairline->setAttribute(Qt::WA_StyledBackground);
                // The 64 px are the row's left margin of 12, the badge of 40 and the spacing of
                // 12, so the line starts under the text and not under the badge.
                hairline->setStyleSheet(QStringLiteral("background: %1; margin-left: 64px;")
                                            .arg(AppColors::css(AppColors::outline)));
                rows->addWidget(hairline);
            }
            first = false;
            rows->addWidget(buildRow(row, card));
        }
        column->addWidget(card);
        column->addStretch(1);

        // Registered after the rows are built, because showStored() walks switches_, which
        // buildRow() fills. The direct call below sets the first state without relying on a change
        // to arrive.
        container_.listen(notificationPrefsProvider, this,
            [this](const auto&, const auto&) { showStored(); });
        showStored();
    }

private:
    QWidget* buildRow(const SettingRow& row, QWidget* parent)
    {
        auto* line = new QWidget(parent);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        auto* badge = new QLabel(line);
        QColor tint = QColor::fromRgba(row.colour);
        tint.setAlphaF(0.12);
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(MaterialIcons::pixmap(QString::fromLatin1(row.icon), 20, QColor::fromRgba(row.colour)));
        // The colour is written as #AARRGGBB so that the 12% alpha set above survives into the
        // style sheet; a plain #RRGGBB name would give a solid badge.
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(tint.name(QColor::HexArgb)));
        h->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(tr2(row.english, row.swahili), 14, QFont::DemiBold, AppColors::navy, line));
        if (row.subEnglish)
            texts->addWidget(plainLabel(tr2(row.subEnglish, row.subSwahili), 12, QFont::Normal, AppColors::muted, line));
        h->addLayout(texts, 1);
        auto* toggle = new ToggleSwitch(line);
        toggle->setObjectName(QString::fromLatin1(row.objectName));
        toggle->setAccessibleName(tr2(row.english, row.swahili));
        const auto key = row.key;
        // clicked comes after the button has toggled itself, so wanted is the new state. It
        // follows a user's click and not setChecked(), so showStored() can't start another save
        // from here.
        connect(toggle, &QAbstractButton::clicked, this, [this, key](bool wanted) {
            showStored(); // the switch shows only what is stored
            save(key, wanted);
        });
        switches_.push_back({ toggle, key });
        h->addWidget(toggle);
        return line;
    }

    // While the provider has no value, the defaults of NotificationPrefs stand in for it.
    NotificationPrefs stored() const
    {
        return container_.read(notificationPrefsProvider).valueOr(NotificationPrefs {});
    }

    void showStored()
    {
        const NotificationPrefs prefs = stored();
        for (const auto& [toggle, key] : switches_) {
            // setChecked() emits toggled when the state changes; blocked here, so a refresh from
            // the store can't be taken for a user's choice.
            const QSignalBlocker block(toggle);
            toggle->setChecked(prefs.*key);
            // The master switch stays enabled, or it could not be turned on again. With it off the
            // others are greyed but keep their own stored state: low stock stored as true still
            // shows as on, only disabled.
            toggle->setEnabled(key == &NotificationPrefs::masterEnabled || prefs.masterEnabled);
        }
    }

    QCoro::Task<void> save(bool NotificationPrefs::*key, bool wanted)
    {
        // The sheet may be closed while the update is awaited. After the co_await, members are
        // reached only through this guarded pointer.
        QPointer<NotificationSettingsSheet> self(this);
        // The shared pointer lives in the coroutine frame and keeps the controller alive until the
        // update has finished, even if the sheet goes first.
        const std::shared_ptr<NotificationPrefsController> controller
            = container_.read(notificationPrefsControllerProvider);
        try {
            // The change is given as a function of the current preferences, not as the copy the
            // sheet last showed, so it alters this one flag and carries the others over.
            co_await controller->update([key, wanted](const NotificationPrefs& current) {
                NotificationPrefs next = current;
                next.*key = wanted;
                return next;
            });
        } catch (const std::exception&) {
            // Nothing was stored; the switch keeps showing the stored value.
        }
        // Reached after success and failure alike, so the switch ends on the stored value in both
        // cases.
        if (self)
            self->showStored();
    }

    ProviderContainer& container_;
    // The switches belong to the widget tree; this list only pairs each with its preference. It is
    // filled once, during construction.
    std::vector<std::pair<ToggleSwitch*, bool NotificationPrefs::*>> switches_;
};

} // namespace

NotificationsScreen::NotificationsScreen(ProviderContainer& container, Push push, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , push_(std::move(push))
{
    setObjectName(QStringLiteral("notificationsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#notificationsScreen { background: %1; }")
                      .arg(AppColors::css(AppColors::surface)));

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* title = plainLabel(tr2("Notifications", "Arifa"), 30, QFont::ExtraBold, AppColors::white, nullptr);
    auto* trailing = new QWidget;
    auto* actions = new QHBoxLayout(trailing);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    searchButton_ = new HeaderIconButton(QStringLiteral("search"), tr2("Search", "Tafuta"), trailing);
    searchButton_->setObjectName(QStringLiteral("notificationSearchButton"));
    searchButton_->onTap = [this] { setSearchOpen(!searchOpen_); };
    auto* settings = new HeaderIconButton(QStringLiteral("settings"), tr2("Settings", "Mipangilio"), trailing);
    settings->setObjectName(QStringLiteral("notificationSettingsButton"));
    settings->onTap = [this] { openSettings(); };
    actions->addWidget(searchButton_);
    actions->addWidget(settings);
    searchField_ = new HeaderSearchField(tr2("Search notifications…", "Tafuta arifa…"));
    searchField_->setObjectName(QStringLiteral("notificationSearchLineEdit"));
    // Typing filters the rows on the client through render(); the text itself is kept in query_,
    // which render() also uses to choose the empty state.
    connect(searchField_, &HeaderSearchField::changed, this, [this](const QString& text) {
        query_ = text;
        searchField_->setShowClear(!text.isEmpty());
        render();
    });
    pill_ = new HeaderStatsPill({}, HeaderPillLayout::centered);
    pill_->setObjectName(QStringLiteral("notificationStatsPill"));
    header_ = new DarkHeaderShell(title, trailing, pill_, searchField_);
    column->addWidget(header_);
    column->addSpacing(DarkHeaderShell::pillHang + 8);

    markAll_ = new QPushButton(MaterialIcons::icon(QStringLiteral("done_all"), 16, QColor::fromRgba(AppColors::tertiary)),
        tr2("Mark all read", "Weka zote kama zimesomwa"));
    markAll_->setObjectName(QStringLiteral("markAllReadButton"));
    markAll_->setProperty("variant", QStringLiteral("text"));
    markAll_->setCursor(Qt::PointingHandCursor);
    connect(markAll_, &QPushButton::clicked, this, [this] { markAllRead(); });
    auto* markRow = new QHBoxLayout;
    markRow->setContentsMargins(16, 0, 16, 0);
    markRow->addStretch(1);
    markRow->addWidget(markAll_);
    column->addLayout(markRow);

    body_ = new QStackedWidget(page);
    listPage_ = new QWidget;
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 8, 0, 0);
    listColumn->setSpacing(6);
    QLabel* section = plainLabel(tr2("Unread", "Mapya").toUpper(), 12, QFont::Bold, AppColors::muted, listPage_);
    section->setContentsMargins(16, 0, 16, 0);
    listColumn->addWidget(section);
    model_ = new NotificationListModel(this);
    list_ = new QListView(listPage_);
    list_->setObjectName(QStringLiteral("notificationListView"));
    list_->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and reuse the size. This holds because the delegate gives the
    // same height for each row; a row of variable height would need this removed.
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    list_->setModel(model_);
    // The clock is read from the container once and copied into the delegate, which calls it at
    // each paint. It counts in microseconds, while the delegate works in milliseconds.
    const MicrosClock clock = container_.read(syncClockProvider);
    list_->setItemDelegate(
        new NotificationRowDelegate([clock] { return microsToMillis(clock()); }, list_));
    AppScrollBehavior::apply(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        openNotice(index.data(NotificationListModel::idRole).toString());
    });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        openNotice(index.data(NotificationListModel::idRole).toString());
    });
    listColumn->addWidget(list_, 1);
    emptySlot_ = new QWidget;
    // The layout installs itself on the widget given as its parent; render() finds it again
    // through emptySlot_->layout().
    new QVBoxLayout(emptySlot_);
    body_->addWidget(listPage_);
    body_->addWidget(emptySlot_);
    column->addWidget(body_, 1);

    skeleton_ = new SmartSkeleton(NotificationsPageSkeleton(), page, this, 250, 180);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(skeleton_);

    // Set up last, because render() touches the pill, the button, the model and the stacked pages,
    // which must all exist by then.
    container_.listen(notificationLogListProvider, this, [this](const auto&, const auto&) { render(); });
    render();
    NotificationService::requestPermission(); // asked on every opening; the answer changes nothing
}

// Brings the whole page in line with the provider's value and query_. It runs on a change of the
// log, on each edit of the search and when the search closes, so it has to be cheap to repeat and
// leave unchanged parts alone.
void NotificationsScreen::render()
{
    const auto value = container_.read(notificationLogListProvider);
    // Without a value, as during loading or after an error, rows_ stays as it was and the last
    // known list remains on screen. loaded_ is never set back.
    if (value.hasValue()) {
        rows_ = NotificationsLogic::unread(*value.value());
        loaded_ = true;
    }
    // The loading state applies only until the first value has come; a later reload doesn't bring
    // the skeleton back over a list already shown.
    skeleton_->setState(!loaded_ && value.isLoading(), loaded_);

    // Counted from rows_ and not from the search result, so the numbers in the pill don't move
    // while the user types.
    const NotificationsLogic::Stats stats = NotificationsLogic::stats(rows_);
    pill_->setStats({
        HeaderPillStat { tr2("New", "Mapya"), QString::number(stats.unread),
            QColor::fromRgba(stats.unread == 0 ? AppColors::success : AppColors::warning) },
        HeaderPillStat { tr2("Debts", "Madeni"), QString::number(stats.debts),
            QColor::fromRgba(AppColors::tertiary) },
        HeaderPillStat { tr2("Stock", "Bidhaa"), QString::number(stats.stock),
            QColor::fromRgba(AppColors::navy) },
    });
    // Also follows rows_: a search without matches leaves the button visible, since it marks all
    // notices and not just the matching ones.
    markAll_->setVisible(!rows_.empty());

    std::vector<NotificationLogTableData> shown = NotificationsLogic::filter(rows_, query_);
    // Taken before the move below, after which the content of shown can't be relied on. The model
    // is updated even with an empty result, so no old rows stay in it.
    const bool any = !shown.empty();
    model_->setRows(std::move(shown));
    if (any) {
        body_->setCurrentWidget(listPage_);
        return;
    }
    // The empty state carries the query in its text, so it is rebuilt when the query differs:
    // going from "ab" to "abc" with no match makes a new one, while a store change under the same
    // query keeps it. The null test covers the first time, when emptyKey_ and query_ are both
    // empty.
    if (!empty_ || emptyKey_ != query_) {
        // Deleting the old widget also takes it out of the slot's layout. On the first pass the
        // pointer is null and the delete does nothing.
        delete empty_;
        if (query_.isEmpty()) {
            empty_ = new EmptyState(QStringLiteral("notifications_none"),
                tr2("No notifications yet", "Hakuna arifa bado"),
                tr2("You'll see alerts here for low stock, overdue debts, invoices and sync issues",
                    "Utaona arifa hapa za bidhaa zinazoisha, madeni na ankara zilizochelewa, na "
                    "matatizo ya usawazishaji"),
                {}, {}, emptySlot_);
        } else {
            empty_ = new EmptyState(QStringLiteral("search_off"),
                tr2("No results for ", "Hakuna matokeo ya ") + QLatin1Char('"') + query_ + QLatin1Char('"'),
                tr2("Try searching by a different word.", "Jaribu kutafuta kwa neno tofauti."), {}, {},
                emptySlot_);
        }
        empty_->setObjectName(QStringLiteral("notificationsEmptyState"));
        emptySlot_->layout()->addWidget(empty_);
        emptyKey_ = query_;
    }
    body_->setCurrentWidget(emptySlot_);
}

void NotificationsScreen::setSearchOpen(bool open)
{
    searchOpen_ = open;
    searchButton_->setActive(open);
    searchButton_->setIcon(open ? QStringLiteral("close") : QStringLiteral("search"));
    header_->setShowSearch(open);
    // Opening leaves query_ and the list as they are, so there is nothing to render. Closing drops
    // the query and shows the full list again.
    if (open) {
        searchField_->setFocus();
        return;
    }
    // clear() would otherwise emit changed and render through the handler. With the signal
    // blocked, the clear button and query_ are reset by hand and the page is rendered once.
    const QSignalBlocker block(searchField_);
    searchField_->clear();
    searchField_->setShowClear(false);
    query_.clear();
    render();
}

QCoro::Task<void> NotificationsScreen::openNotice(QString id)
{
    QPointer<NotificationsScreen> self(this);
    // The type has to be read before the await: once the notice is marked read, the provider's
    // change can run render(), which drops the row from rows_.
    QString type;
    for (const auto& row : rows_)
        if (row.id == id)
            type = row.type;
    try {
        co_await markNotificationRead(container_, id);
    } catch (const std::exception&) {
        co_return; // still unread; nothing opens
    }
    // The screen may have been closed during the write; then the notice stays read and no page is
    // opened.
    if (!self)
        co_return;
    const QString path = NotificationsLogic::lookFor(type).path;
    // A kind without a page gives an empty path, and the notice is then only marked read.
    if (!path.isEmpty() && push_)
        push_(path);
}

// Needs no guarded pointer, as nothing of the screen is touched after the await. The rows leave
// the list when the provider reports the new log.
QCoro::Task<void> NotificationsScreen::markAllRead()
{
    try {
        co_await markAllNotificationsRead(container_);
    } catch (const std::exception&) {
        // Nothing changed; the list shows what is stored.
    }
}

QCoro::Task<void> NotificationsScreen::openSettings()
{
    // The builder captures the container and not this, so making the sheet doesn't depend on the
    // screen.
    ProviderContainer* container = &container_;
    co_await showAppSheet(this, [container]() -> QWidget* {
        return new NotificationSettingsSheet(*container, nullptr);
    });
}

} // namespace kivora
