#pragma once

#include "features/reports/domain/aging_report.h"

#include <QWidget>

namespace kivora {

class AgingBody;
class ProviderContainer;
class Router;

// The open payables by age from today: the total, the distribution, one card per bucket; the
// selected period labels only the PDF.
class ApAgingScreen : public QWidget {
    Q_OBJECT
public:
    ApAgingScreen(ProviderContainer& container, Router& router, QWidget* parent = nullptr);
    const AgingReport& report() const { return report_; }
    AgingBody* body() const { return body_; }

private:
    void scheduleRender();
    void render();

    ProviderContainer& container_;
    AgingReport report_;
    QString label_;
    AgingBody* body_ = nullptr;
    bool renderQueued_ = false;
};

} // namespace kivora
