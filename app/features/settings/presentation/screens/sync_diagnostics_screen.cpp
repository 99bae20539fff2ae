/*
 * Shows the sync outbox as one scrolling list and keeps it in step with the sync providers.
 * Notifications and a 30-second timer go to scheduleRender(), which folds a burst of them into one
 * render(); that reads the providers afresh and sets the health card, the three sections and the
 * buttons. User actions run as coroutines through SyncQueueLists and then invalidate list
 * providers, whose notifications lead back to render(). No action edits the rows itself, so the
 * providers remain the one source of what is shown.
 */
#include "features/settings/presentation/screens/sync_diagnostics_screen.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_providers.h"
#include "core/sync/sync_service.h"
#include "features/settings/data/sync_queue_lists.h"
#include "features/settings/presentation/screens/sync_diagnostics_logic.h"
#include "features/settings/presentation/widgets/sync_queue_rows.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/kit/silent_refresh.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcDiagnostics, "kivora.settings.diagnostics")

QString errorText(const std::exception_ptr& error)
{
    // Rethrowing is how the content of an exception_ptr is reached. A null pointer throws nothing
    // and falls through to the text at the end.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached with a null pointer and with a thrown object that is not a std::exception, so the
    // error row has a text in both cases.
    return QStringLiteral("unknown error");
}

// The fixed part of a section; emptyText is used only when the list was read and has no entries.
// render() fills the fields by position, so their order matters.
struct SectionSpec {
    QString title;
    QString icon;
    QColor accent;
    QString emptyText;
};

// Appends a head row and then at least one body row, whatever state the list is in: an error,
// three skeletons, an empty line or the entries. A list of three entries gives four rows and a
// head count of "3". withActions marks the entries that render() later covers with buttons; only
// the failed section passes it.
void addSection(std::vector<DiagnosticsRow>& rows, const SectionSpec& s, const AsyncValue<QueueRows>& list,
    bool withActions = false)
{
    DiagnosticsRow head;
    head.kind = DiagnosticsRow::Kind::head;
    head.text = s.title;
    head.icon = s.icon;
    head.accent = s.accent;
    // Set only once a list was read, so that a section still loading does not claim to hold 0
    // entries.
    if (list.hasValue())
        head.count = QString::number(list.value()->size());
    rows.push_back(head);
    // An index rather than a reference, because push_back() may move the vector's storage.
    const size_t firstBody = rows.size();
    // A list that carries both an error and a value shows its value; the error row is for a list
    // with nothing to show.
    if (list.hasError() && !list.hasValue()) {
        DiagnosticsRow e;
        e.kind = DiagnosticsRow::Kind::error;
        e.text = QStringLiteral("Error: ") + errorText(list.error());
        rows.push_back(e);
    } else if (!list.hasValue()) {
        // Neither a value nor an error: the list is still loading.
        for (int i = 0; i < 3; ++i) {
            DiagnosticsRow sk;
            sk.kind = DiagnosticsRow::Kind::skeleton;
            rows.push_back(sk);
        }
    } else if (list.value()->empty()) {
        DiagnosticsRow e;
        e.kind = DiagnosticsRow::Kind::empty;
        e.text = s.emptyText;
        rows.push_back(e);
    } else {
        for (const SyncQueueTableData& entry : *list.value()) {
            DiagnosticsRow r;
            r.kind = DiagnosticsRow::Kind::entry;
            r.entry = entry;
            r.actions = withActions;
            rows.push_back(std::move(r));
        }
    }
    // Each branch above pushed at least one row, so firstBody is a valid index and back() is not
    // the head. A section with a single body row gets both flags.
    rows[firstBody].first = true;
    rows.back().last = true;
}

// Serves two sizes. From 48 up the corners are 12px and the theme may set the height; below that
// the corners are 8px and the height is fixed. Style sheet heights leave out the 1px border at top
// and bottom, so a height of 32 is written as 30px.
QPushButton* outlinedButton(const QString& text, const QString& icon, QWidget* parent, int height)
{
    auto* b = new QPushButton(text, parent);
    b->setIcon(MaterialIcons::icon(icon, 18, QColor::fromRgba(AppColors::navy)));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(height);
    // A row's small button: the theme's button height gives way to it.
    const QString small = height < 48 ? QStringLiteral(" min-height: %1px; max-height: %1px;").arg(height - 2) : QString();
    // arg() fills the lowest-numbered place left, so the calls must keep this order: the colours
    // take %1 and %2, the radius %3 and the small button's heights, or nothing, %4.
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                                    "border-radius: %3px; font-weight: 600; padding: 0 12px;%4 }")
                         .arg(AppColors::css(AppColors::navy), AppColors::css(AppColors::outlineStrong))
                         .arg(height >= 48 ? 12 : 8)
                         .arg(small));
    return b;
}

} // namespace

// Builds the widgets once; after that only the model's rows and the buttons' states change.
// Listening starts after the widgets exist, because render() uses the model, the list and the
// buttons. The closing render() fills the page without waiting for a first notification.
SyncDiagnosticsScreen::SyncDiagnosticsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("syncDiagnosticsScreen"));
    // A QWidget subclass paints its style sheet background only with this attribute. The selector
    // by object name keeps the background from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#syncDiagnosticsScreen { background: %1; }").arg(AppColors::css(AppColors::surface)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    // Kept for showEvent(), which makes the bar taller by the top inset.
    bar_ = bar;
    bar->setObjectName(QStringLiteral("syncDiagnosticsBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#syncDiagnosticsBar { background: %1; }").arg(AppColors::css(AppColors::navy)));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 8, 0);
    barRow->addWidget(makeTextLabel(tr2("Sync Diagnostics", "Uchunguzi wa Usawazishaji"), 18, QFont::Bold, Qt::white, bar), 1);
    syncTool_ = new QToolButton(bar);
    syncTool_->setObjectName(QStringLiteral("syncNowToolButton"));
    // The disabled state has its own pixmap, since render() disables the button during a cycle: a
    // fainter white stays readable on navy, where Qt would otherwise derive a greyed icon.
    QIcon refresh;
    refresh.addPixmap(MaterialIcons::pixmap(QStringLiteral("refresh"), 24, Qt::white), QIcon::Normal);
    refresh.addPixmap(MaterialIcons::pixmap(QStringLiteral("refresh"), 24, QColor(255, 255, 255, 90)), QIcon::Disabled);
    syncTool_->setIcon(refresh);
    syncTool_->setIconSize({ 24, 24 });
    syncTool_->setAutoRaise(true);
    syncTool_->setCursor(Qt::PointingHandCursor);
    syncTool_->setToolTip(tr2("Sync now", "Sawazisha sasa"));
    syncTool_->setAccessibleName(syncTool_->toolTip());
    syncTool_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 8px; }"));
    connect(syncTool_, &QToolButton::clicked, this, [this] { syncNow(); });
    barRow->addWidget(syncTool_);
    column->addWidget(bar);

    model_ = new DiagnosticsModel(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("syncQueueListView"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height, so the list scrolls by pixels instead of jumping from row to row, and
    // it must not take one row's height for all, as uniform item sizes would.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setModel(model_);
    list_->setItemDelegate(new DiagnosticsDelegate(list_));
    column->addWidget(list_, 1);

    // The outbox's two actions side by side, Sync now under them, so that the longer Swahili
    // texts fit on a phone.
    auto* actions = new QWidget;
    auto* rows = new QVBoxLayout(actions);
    rows->setContentsMargins(16, 8, 16, 24);
    rows->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    rows->addLayout(row);
    clear_ = outlinedButton(tr2("Clear completed", "Futa zilizomalizika"), QStringLiteral("cleaning_services"), actions, 48);
    clear_->setObjectName(QStringLiteral("clearCompletedButton"));
    retryAll_ = outlinedButton(tr2("Retry all", "Jaribu zote tena"), QStringLiteral("replay"), actions, 48);
    retryAll_->setObjectName(QStringLiteral("retryAllFailedButton"));
    sync_ = new QPushButton(actions);
    sync_->setObjectName(QStringLiteral("syncNowButton"));
    sync_->setCursor(Qt::PointingHandCursor);
    sync_->setMinimumHeight(48);
    sync_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; "
                                        "font-weight: 600; } QPushButton:disabled { background: %2; }")
                             .arg(AppColors::css(AppColors::navy), AppColors::css(AppColors::muted)));
    row->addWidget(clear_, 1);
    row->addWidget(retryAll_, 1);
    rows->addWidget(sync_);
    connect(clear_, &QPushButton::clicked, this, [this] { clearCompleted(); });
    connect(retryAll_, &QPushButton::clicked, this, [this] { retryAll(); });
    connect(sync_, &QPushButton::clicked, this, [this] { syncNow(); });
    // The view takes ownership of the widget, which was made without a parent. clear_, retryAll_
    // and sync_ live inside it, so the model must keep this row through each setBody() and
    // setHealth(): removing the row or resetting the model would delete the buttons while the
    // members still point to them.
    list_->setIndexWidget(model_->index(model_->actionsRow()), actions);

    // The callback holds a QPointer instead of `this`, so a pull that is handled after the page
    // has gone does nothing.
    pull_ = new SilentRefresh(list_, [self = QPointer<SyncDiagnosticsScreen>(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->refresh();
    });

    // Any state that follows syncing counts, so a cycle that ended badly rereads the lists too.
    // Without a previous value there is no change to judge, and only the render is scheduled.
    container_.listen(syncStateProvider, this, [this](const auto& previous, const SyncState& state) {
        // A cycle that ended moved entries: the lists are read again.
        if (previous && *previous == SyncState::syncing && state != SyncState::syncing) {
            // Waits for the next turn of the event loop, so that providers are not invalidated
            // from inside a notification. With `this` as context the call is dropped if the page
            // is destroyed first.
            QTimer::singleShot(0, this, [this] {
                container_.invalidate(pendingQueueEntriesProvider);
                container_.invalidate(failedQueueEntriesProvider);
                container_.invalidate(conflictQueueEntriesProvider);
            });
        }
        scheduleRender();
    });
    // These listeners ignore the value they are handed: a change only asks for a render, which
    // reads the providers itself.
    container_.listen(pendingSyncCountProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(offlinePolicyProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(syncServiceProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(pendingQueueEntriesProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(failedQueueEntriesProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    container_.listen(conflictQueueEntriesProvider, this, [this](const auto&, const auto&) { scheduleRender(); });
    // The policy's offline time moves with the clock, not with a notification.
    auto* tick = new QTimer(this);
    // Half of the minute in which the offline time is counted, so the shown value lags by about
    // thirty seconds at most.
    tick->setInterval(30000);
    connect(tick, &QTimer::timeout, this, [this] { scheduleRender(); });
    tick->start();
    render();
}

void SyncDiagnosticsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The navy bar reaches up under the shell's top bar; its row starts below it.
    const int inset = TopBarInset::of(this);
    // With an inset of 24 the bar is 80 high and its row starts 24 down, which leaves the row the
    // same 56 as without an inset. Both values are set from the base again, so repeated shows do
    // not add up.
    bar_->setFixedHeight(56 + inset);
    bar_->layout()->setContentsMargins(20, inset, 8, 0);
}

// The first call sets renderQueued_ and posts a zero timer; further calls return until that timer
// has run. Three lists that change in the same turn therefore cost one render, and it runs outside
// their notifications.
void SyncDiagnosticsScreen::scheduleRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before render(), so a change reported while rendering queues another pass
        // instead of being lost.
        renderQueued_ = false;
        render();
    });
}

// Rebuilds what the page shows from the providers' current values. The body has to be in the model
// before the row buttons are made, because setIndexWidget() needs the rows' final indexes.
void SyncDiagnosticsScreen::render()
{
    const bool sw = LocalizationService::isSwahili();
    const SyncState state = container_.read(syncStateProvider);
    OfflinePolicyNotifier* policy = container_.read(offlinePolicyProvider);
    // Without a policy the level counts as Normal, and the offline time below shows a dash.
    const OfflineLevel level = policy ? policy->level() : OfflineLevel::Normal;
    const std::shared_ptr<SyncService> engine = container_.read(syncServiceProvider);
    // Counts as 0 as long as the provider has no value.
    const qint64 pending = container_.read(pendingSyncCountProvider).valueOr(0);

    DiagnosticsHealth health;
    const auto look = SyncDiagnosticsLogic::status(state, level, sw);
    health.statusLabel = look.label;
    health.statusColor = QColor::fromRgb(look.color);
    health.rows.append({ tr2("Queue size", "Idadi ya foleni"), SyncDiagnosticsLogic::queueSize(pending, sw) });
    health.rows.append({ tr2("Last sync", "Usawazishaji wa mwisho"),
        SyncDiagnosticsLogic::lastSync(engine ? engine->lastSyncTime() : std::nullopt, sw) });
    // True only with a policy, so the next row may dereference it. The whole division drops the
    // started minute: 2'730'000'000 microseconds are 45.5 minutes and give "45 min".
    const bool offline = policy && policy->offlineSince().has_value();
    health.rows.append({ tr2("Offline for", "Bila mtandao kwa"),
        offline ? SyncDiagnosticsLogic::formatDuration(policy->offlineDurationMicros() / 60'000'000) : QStringLiteral("—") });
    health.rows.append({ tr2("Offline level", "Kiwango cha kutokuwa na mtandao"), SyncDiagnosticsLogic::levelLabel(level, sw) });
    model_->setHealth(std::move(health));

    std::vector<DiagnosticsRow> body;
    addSection(body,
        { tr2("Pending Operations", "Mabadiliko Yanayongoja"), QStringLiteral("cloud_upload"), QColor(0xD9, 0x77, 0x06),
            tr2("No pending operations", "Hakuna mabadiliko yanayongoja") },
        container_.read(pendingQueueEntriesProvider));
    // Held in a variable because Retry all depends on it below, so the section and the button
    // agree within one pass.
    const AsyncValue<QueueRows> failed = container_.read(failedQueueEntriesProvider);
    addSection(body,
        { tr2("Failed Operations", "Mabadiliko Yaliyoshindwa"), QStringLiteral("error"), QColor(0xDC, 0x26, 0x26),
            tr2("No failed operations", "Hakuna mabadiliko yaliyoshindwa") },
        failed, true);
    addSection(body,
        { tr2("Conflicts", "Migogoro"), QStringLiteral("merge"), QColor(0x7C, 0x3A, 0xED), tr2("No conflicts", "Hakuna migogoro") },
        container_.read(conflictQueueEntriesProvider));
    model_->setBody(std::move(body));
    // The rows' buttons: the view drops a row's widget with the row.
    for (int i = 0; i < model_->rowCount(); ++i) {
        // Goes over the model's rows, not over `body`: that vector was moved away, and its
        // positions need not be those of the list, which also holds the actions row.
        const DiagnosticsRow& r = model_->rowAt(i);
        if (r.kind == DiagnosticsRow::Kind::entry && r.actions)
            list_->setIndexWidget(model_->index(i), entryActions(r.entry, r.last));
    }
    // A list that is loading or could not be read disables Retry all, just as an empty one does.
    retryAll_->setEnabled(failed.hasValue() && !failed.value()->empty());

    // The buttons show the state as of this render. syncNow() asks the engine again, since a click
    // can come before a queued render has run.
    const bool syncing = state == SyncState::syncing;
    syncTool_->setEnabled(!syncing);
    sync_->setEnabled(!syncing);
    sync_->setText(syncing ? tr2("Syncing...", "Inasawazisha...") : tr2("Sync now", "Sawazisha sasa"));
    sync_->setIcon(MaterialIcons::icon(syncing ? QStringLiteral("hourglass_top") : QStringLiteral("sync"), 18, Qt::white));
}

// A call without an engine or during a running cycle returns at once and is not kept for later.
void SyncDiagnosticsScreen::syncNow()
{
    // The engine goes to the coroutine below as a parameter, which is stored in the coroutine's
    // frame and keeps the engine alive until the cycle ends, even if the page closes. A lambda
    // capture would not do: the lambda is a temporary and is gone after the first suspension.
    const std::shared_ptr<SyncService> engine = container_.read(syncServiceProvider);
    if (!engine || engine->state() == SyncState::syncing)
        return;
    // Not awaited: the page follows the engine's state.
    [](std::shared_ptr<SyncService> e) -> QCoro::Task<void> { co_await e->syncNow(); }(engine);
}

QCoro::Task<void> SyncDiagnosticsScreen::clearCompleted()
{
    // Both are taken before the first co_await, because the page can be destroyed while the
    // coroutine is suspended. Afterwards members may be used only once `self` has been checked.
    // retry(), retryAll() and discard() follow the same pattern.
    QPointer<SyncDiagnosticsScreen> self(this);
    ProviderContainer* container = &container_;
    try {
        co_await SyncQueueLists::clearCompleted(*container);
    } catch (const std::exception&) {
        // A failed deletion is only logged, and no list is read again.
        qCWarning(lcDiagnostics, "The completed entries could not be deleted.");
        co_return;
    }
    if (!self)
        co_return;
    container->invalidate(pendingQueueEntriesProvider);
}

QWidget* SyncDiagnosticsScreen::entryActions(const SyncQueueTableData& entry, bool lastOfSection)
{
    // Over the painted row, transparent: the buttons sit in the room left below its text.
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("failedEntryActions"));
    // The object name is the same on every failed row; this property tells which entry the buttons
    // belong to.
    w->setProperty("entryId", entry.id);
    // The margins come to 80 on the left and 32 on the right, with 10 at the bottom, or 24 on a
    // section's last row. They have to follow the layout painted underneath.
    auto* column = new QVBoxLayout(w);
    // Above the gap that ends the section, on its last row.
    column->setContentsMargins(16 + 16 + 48, 0, 16 + 16, lastOfSection ? 10 + 14 : 10);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* discardButton = outlinedButton(tr2("Discard", "Tupa"), QStringLiteral("delete"), w, 32);
    discardButton->setObjectName(QStringLiteral("discardFailedButton"));
    auto* retryButton = outlinedButton(tr2("Retry", "Jaribu tena"), QStringLiteral("replay"), w, 32);
    retryButton->setObjectName(QStringLiteral("retryFailedButton"));
    buttons->addWidget(discardButton);
    buttons->addWidget(retryButton);
    column->addLayout(buttons);
    // Only the id is captured: `entry` refers to a row inside the model, which a later setBody()
    // replaces.
    const qint64 id = entry.id;
    connect(retryButton, &QPushButton::clicked, this, [this, id] { retry(id); });
    connect(discardButton, &QPushButton::clicked, this, [this, id] { discard(id); });
    return w;
}

// The two lists are read again even when the action failed or changed nothing, so the page shows
// the outbox as it now is. `push` only decides whether a cycle follows; the conflicts are read
// again when a cycle ends.
void SyncDiagnosticsScreen::afterChange(bool push)
{
    container_.invalidate(pendingQueueEntriesProvider);
    container_.invalidate(failedQueueEntriesProvider);
    if (push)
        syncNow();
}

QCoro::Task<void> SyncDiagnosticsScreen::retry(qint64 entryId)
{
    QPointer<SyncDiagnosticsScreen> self(this);
    ProviderContainer* container = &container_;
    // Stays false when the call throws, so the lists are read again but no cycle starts.
    bool retried = false;
    try {
        retried = co_await SyncQueueLists::retry(*container, entryId);
    } catch (const std::exception&) {
        qCWarning(lcDiagnostics, "The failed entry could not be retried.");
    }
    if (self)
        self->afterChange(retried);
}

QCoro::Task<void> SyncDiagnosticsScreen::retryAll()
{
    QPointer<SyncDiagnosticsScreen> self(this);
    ProviderContainer* container = &container_;
    int retried = 0;
    try {
        retried = co_await SyncQueueLists::retryAll(*container);
    } catch (const std::exception&) {
        qCWarning(lcDiagnostics, "The failed entries could not be retried.");
    }
    // One cycle serves the whole batch: a count of 3 starts one, a count of 0 none.
    if (self)
        self->afterChange(retried > 0);
}

// Suspends twice, for the question and for the outbox, and the page can go away during either, so
// `self` is checked after both.
QCoro::Task<void> SyncDiagnosticsScreen::discard(qint64 entryId)
{
    QPointer<SyncDiagnosticsScreen> self(this);
    ProviderContainer* container = &container_;
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Discard Operation?", "Tupa Badiliko?"),
        tr2("This change will not be sent. The record's current details will be sent again instead.",
            "Badiliko hili halitatumwa. Taarifa za sasa za rekodi zitatumwa tena badala yake."),
        tr2("Cancel", "Ghairi"), tr2("Discard", "Tupa"), true);
    // A refusal ends here with the outbox untouched and nothing read again.
    if (!self || !yes)
        co_return;
    bool discarded = false;
    try {
        discarded = co_await SyncQueueLists::discard(*container, entryId);
    } catch (const std::exception&) {
        qCWarning(lcDiagnostics, "The failed entry could not be discarded.");
    }
    // A discard also starts a cycle, since the record's current details are to be sent in place of
    // the dropped change, as the dialog says.
    if (self)
        self->afterChange(discarded);
}

// Unlike syncNow() this awaits the cycle, so the pull's task lasts as long as the engine works.
// Without an engine it ends after the invalidations.
QCoro::Task<void> SyncDiagnosticsScreen::refresh()
{
    ProviderContainer* container = &container_;
    container->invalidate(pendingQueueEntriesProvider);
    container->invalidate(failedQueueEntriesProvider);
    container->invalidate(conflictQueueEntriesProvider);
    // The local pointer keeps the engine alive during the await. Nothing after the await touches
    // the page, so no check for its end is needed.
    const std::shared_ptr<SyncService> engine = container->read(syncServiceProvider);
    if (engine)
        co_await engine->syncNow();
}

} // namespace kivora
