/*
 * Prepares what the process needs before the engine starts: console streams for debugging, and the
 * command line converted from UTF-16 to UTF-8.
 */
#include "utils.h"

#include "system_calls.h"

#include <kivora/engine.h>

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace kivora {

void AttachDebugConsole()
{
    // Fails when the process already has a console; its streams are then left as they are.
    if (!system::AllocateConsole()) {
        return;
    }
    if (!system::ReopenStream(stdout, "CONOUT$", "w")) {
        system::DuplicateDescriptor(_fileno(stdout), 1);
    }
    if (!system::ReopenStream(stderr, "CONOUT$", "w")) {
        system::DuplicateDescriptor(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    kivora_resync_output_streams();
}

std::vector<std::string> CollectCommandLineArguments()
{
    int count = 0;
    wchar_t** elements = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!elements) {
        return {};
    }
    std::vector<std::string> arguments;
    // Element 0 is the program name.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf16ToUtf8(elements[i]));
    }
    // The array and its strings are one block, freed after the loop has copied each text.
    LocalFree(elements);
    return arguments;
}

std::string Utf16ToUtf8(const wchar_t* text)
{
    if (!text) {
        return {};
    }
    // Strict: an unpaired surrogate fails the conversion instead of becoming U+FFFD.
    const int length_with_terminator = WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator: "é" gives 3 - 1 = 2 bytes. An empty text gives 0 and a
    // failure -1, and both return empty below.
    const int length = length_with_terminator - 1;
    if (length <= 0) {
        return {};
    }
    const int input_length = static_cast<int>(std::wcslen(text));
    std::string converted(static_cast<size_t>(length), '\0');
    // An explicit input length leaves the terminator out, so the output fits the buffer exactly.
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, input_length,
        converted.data(), length, nullptr, nullptr);
    if (written == 0) {
        return {};
    }
    return converted;
}

} // namespace kivora
