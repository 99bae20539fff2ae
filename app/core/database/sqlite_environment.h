#pragma once

namespace kivora {

// Sets up SQLite for this process: its temporary files go to the platform's temporary folder,
// and it keeps no memory statistics. Runs once per process, before the first connection opens.
void ensureSqliteEnvironment();

} // namespace kivora
