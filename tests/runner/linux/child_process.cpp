/*
 * Starts a program with fork and execve, then tracks its end without blocking. The constructor
 * merges the inherited environment with the caller's changes; poll stores the exit result once,
 * and waitFor and the destructor rely on that stored result.
 */
#include "child_process.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environment, const std::vector<std::string>& unset)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string key = text.substr(0, text.find('='));
        // An overridden name is dropped here and added once below, so it never appears twice.
        bool dropped = environment.count(key) != 0;
        for (const std::string& name : unset) {
            dropped = dropped || name == key;
        }
        if (!dropped) {
            env.push_back(text);
        }
    }
    for (const auto& [key, value] : environment) {
        env.push_back(key + '=' + value);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // The pointer arrays are ready before the fork, so the child only has to call execve. If that
    // fails the child ends with 127, yet started() is still true.
    pid_ = fork();
    if (pid_ == 0) {
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && !result_) {
        kill(pid_, SIGKILL);
        // Waiting after the kill reaps the child, so no zombie stays behind.
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ChildProcess::poll()
{
    if (result_ || pid_ <= 0) {
        return result_;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        result_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result_;
}

std::optional<int> ChildProcess::waitFor(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Polling comes first, so even a timeout of 0 checks once.
    while (!poll() && timer.elapsed() < timeoutMs) {
        QThread::msleep(5);
    }
    return result_;
}
