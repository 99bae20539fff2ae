#pragma once

#include "features/business/domain/business_entries.h"
#include "shared/routing/routed_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace kivora {

class ProviderContainer;

// The owner's businesses at "/businesses": the active one first, a double tap makes another
// active, a single tap opens its actions (delete). Works on the cloud directly; offline only
// the active business is listed and nothing can be changed.
class ManageBusinessesScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    explicit ManageBusinessesScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QCoro::Task<void> reload();
    QCoro::Task<void> switchToBusiness(QString id);
    QCoro::Task<void> openActions(QString id);
    QCoro::Task<void> deleteBusiness(QString id);

    const std::vector<ManagedBusiness>& all() const { return all_; }
    const std::vector<ManagedBusiness>& listed() const { return listed_; }
    bool isLoaded() const { return loaded_; }

private:
    void render();
    bool online() const;

    ProviderContainer& container_;
    QWidget* content_;
    QVBoxLayout* column_;
    std::optional<QVariantMap> profile_;
    std::vector<ManagedBusiness> all_;
    std::vector<ManagedBusiness> listed_;
    bool loaded_ = false;
    quint64 generation_ = 0;
};

} // namespace kivora
