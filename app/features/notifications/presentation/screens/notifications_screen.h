#pragma once

#include "core/database/tables/notification_log_table.h"
#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace kivora {

class DarkHeaderShell;
class EmptyState;
class HeaderIconButton;
class HeaderSearchField;
class HeaderStatsPill;
class NotificationListModel;
class ProviderContainer;
class SmartSkeleton;

// The inbox at "/notifications": the current business's unread notices, newest first, with a
// search, counts by kind, mark one read and open its page, mark all read, and the settings
// sheet of which kinds to receive. It follows the stored notices by itself.
class NotificationsScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    using Push = std::function<void(const QString& path)>;
    NotificationsScreen(ProviderContainer& container, Push push, QWidget* parent = nullptr);

    QCoro::Task<void> openNotice(QString id);
    QCoro::Task<void> markAllRead();
    QCoro::Task<void> openSettings();
    void setSearchOpen(bool open);
    bool isSearchOpen() const { return searchOpen_; }
    const QString& query() const { return query_; }
    NotificationListModel* model() const { return model_; }

private:
    void render();

    ProviderContainer& container_;
    Push push_;
    SmartSkeleton* skeleton_;
    DarkHeaderShell* header_;
    HeaderIconButton* searchButton_;
    HeaderSearchField* searchField_;
    HeaderStatsPill* pill_;
    QPushButton* markAll_;
    QStackedWidget* body_;
    QListView* list_;
    NotificationListModel* model_;
    QWidget* listPage_;
    QPointer<EmptyState> empty_;
    QWidget* emptySlot_;
    QString emptyKey_;
    std::vector<NotificationLogTableData> rows_;
    bool loaded_ = false;
    bool searchOpen_ = false;
    QString query_;
};

} // namespace kivora
