#pragma once

namespace kivora {

// Brings up the cloud clients at start without waiting for them: the default app with the
// build's options (the embedded stand-in when the build names no project), the document
// database with its persistence off, and the sign-in state. A failure is logged by its code
// alone and leaves the program running offline.
void startCloudClients();

} // namespace kivora
