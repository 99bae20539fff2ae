#pragma once

#include "core/b.h"
#include "features/x/data/y.h"
#include "i18n/t.h"
#include "kivora/channel_codec.h"
#include "shell/s.h"
#include "ui_a.h"
