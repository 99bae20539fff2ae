#pragma once

#include "features/x/presentation/v.h"
#include "config/z.h"
