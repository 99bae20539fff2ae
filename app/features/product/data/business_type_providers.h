#pragma once

#include "core/state/providers.h"

#include <QString>

namespace kivora {

// The business type key of the current business ("" for none), from the business's cloud
// document; "" after four seconds without a first snapshot. Distinct values only; rebuilt
// when the business changes.
extern const StreamProvider<QString> currentBusinessTypeProvider;

} // namespace kivora
