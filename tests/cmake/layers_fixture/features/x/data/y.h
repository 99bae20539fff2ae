#pragma once

#include "core/b.h"

#include "config/z.h"
