#pragma once

#include "core/b.h"

#include "config/z.h"
#include "features/base/data/r.h"
#include "ledger/l.h"
