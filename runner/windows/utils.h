#pragma once

#include <string>
#include <vector>

namespace kivora {

// Opens a console of its own for a process started under a debugger without a parent console,
// and points the standard output and error streams at it.
void AttachDebugConsole();

// The command-line arguments after the program name, as UTF-8 texts in order; an argument that
// is not valid UTF-16 becomes an empty text at its place.
std::vector<std::string> CollectCommandLineArguments();

// The UTF-8 form of a zero-terminated UTF-16 text; empty for no text or invalid UTF-16.
std::string Utf16ToUtf8(const wchar_t* text);

} // namespace kivora
