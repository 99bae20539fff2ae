#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// A program started with raw argument bytes (QProcess would re-encode them).
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
        const std::map<std::string, std::string>& environment,
        const std::vector<std::string>& unset = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit code once the program ended normally; -1 after a signal; none while it runs.
    std::optional<int> poll();
    std::optional<int> waitFor(int timeoutMs);

private:
    pid_t pid_ = -1;
    std::optional<int> result_;
};
