/*
 * Declares the team screen, which keeps a copy of the members beside the filter and the query and
 * draws from those three. The setters can be called from outside as well as by the header's
 * signals, and both ways end in the same redraw. The flows return tasks, so a caller can wait for
 * them to finish.
 */
#pragma once

#include "features/team/presentation/screens/team_screen_logic.h"
#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace kivora {

class EmptyState;
class ListScreenHeader;
class ListSwipeCard;
class PosTileDelegate;
class ProviderContainer;
class ResponsiveCardList;
class SmartSkeleton;
class TeamMemberListModel;

// The team at "/team": the business's members from the local table with their counts, a
// status filter and a search, as cards or tiles. The owner invites and removes members; anyone
// admitted opens a member's sheet.
class TeamScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    using Filter = TeamScreenLogic::Filter;

    explicit TeamScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void setSearchOpen(bool open);
    bool isSearchOpen() const { return searchOpen_; }
    void setQuery(const QString& query);
    const QString& query() const { return query_; }
    void setFilter(Filter filter);
    Filter filter() const { return filter_; }
    QCoro::Task<void> openFilterSheet();
    QCoro::Task<void> removeMember(QString id);
    QCoro::Task<void> addMember();
    void openMember(const QString& id);

    TeamMemberListModel* model() const { return model_; }
    ResponsiveCardList* listView() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void render();

    ProviderContainer& container_;
    std::vector<TeamMember> members_;
    Filter filter_ = Filter::all;
    bool searchOpen_ = false;
    // Becomes true with the first result, be it a value or an error, and is never reset.
    bool loaded_ = false;
    bool failed_ = false;
    bool isOwner_ = false;
    // Tells whether the rights were applied at least once, since isOwner_ alone cannot show that.
    bool rightsApplied_ = false;
    bool tourAsked_ = false;
    // Trimmed; empty means no search.
    QString query_;

    SmartSkeleton* skeleton_;
    ListScreenHeader* header_;
    QWidget* filterStrip_;
    QLabel* filterLabel_;
    QStackedWidget* body_;
    ResponsiveCardList* list_;
    ListSwipeCard* swipe_;
    PosTileDelegate* tiles_;
    TeamMemberListModel* model_;
    QScrollArea* emptyArea_;
    QWidget* emptySlot_;
    QLabel* failedLabel_;
    // Created by render when first needed and null until then.
    QPointer<EmptyState> empty_;
    // The title empty_ was built with; render compares it to decide on a rebuild.
    QString emptyKey_;
    QPushButton* addButton_;
    QWidget* fabCorner_;
};

} // namespace kivora
