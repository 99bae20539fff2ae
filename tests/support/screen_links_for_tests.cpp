// Linked into every test of screens: a screen opens the screens of the features above it as
// it does in the program, through the links the program puts in at start-up.
#include "config/screen_links.h"

namespace {

[[maybe_unused]] const bool linksInstalled = (kivora::installScreenLinks(), true);

} // namespace
