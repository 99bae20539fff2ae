#pragma once

#include "kivora/engine.h"

#include <QObject>

namespace kivora::plugins::cloud {

// The app check channel: getToken {forceRefresh} -> {token}.
void registerAppCheckChannels(KivoraMessenger* messenger, QObject* owner);

} // namespace kivora::plugins::cloud
