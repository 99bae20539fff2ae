#pragma once

#include "ledger/l.h"
// A feature below x reaching up into it: the cycle the order forbids.
#include "features/x/data/y.h"
