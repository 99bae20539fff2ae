#pragma once

#include "core/b.h"
#include "features/x/presentation/v.h"
