#pragma once

#include "core/routing/route.h"
#include "core/routing/router.h"

#include <QString>

#include <memory>
#include <vector>

namespace kivora {

class ProviderContainer;
class RouterNotifier;

// The application's route table: the onboarding and sign-in pages at the top level, the main
// sections and the reports inside the shell. A row whose screen is not in the program yet shows
// the placeholder page titled with its path. The screens that read the program's providers are
// built over `container`; without one their rows show the placeholder too.
std::vector<Route> buildAppRoutes(ProviderContainer* container = nullptr);

// The router over that table with `notifier` as redirect and refresh signal; `initialLocation`
// is the platform's default route ("/" and empty start at "/splash").
std::unique_ptr<Router> createAppRouter(RouterNotifier& notifier,
    const QString& initialLocation = QString(), QObject* parent = nullptr,
    ProviderContainer* container = nullptr);

// Every path of the table, parents before children (for checks and benchmarks).
QStringList appRoutePaths();

} // namespace kivora
