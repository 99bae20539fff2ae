#pragma once

#include "features/base/data/r.h"
#include "features/x/data/y.h"
#include "features/x/presentation/v.h"
