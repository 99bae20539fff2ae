// Starts kivora.exe (and kivora_probe.exe, the same runner with recording system calls) under
// Wine in the situations the runner must handle, and checks the exit code, the windows it showed
// and the calls logged by the test engine, the stub plugins and the recording system calls.

#include "check_support.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace kivora::test;

namespace {

// Shared by all checks; its failure count decides the exit code of wmain.
Results results;
// Set by wmain before the first check, without a trailing backslash. The programs are started from
// here with it as their working directory, and the logs go into a folder below it.
std::wstring g_folder;

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// The checks fill this by position in braces, so the order of the fields matters.
struct Launch {
    std::wstring program = L"kivora.exe";
    // The leading space has to be part of the text, as in L" a", because Start() puts nothing
    // between the closing quote and the arguments.
    std::wstring arguments; // appended verbatim to the quoted program path
    Environment environment;
    // 0 leaves the closing to the engine's script.
    DWORD close_after_ms = 0; // the checker closes the window itself after this time
};

// A run killed for taking too long has timed_out set and exit code 99. A program that could not be
// started also has timed_out set, with an empty log and output.
struct Run {
    DWORD exit_code = 0;
    bool timed_out = false;
    // Sampled between waits of 5 ms, and true once any top-level window of the process was seen
    // visible.
    bool ever_visible = false;
    Lines log;
    std::string output; // what the program wrote to its standard output and error streams
};

// process_id goes in, the other two come out. Start() makes a new one for each poll, so main
// cannot be a handle kept from an earlier poll.
struct WindowSearch {
    DWORD process_id;
    bool visible = false;
    HWND main = nullptr;
};

// Called by EnumWindows for every top-level window on the desktop. It returns TRUE in all cases to
// keep the enumeration going, because the visible window and the main window are looked for
// separately and need not be the same one.
BOOL CALLBACK InspectWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process_id) {
        return TRUE;
    }
    if (IsWindowVisible(window)) {
        search->visible = true;
    }
    // The main window is found by title whether or not it is visible, which lets Start() close a
    // window that was never shown. For a window of another process GetWindowTextW reads the stored
    // caption and sends no message, so a busy program cannot block the checker.
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (std::wcscmp(title, L"Kivora") == 0) {
        search->main = window;
    }
    return TRUE;
}

// Runs one program to its end and gathers what the checks look at: exit code, visibility, the log
// of the test doubles and the output. The name becomes the log's file name and is widened
// character by character, so it must be ASCII. It has to be unique among the checks, or one run
// would replace another's log.
Run Start(const std::string& name, const Launch& launch)
{
    const std::wstring log_path
        = g_folder + L"\\logs\\" + std::wstring(name.begin(), name.end()) + L".log";
    // Removes the log of an earlier session, so that a program that logs nothing yields an empty
    // log and not old lines.
    DeleteFileW(log_path.c_str());

    Environment environment = launch.environment;
    // The child gets its settings by inheriting this process's environment, so they are set here
    // just before the start. They are removed again right after it, whether or not the start
    // worked, so that the next run does not see them.
    environment.emplace_back(L"KIVORA_TEST_LOG", log_path);
    for (const auto& [variable, value] : environment) {
        SetEnvironmentVariableW(variable.c_str(), value.c_str());
    }

    const std::wstring program = g_folder + L"\\" + launch.program;
    std::wstring command_line = L"\"" + program + L"\"" + launch.arguments;
    const std::wstring output_path = log_path + L".out";
    // The child can use the output file only if the handle is marked inheritable and
    // CreateProcessW is also told to inherit handles.
    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE output = CreateFileW(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process {};
    Run run;
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. The program path is quoted in it because the folder may contain spaces.
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
        TRUE, 0, nullptr, g_folder.c_str(), &startup, &process);
    // The child holds its own copy of the handle; this one is no longer needed, even if the start
    // failed.
    CloseHandle(output);
    // A null value deletes the variable, which differs from setting it to an empty text.
    for (const auto& entry : environment) {
        SetEnvironmentVariableW(entry.first.c_str(), nullptr);
    }
    if (!started) {
        results.Check(false, name, "the program starts", "CreateProcessW failed");
        run.timed_out = true;
        return run;
    }

    const ULONGLONG begin = GetTickCount64();
    bool close_sent = false;
    // The wait is both the end condition and the pause between polls: it returns at once when the
    // process ends, and otherwise after 5 ms for another look at the windows.
    while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT) {
        WindowSearch search { process.dwProcessId };
        EnumWindows(InspectWindow, reinterpret_cast<LPARAM>(&search));
        run.ever_visible = run.ever_visible || search.visible;
        const ULONGLONG elapsed = GetTickCount64() - begin;
        // Sent once, and not before the main window exists. If the time is up but the window is
        // not found yet, the next poll tries again.
        if (launch.close_after_ms && !close_sent && elapsed >= launch.close_after_ms
            && search.main) {
            PostMessageW(search.main, WM_CLOSE, 0, 0);
            close_sent = true;
        }
        // Killing only requests the end, so the second wait makes sure the process is gone before
        // its exit code and files are read.
        if (elapsed > 30000) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, INFINITE);
            run.timed_out = true;
            break;
        }
    }
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Read after the process has ended, so nothing more can be appended.
    run.log = ReadLines(log_path);
    for (const std::string& line : ReadLines(output_path)) {
        run.output += line + "\n";
    }
    // Recorded for each program that started, so the checks need not test for a hang themselves.
    results.Check(!run.timed_out, name, "the program ends by itself", "killed after 30 s");
    return run;
}

// Must be called before Start(), since the program under test is expected to pick the value up
// when it starts. The value stays in the registry after the run, so CheckDpi() puts 96 back when
// it is done.
void SetDpi(DWORD dpi)
{
    RegSetKeyValueW(
        HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
}

// 1 selects the light theme and 0 the dark one; without a value the registry entry is deleted, to
// test a system that lacks it. If there is no entry to delete, the call fails and that is ignored.
void SetTheme(std::optional<DWORD> light)
{
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    if (light) {
        RegSetKeyValueW(
            HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &*light, sizeof(*light));
    } else {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    }
}

// For names and messages in the results; a text longer than the buffer is cut.
std::string Narrow(const wchar_t* text)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%ls", text);
    return buffer;
}

// Reports the first prefix that could not be found after the ones before it. InOrder moves past
// each match, so a prefix listed twice needs two lines.
void CheckOrder(
    const std::string& group, const std::string& what, const Lines& log, const Lines& prefixes)
{
    std::string missing;
    results.Check(InOrder(log, prefixes, &missing), group, what, missing);
}

// ---- Start, close and failure ---------------------------------------------------------------

void CheckStartAndClose()
{
    const std::string group = "start and close";
    SetDpi(96);
    // The script closes the window after 500 ms, so the run ends without the checker posting
    // WM_CLOSE.
    const Run run = Start("start_close",
        { L"kivora.exe", L"", { { L"KIVORA_TEST_ENGINE_SCRIPT", L"wait:500,close" } } });
    results.Check(run.exit_code == 0, group, "exit code 0 after the window is closed",
        "exit code " + std::to_string(run.exit_code));
    results.Check(run.ever_visible, group, "the window was shown");
    results.Check(run.output.empty(), group, "nothing written to the standard streams", run.output);
    results.Check(Has(run.log, "project_create data\\engine_assets data\\icudtl.dat data\\app.so"),
        group, "the project points into data beside the program",
        Join(Matching(run.log, "project_create")));
    results.Check(Has(run.log, "project_entry_point -"), group, "the default entry point");
    // The frame line must still show the window hidden, and the callback line after it must show
    // it visible. A window shown too early or shown by something else breaks one of the two.
    CheckOrder(group, "hidden until the first frame, shown by its callback", run.log,
        { "set_next_frame_callback", "force_redraw", "frame 1 root_visible 0",
            "frame_callback_ran root_visible 1" });
    CheckOrder(group, "the engine stops on WM_DESTROY, then the class goes", run.log,
        { "offer 0x0002", "controller_release" });
    // The order check above would also pass with a second release later in the log, so the number
    // is checked on its own.
    results.Check(Matching(run.log, "controller_release").size() == 1, group,
        "the view controller is released once");

    // The fixed registration order: registrar name and the function given that registrar.
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "kivora.cloud_documents", "kivora_cloud_documents_plugin_register" },
        { "kivora.connectivity", "kivora_connectivity_plugin_register" },
        { "kivora.file_dialogs", "kivora_file_dialogs_plugin_register" },
        { "kivora.app_integrity", "kivora_app_integrity_plugin_register" },
        { "kivora.cloud_auth", "kivora_cloud_auth_plugin_register" },
        { "kivora.cloud_core", "kivora_cloud_core_plugin_register" },
        { "kivora.secure_storage", "kivora_secure_storage_plugin_register" },
        { "kivora.device_auth", "kivora_device_auth_plugin_register" },
        { "kivora.permissions", "kivora_permissions_plugin_register" },
        { "kivora.printing", "kivora_printing_plugin_register" },
        { "kivora.screens", "kivora_screens_plugin_register" },
        { "kivora.links", "kivora_links_plugin_register" },
        { "kivora.window_manager", "kivora_window_manager_plugin_register" },
    };
    // The log puts the function before the registrar, the reverse of the table: "plugin
    // kivora_links_plugin_register kivora.links".
    Lines wanted;
    for (const auto& [registrar, function] : expected) {
        wanted.push_back("plugin " + function + " " + registrar);
    }
    // The lists are compared as a whole, so a missing, extra, repeated or misplaced plugin fails
    // the check. A new plugin has to be added to the table at its place in the order.
    const Lines registered = Matching(run.log, "plugin ");
    results.Check(registered == wanted, group, "the thirteen plugins register in the fixed order",
        Join(registered));
    // Uses the last entry of the table; if another plugin becomes the last one, this name must
    // change with it. The first-frame callback stands for the attached view. If either line is
    // missing its index is -1 and the check fails.
    const int last_plugin = Find(run.log, "plugin kivora_window_manager_plugin_register");
    const int child = Find(run.log, "set_next_frame_callback");
    results.Check(last_plugin >= 0 && child > last_plugin, group,
        "plugins register before the view is attached");
}

void CheckViewFailure()
{
    const std::string group = "view creation fails";
    const Run run = Start(
        "view_fails", { L"kivora.exe", L"", { { L"KIVORA_TEST_ENGINE_FAIL_VIEW", L"1" } } });
    results.Check(
        run.exit_code == 1, group, "exit code 1", "exit code " + std::to_string(run.exit_code));
    results.Check(!run.ever_visible, group, "no window is ever visible");
    results.Check(Has(run.log, "view_failed"), group, "the engine was asked for a view");
    // Start() collects both standard streams and ends each line with "\n", so comparing with this
    // one line also proves that nothing else was written.
    results.Check(run.output == "test engine: the view cannot be created\n", group,
        "only the engine reports the failure; the runner writes nothing", run.output);
    results.Check(!Has(run.log, "registrar ") && !Has(run.log, "plugin "), group,
        "no plugin is registered", Join(Matching(run.log, "plugin ")));
    results.Check(!Has(run.log, "set_next_frame_callback"), group, "no first-frame callback");
    // The controller must be released exactly once even though it never got a view.
    results.Check(Matching(run.log, "controller_release").size() == 1, group,
        "the controller is released with the window object");
}

void CheckWithheldFrame()
{
    // log names the log file and name the group in the results. close_after_ms is for the case in
    // which the checker has to end the run.
    struct Case {
        const char* name;
        const char* log;
        const wchar_t* delay_ms;
        DWORD close_after_ms;
        bool shown;
    };
    // A delay of 700 ms lets the frame come during the run. One of 60000 ms is longer than the 30
    // s Start() allows, so there the checker posts WM_CLOSE after 1500 ms, to a window that is
    // still hidden.
    const Case cases[] = {
        { "first frame late", "frame_late", L"700", 0, true },
        { "first frame never", "frame_never", L"60000", 1500, false },
    };
    for (const Case& c : cases) {
        const Run run = Start(c.log,
            { L"kivora_probe.exe", L"",
                { { L"KIVORA_TEST_ENGINE_FIRST_FRAME_DELAY_MS", c.delay_ms },
                    { L"KIVORA_TEST_ENGINE_SCRIPT", L"wait:500,close" } },
                c.close_after_ms });
        const Lines ticks = Matching(run.log, "withheld ");
        // Without a minimum number of lines, a log with no "withheld" line at all would count as
        // hidden. Three of them show that the message loop kept running while the frame was held
        // back.
        bool hidden = ticks.size() >= 3;
        for (const std::string& tick : ticks) {
            hidden = hidden && tick == "withheld root_visible 0";
        }
        results.Check(
            hidden, c.name, "hidden while the message loop runs without a frame", Join(ticks));
        // Compared in both directions: the late frame must show the window and the missing one
        // must not.
        results.Check(run.ever_visible == c.shown, c.name,
            c.shown ? "shown once the frame came" : "never visible");
        results.Check(run.exit_code == 0, c.name, "exit code 0 after close",
            "exit code " + std::to_string(run.exit_code));
    }
}

// ---- Arguments -------------------------------------------------------------------------------

void CheckArguments()
{
    struct Case {
        const char* name;
        std::wstring arguments;
        Lines expected; // hex of each UTF-8 text, "-" for the empty text
    };
    // "b c" is 62 20 63 in hex. A text with an unpaired surrogate has no valid UTF-8 form and is
    // expected as an empty text at its place, not dropped: in the last case the first argument is
    // the surrogate followed by "y", and all of it becomes "-", while "z" still arrives as 7a. A
    // proper pair, as in the third case, becomes a single character of four bytes.
    const Case cases[] = {
        { "none", L"", {} },
        { "quoted and empty", L" a \"b c\" \"\"", { "61", "622063", "-" } },
        { "unpaired high surrogate", std::wstring(L" x ") + L'\xD800' + L" \xD83D\xDE00",
            { "78", "-", "f09f9880" } },
        { "unpaired low surrogate", std::wstring(L" ") + L'\xDC00' + L"y z", { "-", "7a" } },
    };
    // Numbers the log files, since the case names contain spaces.
    int index = 0;
    for (const Case& c : cases) {
        const Run run = Start("arguments_" + std::to_string(index++),
            { L"kivora.exe", c.arguments, { { L"KIVORA_TEST_ENGINE_SCRIPT", L"close" } } });
        Lines received;
        for (const std::string& line : Matching(run.log, "argument ")) {
            // The hex text is the last field of the line and contains no spaces itself.
            received.push_back(line.substr(line.rfind(' ') + 1));
        }
        // Has() comes first because indexing an empty list is not allowed. The count matters most
        // for the case without arguments: there an empty list of received texts would also come
        // from a program that never reached the engine.
        const bool count_ok = Has(run.log, "controller_create")
            && Matching(run.log, "controller_create")[0].find(
                   "arguments " + std::to_string(c.expected.size()))
                != std::string::npos;
        results.Check(count_ok && received == c.expected, std::string("arguments ") + c.name,
            "the engine gets the texts after the program name", Join(received));
    }
}

// ---- DPI and geometry ------------------------------------------------------------------------

void CheckDpi()
{
    struct Case {
        DWORD dpi;
        const char* geometry;
    };
    // The base is position 10, 10 and size 1280 x 720 at 96 DPI. At 120 the factor is 1.25: 12.5
    // is cut to 12, and the size becomes 1600 x 900. At 168 it is 1.75: 17.5 is cut to 17, where
    // rounding would give 18. The space at the end of each prefix keeps 720 from matching a longer
    // number.
    const Case cases[] = {
        { 96, "geometry window 10 10 1280 720 " },
        { 120, "geometry window 12 12 1600 900 " },
        { 144, "geometry window 15 15 1920 1080 " },
        { 168, "geometry window 17 17 2240 1260 " },
    };
    for (const Case& c : cases) {
        const std::string group = "dpi " + std::to_string(c.dpi);
        // Set before the start, so that the new process finds it.
        SetDpi(c.dpi);
        const Run run = Start("dpi_" + std::to_string(c.dpi),
            { L"kivora.exe", L"", { { L"KIVORA_TEST_ENGINE_SCRIPT", L"geometry,close" } } });
        results.Check(Has(run.log, "monitor_dpi " + std::to_string(c.dpi)), group,
            "the monitor's DPI is asked of the engine", Join(Matching(run.log, "monitor_dpi")));
        results.Check(Has(run.log, c.geometry), group, "position and size scaled and truncated",
            Join(Matching(run.log, "geometry")));
        // The view is created at the client size in physical pixels.
        const Lines geometry = Matching(run.log, "geometry");
        // The size the engine was given at creation is compared with the client area measured
        // later by the script's geometry step.
        const Lines created = Matching(run.log, "controller_create");
        bool view_fits = false;
        if (!geometry.empty() && !created.empty()) {
            // Fields that cannot be parsed stay 0, and the test for client_w > 0 keeps two such
            // zeros from counting as equal sizes.
            long client_w = 0, client_h = 0, view_w = 0, view_h = 0;
            std::sscanf(geometry[0].c_str() + geometry[0].find("client"), "client %ld %ld",
                &client_w, &client_h);
            std::sscanf(created[0].c_str(), "controller_create %ld %ld", &view_w, &view_h);
            view_fits = client_w == view_w && client_h == view_h && client_w > 0;
        }
        results.Check(view_fits, group, "the view is created at the client size",
            Join(created) + " / " + Join(geometry));
    }
    // The next run and the later checks expect to start at 96.
    SetDpi(96);

    const std::string group = "WM_DPICHANGED";
    // The step passes a DPI of 144 and a rectangle at 100, 50 of 1920 x 1080. That size is also
    // what scaling 1280 x 720 by 1.5 gives, so it is the position that shows the rectangle was
    // used.
    const Run run = Start("dpi_changed",
        { L"kivora.exe", L"",
            { { L"KIVORA_TEST_ENGINE_SCRIPT", L"dpi:144:100:50:1920:1080,geometry,close" } } });
    results.Check(Has(run.log, "geometry window 100 50 1920 1080 "), group,
        "the window takes the suggested rectangle", Join(Matching(run.log, "geometry")));
}

// ---- Theme -----------------------------------------------------------------------------------

void CheckTheme()
{
    // writes lists all the expected attribute lines of the run, not just some of them.
    struct Case {
        const char* name;
        std::optional<DWORD> light;
        Lines writes;
    };
    // The attribute is the inverse of the registry value: light 0 must write 1, and light 1 must
    // write 0. With no registry value nothing may be written, so the title bar stays at the
    // system's default.
    const Case cases[] = {
        { "dark app theme", 0, { "dwm_attribute 20 1 size 4" } },
        { "light app theme", 1, { "dwm_attribute 20 0 size 4" } },
        { "theme value missing", std::nullopt, {} },
    };
    int index = 0;
    for (const Case& c : cases) {
        SetTheme(c.light);
        const Run run = Start("theme_" + std::to_string(index++),
            { L"kivora_probe.exe", L"", { { L"KIVORA_TEST_ENGINE_SCRIPT", L"close" } } });
        const Lines writes = Matching(run.log, "dwm_attribute");
        results.Check(writes == c.writes, c.name, "the title-bar attribute written at creation",
            Join(writes));
        // With no write expected there is no line whose place could be checked.
        if (!c.writes.empty()) {
            CheckOrder(c.name, "the theme is applied before the engine starts", run.log,
                { "dwm_attribute", "controller_create" });
        }
    }

    {
        // Starts light, then lets the script change the value three times while the program runs.
        const std::string group = "theme switched while running";
        SetTheme(1);
        const Run run = Start("theme_switch",
            { L"kivora_probe.exe", L"",
                { { L"KIVORA_TEST_ENGINE_SCRIPT", L"theme:0,theme:none,theme:1,close" } } });
        Lines sequence;
        // Collected in one pass, because the writes must stay interleaved with the steps to show
        // which step caused which write.
        for (const std::string& line : run.log) {
            if (StartsWith(line, "dwm_attribute") || StartsWith(line, "step theme")) {
                sequence.push_back(line);
            }
        }
        // Switching to 0 writes 1. Removing the value writes nothing, so the title bar stays dark
        // until theme:1 writes 0 again.
        const Lines expected
            = { "dwm_attribute 20 0 size 4", "step theme:0", "dwm_attribute 20 1 size 4",
                  "step theme:none", "step theme:1", "dwm_attribute 20 0 size 4" };
        results.Check(sequence == expected, group,
            "WM_DWMCOLORIZATIONCOLORCHANGED reads the value afresh", Join(sequence));
    }
    {
        // The engine is told to claim message 0x0320, WM_DWMCOLORIZATIONCOLORCHANGED, with result
        // 0. Only the write from the window's creation may then remain; if the message got past
        // the engine, theme:0 would add a write of 1.
        const std::string group = "theme message handled by the engine";
        SetTheme(1);
        const Run run = Start("theme_engine",
            { L"kivora_probe.exe", L"",
                { { L"KIVORA_TEST_ENGINE_HANDLES", L"0x0320=0" },
                    { L"KIVORA_TEST_ENGINE_SCRIPT", L"theme:0,close" } } });
        results.Check(Matching(run.log, "dwm_attribute") == Lines { "dwm_attribute 20 0 size 4" },
            group, "the base handler never sees it", Join(Matching(run.log, "dwm_attribute")));
    }
    // Leaves the registry as wmain set it up, without a value.
    SetTheme(std::nullopt);
}

// ---- Window messages -------------------------------------------------------------------------

void CheckMessages()
{
    // One run covers all the messages, since the log's step lines tell which lines belong to which
    // step. The engine claims 0x8001 with result 42 and leaves 0x8002; both lie in the range
    // Windows reserves for an application's own messages.
    const std::string group = "window messages";
    const Run run = Start("messages",
        { L"kivora_probe.exe", L"",
            { { L"KIVORA_TEST_ENGINE_HANDLES", L"0x8001=42" },
                { L"KIVORA_TEST_ENGINE_SCRIPT",
                    L"resize:900:600,geometry,activate,fontchange,send:0x8001,send:0x8002,"
                    L"close" } } });

    const Lines geometry = Matching(run.log, "geometry");
    bool fills = false;
    if (!geometry.empty()) {
        // The starting values make the check fail when a field is not parsed: 0, 0 is the right
        // position for the child, so x and y start at -1.
        long window_w = 0, window_h = 0, client_w = 0, client_h = 0;
        long x = -1, y = -1, w = 0, h = 0;
        int parent = 0;
        std::sscanf(geometry[0].c_str(),
            "geometry window %*d %*d %ld %ld client %ld %ld child %ld %ld %ld %ld "
            "parent_is_root %d",
            &window_w, &window_h, &client_w, &client_h, &x, &y, &w, &h, &parent);
        // 900 x 600 is the outer size the script asked for; the child has to match the client
        // area, which is measured and not assumed.
        fills = window_w == 900 && window_h == 600 && x == 0 && y == 0 && w == client_w
            && h == client_h && parent == 1;
    }
    results.Check(fills, group, "WM_SIZE: the child fills the new client area", Join(geometry));
    // The line from before the message shows that the child did not have the focus yet, so having
    // it afterwards is the effect of the message.
    results.Check(Has(run.log, "focus_before child 0") && Has(run.log, "focus child 1"), group,
        "WM_ACTIVATE (even WA_INACTIVE) gives the child the focus",
        Join(Matching(run.log, "focus")));
    // Ending with the next step's line makes sure that all of this happened while the font message
    // was handled, and not later.
    CheckOrder(group, "WM_FONTCHANGE: the engine reloads fonts, then the base handler", run.log,
        { "step fontchange", "offer 0x001d", "reload_fonts", "default_proc 0x001d",
            "step send:0x8001" });
    // This index is used just for the failure text; a missing step gives -1, which must not be
    // used as an index.
    const int handled = Find(run.log, "step send:0x8001");
    const int unhandled = Find(run.log, "step send:0x8002");
    results.Check(Has(run.log, "sent 0x8001 result 42") && !Has(run.log, "default_proc 0x8001"),
        group, "a message the engine handles returns its result, no base handling",
        handled >= 0 ? run.log[static_cast<size_t>(handled)] : "");
    // Searching from the step's own line ignores any base handling logged earlier.
    results.Check(unhandled >= 0 && Find(run.log, "default_proc 0x8002", unhandled) > unhandled,
        group, "a message the engine leaves gets the base handling");
}

// ---- Console ---------------------------------------------------------------------------------

void CheckConsole()
{
    // in_order holds prefixes that must be found one after the other, absent those that must not
    // start any line of the log.
    struct Case {
        const char* name;
        Environment environment;
        Lines in_order;
        Lines absent;
    };
    // The rows follow the decisions one by one. A parent console ends the search, so the debugger
    // is not even asked about. Without one, a new console is allocated only under a debugger, and
    // the streams are reopened only if that worked. When reopening fails, each stream gets its
    // duplicate_descriptor line before the next stream is tried, and the output is still
    // resynchronised at the end.
    const Case cases[] = {
        { "parent console", { { L"KIVORA_PROBE_PARENT_CONSOLE", L"1" } },
            { "attach_parent_console 1", "project_create" },
            { "is_debugger_present", "alloc_console" } },
        { "no console, no debugger",
            { { L"KIVORA_PROBE_PARENT_CONSOLE", L"0" }, { L"KIVORA_PROBE_DEBUGGER", L"0" } },
            { "attach_parent_console 0", "is_debugger_present 0", "project_create" },
            { "alloc_console" } },
        { "debugger",
            { { L"KIVORA_PROBE_PARENT_CONSOLE", L"0" }, { L"KIVORA_PROBE_DEBUGGER", L"1" },
                { L"KIVORA_PROBE_ALLOC_CONSOLE", L"1" } },
            { "attach_parent_console 0", "is_debugger_present 1", "alloc_console 1",
                "reopen stdout CONOUT$ w 1", "reopen stderr CONOUT$ w 1", "resync_output_streams",
                "project_create" },
            { "duplicate_descriptor" } },
        { "debugger, no console to allocate",
            { { L"KIVORA_PROBE_PARENT_CONSOLE", L"0" }, { L"KIVORA_PROBE_DEBUGGER", L"1" },
                { L"KIVORA_PROBE_ALLOC_CONSOLE", L"0" } },
            { "alloc_console 0", "project_create" }, { "reopen", "resync_output_streams" } },
        { "debugger, streams cannot be reopened",
            { { L"KIVORA_PROBE_PARENT_CONSOLE", L"0" }, { L"KIVORA_PROBE_DEBUGGER", L"1" },
                { L"KIVORA_PROBE_ALLOC_CONSOLE", L"1" },
                { L"KIVORA_PROBE_REOPEN_FAILS", L"both" } },
            { "reopen stdout CONOUT$ w 0", "duplicate_descriptor 1 1", "reopen stderr CONOUT$ w 0",
                "duplicate_descriptor 1 2", "resync_output_streams" },
            {} },
    };
    int index = 0;
    for (const Case& c : cases) {
        // The table is constant, so a copy takes the extra entry; without the close step the run
        // would last until it is killed.
        Environment environment = c.environment;
        environment.emplace_back(L"KIVORA_TEST_ENGINE_SCRIPT", L"close");
        const Run run = Start(
            "console_" + std::to_string(index++), { L"kivora_probe.exe", L"", environment });
        CheckOrder(c.name, "console steps", run.log, c.in_order);
        for (const std::string& prefix : c.absent) {
            results.Check(!Has(run.log, prefix), c.name, "no " + prefix);
        }
        // No outcome of the console steps may keep the runner from working, so this holds for all
        // the cases.
        results.Check(run.exit_code == 0, c.name, "the program still runs and exits with 0");
    }
}

// ---- Resources -------------------------------------------------------------------------------

#pragma pack(push, 2)
struct IconGroupEntry {
    // One byte cannot hold 256, so 0 stands for 256 pixels; the same goes for the height.
    BYTE width;
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    // The number of the RT_ICON resource that holds the image itself.
    WORD id;
};
// Must match the layout of the resource byte for byte. Packing to 2 puts the entries right after
// the 6-byte header; with natural alignment the DWORD in the entry would move them to offset 8.
// One entry makes 6 + 14 = 20 bytes in all.
struct IconGroup {
    WORD reserved;
    WORD type;
    WORD count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

// The string is used as a byte buffer: its length comes from the resource, so null bytes inside an
// icon are kept. It is a copy and stays valid after the module is freed. A resource that is not
// found gives an empty string, which fails the checks that use it.
std::string ResourceText(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found) {
        return {};
    }
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

// Version texts are stored in a table per language and code page, and only this table is searched;
// a text filed under another one counts as missing. The value points into the block and is copied
// on return.
std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* name)
{
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) {
        return L"(missing)";
    }
    return static_cast<const wchar_t*>(value);
}

void CheckResources()
{
    const std::string group = "resources";
    const std::wstring program = g_folder + L"\\kivora.exe";
    // Loading as data maps the file for reading its resources, without running its code or loading
    // the libraries it needs.
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    results.Check(module != nullptr, group, "kivora.exe loads as data");
    if (!module) {
        return;
    }

    const std::string group_icon = ResourceText(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    bool icon_ok = false;
    // Tested before the cast, so that a missing or short resource is not read past its end.
    if (group_icon.size() >= sizeof(IconGroup)) {
        const auto* icons = reinterpret_cast<const IconGroup*>(group_icon.data());
        const IconGroupEntry& entry = icons->entries[0];
        const std::string image = ResourceText(module, MAKEINTRESOURCEW(entry.id), RT_ICON);
        // The first 8 bytes of the image are compared with the PNG signature; an image shorter
        // than that does not match either.
        icon_ok = icons->count == 1 && entry.width == 0 && entry.height == 0
            && entry.bit_count == 32 && image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    }
    results.Check(icon_ok, group, "icon 101: one 256 x 256 image, 32 bits, PNG");

    // The texts are searched for one by one, so the layout of the manifest and its other elements
    // may change freely.
    const std::string manifest = ResourceText(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    for (const char* text : { "level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" }) {
        results.Check(
            manifest.find(text) != std::string::npos, group, std::string("manifest holds ") + text);
    }
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    // A file without version data gives size 0. read is then false, and the checks below fail
    // without looking into the empty block.
    std::vector<BYTE> block(size);
    const bool read = size && GetFileVersionInfoW(program.c_str(), 0, size, block.data());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_length = 0;
    // The order matters: fixed is followed only after the query succeeded. MAKELONG takes the low
    // word first, so (3, 1) is 1.3 and (10, 2) is 2.10, together 1.3.2.10.
    const bool numbers = read
        && VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_length)
        && fixed->dwFileVersionMS == MAKELONG(3, 1) && fixed->dwFileVersionLS == MAKELONG(10, 2)
        && fixed->dwProductVersionMS == MAKELONG(3, 1)
        && fixed->dwProductVersionLS == MAKELONG(10, 2);
    results.Check(numbers, group, "file and product version 1.3.2.10");
    // The texts write the build number after a plus sign, while the numeric fields above hold it
    // as the fourth number. A new version has to be entered in both places.
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        { L"FileVersion", L"1.3.2+10" },
        { L"ProductVersion", L"1.3.2+10" },
        { L"CompanyName", L"Orvanta Technologies" },
        { L"FileDescription", L"Kivora" },
        { L"InternalName", L"Kivora" },
        { L"ProductName", L"Kivora" },
        { L"OriginalFilename", L"kivora.exe" },
    };
    for (const auto& [name, expected] : strings) {
        const std::wstring value = read ? VersionString(block, name) : L"(no version block)";
        results.Check(
            value == expected, group, "version text " + Narrow(name), Narrow(value.c_str()));
    }
    // Just the maker's name is looked for, so the rest of the notice can change without failing
    // the check.
    results.Check(
        read && VersionString(block, L"LegalCopyright").find(L"Orvanta") != std::wstring::npos,
        group, "version text LegalCopyright names the maker");
}

} // namespace

int wmain()
{
    g_folder = FolderOfThisProgram();
    // Has to exist before the first run, because creating a file does not create its folder. If it
    // is there already the call fails, which does no harm.
    CreateDirectoryW((g_folder + L"\\logs").c_str(), nullptr);
    // Starts from a known state, whatever value the registry held before.
    SetTheme(std::nullopt);

    CheckResources();
    CheckStartAndClose();
    CheckViewFailure();
    CheckWithheldFrame();
    CheckArguments();
    CheckDpi();
    CheckTheme();
    CheckMessages();
    CheckConsole();

    std::printf("%s: %d failed\n", results.failures() ? "FAILED" : "PASSED", results.failures());
    return results.failures() ? 1 : 0;
}
