#pragma once

namespace kivora {

// Puts in the screens that a feature opens of the features above it (customer sheets open
// debts, the stock page opens a sale's return, reminders print through the receipt printer).
// Called once at start-up, before any screen is shown; calling it again changes nothing.
void installScreenLinks();

} // namespace kivora
