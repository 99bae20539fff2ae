#pragma once

#include "core/b.h"
#include "features/base/data/r.h"
