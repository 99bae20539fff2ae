#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace kivora {

// Starts a thread that runs `work`; throws as std::thread does when no thread can be started.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

// Runs every job at once, the first on this thread and each other on a thread of its own; a
// job no thread could be started for runs on this thread after the first. Returns when every
// job has ended, then rethrows the first job's failure, if any. The jobs must not wait for one
// another. No `start`: std::thread.
void runSideBySide(std::vector<std::function<void()>>& jobs, const ThreadStarter& start = {});

} // namespace kivora
