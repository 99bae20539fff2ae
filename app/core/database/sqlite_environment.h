#pragma once

namespace kivora {

// Points SQLite's temporary files at the platform's temporary folder. Runs once per process,
// before the first connection opens.
void ensureSqliteTemporaryDirectory();

} // namespace kivora
