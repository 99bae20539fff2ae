#pragma once

#include "features/business/domain/business_entries.h"
#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kivora {

class BusinessFormFlow;
class DarkHeaderShell;
class HeaderIconButton;
class HeaderSearchField;
class HeaderStatsPill;
class ProviderContainer;
class SmartSkeleton;

// The owner's businesses at "/businesses": the active one first, a double tap makes another
// active, a single tap opens its actions (edit, delete), the floating button adds one. A list of rows on a narrow window, a grid of
// tiles on a wide one; the header's search narrows either by name or category. Works on the
// cloud directly; offline only the active business is listed and nothing can be changed.
class ManageBusinessesScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    explicit ManageBusinessesScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QCoro::Task<void> reload();
    QCoro::Task<void> switchToBusiness(QString id);
    QCoro::Task<void> openActions(QString id);
    QCoro::Task<void> deleteBusiness(QString id);
    // The business form: a new business, or the one with `id`.
    QCoro::Task<void> addBusiness();
    QCoro::Task<void> editBusiness(QString id);
    // False, with its refusal shown, while only one business is left.
    bool ensureCanDeleteBusiness();

    const std::vector<ManagedBusiness>& all() const { return all_; }
    // By the connection rule; `shown` is what the search leaves of them.
    const std::vector<ManagedBusiness>& listed() const { return listed_; }
    const std::vector<ManagedBusiness>& shown() const { return shown_; }
    bool isLoaded() const { return loaded_; }
    bool isWideLayout() const { return wide_; }
    bool isSearchOpen() const { return searchOpen_; }
    // Closing the search clears its text.
    void setSearchOpen(bool open);
    HeaderSearchField* searchField() const { return searchField_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void renderBody();
    void wireGestures(std::function<void()>& onTap, std::function<void()>& onDoubleTap, const QString& id);
    QWidget* buildRows(const std::optional<QString>& activeId, bool isOnline, bool busy);
    QWidget* buildTiles(const std::optional<QString>& activeId, bool isOnline, bool busy);
    bool online() const;

    ProviderContainer& container_;
    BusinessFormFlow* form_;
    SmartSkeleton* skeleton_;
    QWidget* page_;
    DarkHeaderShell* header_;
    HeaderIconButton* searchButton_;
    HeaderSearchField* searchField_;
    HeaderStatsPill* pill_;
    QWidget* banner_;
    QVBoxLayout* bodySlot_;
    QWidget* body_ = nullptr;
    std::optional<QVariantMap> profile_;
    std::vector<ManagedBusiness> all_;
    std::vector<ManagedBusiness> listed_;
    std::vector<ManagedBusiness> shown_;
    bool loaded_ = false;
    bool wide_ = false;
    bool searchOpen_ = false;
    quint64 generation_ = 0;
};

} // namespace kivora
