#include "shared/w.h"
