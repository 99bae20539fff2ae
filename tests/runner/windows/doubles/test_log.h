#pragma once

// A line log shared by the test engine, the stub plugins and the recording system calls: each
// appends to the file named by KIVORA_TEST_LOG, so the lines come out in call order.

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kivora::test {

inline std::string Env(const char* name)
{
    char value[512];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    if (length == 0 || length >= sizeof(value)) {
        return {};
    }
    return std::string(value, length);
}

__attribute__((format(gnu_printf, 1, 2))) inline void Log(const char* format, ...)
{
    wchar_t path[MAX_PATH];
    const DWORD path_length = GetEnvironmentVariableW(L"KIVORA_TEST_LOG", path, MAX_PATH);
    if (path_length == 0 || path_length >= MAX_PATH) {
        return;
    }
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof(line) - 1, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    if (length > static_cast<int>(sizeof(line)) - 2) {
        length = static_cast<int>(sizeof(line)) - 2;
    }
    line[length++] = '\n';
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

// Hex of the bytes, or "-" for none, so that empty and odd texts stay one token.
inline std::string Hex(const std::string& bytes)
{
    if (bytes.empty()) {
        return "-";
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace kivora::test
