#include "engine_project.h"
#include "host_window.h"
#include "system_calls.h"
#include "utils.h"

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    // A parent console (started from a terminal) keeps its streams; under a debugger without
    // one, open a console so diagnostics are visible.
    if (!kivora::system::AttachParentConsole() && kivora::system::IsDebuggerAttached()) {
        kivora::AttachDebugConsole();
    }

    // Plugins rely on COM; a failure leaves them to report their own errors.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    int exit_code = 1;
    {
        kivora::EngineProject project(L"data");
        project.SetEntryPointArguments(kivora::CollectCommandLineArguments());

        kivora::HostWindow window(project);
        if (window.Create(L"Kivora", { 10, 10 }, { 1280, 720 })) {
            window.SetQuitWhenClosed(true);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            CoUninitialize();
            exit_code = 0;
        }
    }
    return exit_code;
}
