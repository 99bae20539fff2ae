// Entry point of the application library, called by the engine once at start.

#include "kivora/app_host.h"
#include "main.h"

extern "C" Q_DECL_EXPORT void kivora_app_main(kivora::engine::AppHost* host)
{
    kivora::runApp(host);
}
