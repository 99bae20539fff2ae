#pragma once

// Shared by the Wine-side check programs: results reported one line per check, and matching of
// the line log that the test doubles write.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace kivora::test {

class Results {
public:
    void Check(
        bool ok, const std::string& group, const std::string& what, const std::string& detail = {})
    {
        if (ok) {
            std::printf("PASS  %s: %s\n", group.c_str(), what.c_str());
        } else {
            ++failures_;
            std::printf("FAIL  %s: %s%s%s\n", group.c_str(), what.c_str(),
                detail.empty() ? "" : " -- ", detail.c_str());
        }
        std::fflush(stdout);
    }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

using Lines = std::vector<std::string>;

inline Lines ReadLines(const std::wstring& path)
{
    Lines lines;
    std::ifstream file(path.c_str());
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

inline bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The lines that start with `prefix`, in log order.
inline Lines Matching(const Lines& log, const std::string& prefix)
{
    Lines found;
    for (const std::string& line : log) {
        if (StartsWith(line, prefix)) {
            found.push_back(line);
        }
    }
    return found;
}

inline bool Has(const Lines& log, const std::string& prefix)
{
    return !Matching(log, prefix).empty();
}

// Index of the first line at or after `from` that starts with `prefix`, or -1.
inline int Find(const Lines& log, const std::string& prefix, int from = 0)
{
    for (int i = from; i < static_cast<int>(log.size()); ++i) {
        if (StartsWith(log[i], prefix)) {
            return i;
        }
    }
    return -1;
}

// True when lines starting with each prefix appear in this order (others may lie between).
inline bool InOrder(const Lines& log, const Lines& prefixes, std::string* missing = nullptr)
{
    int at = 0;
    for (const std::string& prefix : prefixes) {
        const int found = Find(log, prefix, at);
        if (found < 0) {
            if (missing) {
                *missing = "no \"" + prefix + "\" in order";
            }
            return false;
        }
        at = found + 1;
    }
    return true;
}

inline std::string Join(const Lines& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += (out.empty() ? "" : " | ") + line;
    }
    return out.empty() ? "(none)" : out;
}

inline std::wstring FolderOfThisProgram()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

} // namespace kivora::test
