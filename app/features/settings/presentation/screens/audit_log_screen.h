/*
 * Declares a list model over audit events and the page that shows it: render() passes the
 * provider's events to setEvents(), and rows are drawn from what eventAt() returns.
 */
#pragma once

#include "features/settings/data/audit_log_event.h"
#include "shared/routing/routed_screen.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>

class QListView;
class QStackedWidget;

namespace kivora {

class ProviderContainer;

class AuditLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setEvents(QList<AuditLogEvent> events);
    // The row is not checked here, so it must lie within rowCount(). The reference lasts until the
    // next setEvents().
    const AuditLogEvent& eventAt(int row) const { return events_[row]; }

private:
    QList<AuditLogEvent> events_;
};

// The newest entries of the business's audit log, live while the page is open; read-only.
class AuditLogScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    AuditLogScreen(ProviderContainer& container, std::function<void()> onBack, QWidget* parent = nullptr);

    AuditLogModel* model() const { return model_; }
    // 0 placeholder, 1 empty state, 2 list.
    int shownState() const;

private:
    // Brings model and visible page in line with the provider's current value; runs at
    // construction and on each change.
    void render();

    ProviderContainer& container_;
    QStackedWidget* stack_;
    QListView* list_;
    AuditLogModel* model_;
};

} // namespace kivora
