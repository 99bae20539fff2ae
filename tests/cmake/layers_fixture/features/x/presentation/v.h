#pragma once

#include "features/x/data/y.h"
#include "shared/w.h"
#include "shell/s.h"
