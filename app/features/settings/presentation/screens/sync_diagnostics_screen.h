#pragma once

#include "core/database/tables/sync_queue_table.h"
#include "shared/routing/routed_screen.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QListView;
class QPushButton;
class QToolButton;

namespace kivora {

class DiagnosticsModel;
class ProviderContainer;
class SilentRefresh;

// The owner's view of the outbox at "/sync-diagnostics": the engine's state, how long the
// device has been offline and what that allows, the last sync, the queue size, and the waiting,
// failed and conflicting entries; sync now, clear completed entries, and Retry or Discard a
// failed entry (or retry them all). One list for the whole page, so an outbox of any size
// scrolls.
class SyncDiagnosticsScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    explicit SyncDiagnosticsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void syncNow();
    QCoro::Task<void> clearCompleted();
    // Each through the outbox, then a cycle; Discard asks first.
    QCoro::Task<void> retry(qint64 entryId);
    QCoro::Task<void> retryAll();
    QCoro::Task<void> discard(qint64 entryId);
    // The pull's action: the three lists read again, then one sync cycle.
    QCoro::Task<void> refresh();

    DiagnosticsModel* model() const { return model_; }
    QListView* listView() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRender();
    void render();
    QWidget* entryActions(const SyncQueueTableData& entry, bool lastOfSection);
    // The lists read again after the outbox changed here, and a cycle for what is due.
    void afterChange(bool push);

    ProviderContainer& container_;
    QWidget* bar_;
    QToolButton* syncTool_;
    QListView* list_;
    DiagnosticsModel* model_;
    QPushButton* clear_ = nullptr;
    QPushButton* retryAll_ = nullptr;
    QPushButton* sync_ = nullptr;
    SilentRefresh* pull_;
    bool renderQueued_ = false;
};

} // namespace kivora
