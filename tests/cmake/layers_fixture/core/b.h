#pragma once

// Found beside the file first, so it is checked as shared/w.h.
#include "../shared/w.h"
