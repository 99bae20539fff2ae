#pragma once

#include <QWidget>

namespace kivora {

class ProviderContainer;
class Router;

// The reports hub: the period chips and nine report cards in three sections; a card pushes
// its report above the hub.
class ReportsHubScreen : public QWidget {
    Q_OBJECT
public:
    ReportsHubScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace kivora
